// The Select Parameter file dialog on a Vantor folder of its own.
#include "config/UfrmParamFile.h"

#include "base/Files.h"
#include "base/Messages.h"
#include "config/UParams.h"
#include "shell/UIniData.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace tarnix;

// The test cases share one temporary folder, its settings and its Vantor folder; each test
// rewrites kvq.ini first, so none depends on what an earlier one stored.
class TestParamFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Installed in initTestCase and removed in cleanupTestCase, so messages are recorded only
    // while the test object lives.
    RecordingMessages rec_;
    Settings settings_;
    std::string kvq_;

    // kvq.ini gets a comment line and a DSP section that must survive, with CRLF line ends, and a
    // Params section naming the given file.
    void writeKvq(const std::string& paramsFile) {
        QVERIFY(writeFileAtomic(
            kvq_, "; kept\r\n[DSP file]\r\nfile=VANTOR2b1x.kvq\r\n[Params]\r\nfile=" + paramsFile + "\r\n"));
    }
    QStringList items(TfrmParamFile& d) {
        QStringList l;
        for (int i = 0; i < d.FileListBox_ParamFile->count(); ++i)
            l << d.FileListBox_ParamFile->item(i)->text();
        return l;
    }
    // Empty when no row is current.
    QString selected(TfrmParamFile& d) {
        auto* item = d.FileListBox_ParamFile->currentItem();
        return item ? item->text() : QString();
    }

private slots:
    // The XDG variables are set before anything reads them, so configuration and data files land
    // inside the temporary folder.
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", dir_.filePath("data").toUtf8());
        setMessages(&rec_);
        const std::string v = dir_.filePath("vantor").toStdString();
        QVERIFY(makeFolders(v + "/Filters"));
        for (const char* f : {"User2B2.KVQ", "notes.txt", "README"})
            QVERIFY(writeFileAtomic(v + "/" + f, "x"));
        // A parameter file the dialog takes.
        QVERIFY(writeFileAtomic(v + "/contest.kvq",
                                readFile(std::string(TARNIX_DEMO_DIR) + "/User2B2.KVQ").value_or("")));
        kvq_ = v + "/kvq.ini";
        settings_.reg().VantorFolder = v;
    }
    void cleanupTestCase() { setMessages(nullptr); }

    // Rows: an exact name, a name that differs only in case, which must select the file as it is
    // spelled on disk, and a name with no file, which selects nothing.
    void opensOnTheCurrentFile_data() {
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("selected");
        QTest::newRow("exact") << "contest.kvq"
                               << "contest.kvq";
        QTest::newRow("differing case") << "user2b2.kvq"
                                        << "User2B2.KVQ";
        QTest::newRow("missing") << "gone.kvq"
                                 << "";
    }
    // The list holds every file of the folder, kvq.ini included, sorted without regard to case;
    // the name edit shows the selection or "*.*", and RzBitBtn1 is on only with a selection.
    void opensOnTheCurrentFile() {
        QFETCH(QString, named);
        QFETCH(QString, selected);
        writeKvq(named.toStdString());
        TfrmParamFile d(settings_);
        QCOMPARE(d.windowTitle(), QString("Select Parameter file"));
        QCOMPARE(d.findChild<QLabel*>("RzLabel_VantorFolder")->text(),
                 "Vantor folder = " + QString::fromStdString(settings_.reg().VantorFolder));
        QCOMPARE(d.Edit_ParamFileName->text(), selected.isEmpty() ? QString("*.*") : selected);
        QCOMPARE(items(d), (QStringList{"contest.kvq", "kvq.ini", "notes.txt", "README", "User2B2.KVQ"}));
        QCOMPARE(this->selected(d), selected);
        QCOMPARE(d.findChild<QPushButton*>("RzBitBtn1")->isEnabled(), !selected.isEmpty());
    }

    // Row 0 is contest.kvq, first in the sorted list. After accepting, kvq.ini must start with its
    // old lines with only the Params name changed (rfind at 0 is a starts-with test), and it must
    // also hold a Directory section with the Vantor folder.
    void acceptStoresTheNameInKvqIni() {
        writeKvq("User2B2.KVQ");
        TfrmParamFile d(settings_);
        d.show();
        d.FileListBox_ParamFile->setCurrentRow(0); // contest.kvq
        QTest::mouseClick(d.findChild<QPushButton*>("RzBitBtn1"), Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.isVisible());
        QCOMPARE(settings_.kvq().ParamsFile, std::string("contest.kvq"));
        const std::string text = readFile(kvq_).value_or("");
        QVERIFY(text.rfind("; kept\r\n[DSP file]\r\nfile=VANTOR2b1x.kvq\r\n[Params]\r\nfile=contest.kvq\r\n",
                           0) == 0);
        QVERIFY(text.find("[Directory]\r\npath=" + settings_.reg().VantorFolder + "\r\n") !=
                std::string::npos);
    }

    void enterOnAFileAcceptsIt() {
        writeKvq("User2B2.KVQ");
        TfrmParamFile d(settings_);
        d.show();
        // The window must be active for the Return key to reach the list.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        d.FileListBox_ParamFile->setFocus();
        d.FileListBox_ParamFile->setCurrentRow(0); // contest.kvq
        QTest::keyClick(d.FileListBox_ParamFile, Qt::Key_Return);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(settings_.kvq().ParamsFile, std::string("contest.kvq"));
    }

    void aFileThatIsNotAParameterFileIsRefused() {
        writeKvq("contest.kvq");
        const std::string before = readFile(kvq_).value_or("");
        rec_.clear();
        const std::string notes = settings_.reg().VantorFolder + "/notes.txt";
        QVERIFY(writeFileAtomic(notes, std::string(ParamFileHeading1) + "\r\n" + ParamFileHeading2 +
                                           "\r\nRX gain, 12, 12, 100\r\nEND FILE\r\n"));
        TfrmParamFile d(settings_);
        d.show();
        d.Edit_ParamFileName->setText("notes.txt");
        // Return in the name edit selects that file in the list without accepting it.
        QTest::keyClick(d.Edit_ParamFileName, Qt::Key_Return);
        QCOMPARE(selected(d), QString("notes.txt"));
        QTest::mouseClick(d.findChild<QPushButton*>("RzBitBtn1"), Qt::LeftButton);
        // The dialog stays open, says which line of which file fails, and kvq.ini keeps its name.
        QVERIFY(d.isVisible());
        QCOMPARE(rec_.shown().size(), size_t(1));
        const std::string text = rec_.shown().back().text;
        QVERIFY2(text.find("notes.txt") != std::string::npos, text.c_str());
        QVERIFY2(text.find("line 3") != std::string::npos, text.c_str());
        QCOMPARE(readFile(kvq_).value_or(""), before);
        QCOMPARE(settings_.kvq().ParamsFile, std::string("contest.kvq"));
    }

    // RzBitBtn2 ends the dialog with ResultAbort and leaves kvq.ini as it was, even with a row
    // selected.
    void exitChangesNothing() {
        writeKvq("User2B2.KVQ");
        const std::string before = readFile(kvq_).value_or("");
        TfrmParamFile d(settings_);
        d.show();
        d.FileListBox_ParamFile->setCurrentRow(0);
        QTest::mouseClick(d.findChild<QPushButton*>("RzBitBtn2"), Qt::LeftButton);
        QCOMPARE(d.result(), int(TfrmParamFile::ResultAbort));
        QCOMPARE(readFile(kvq_).value_or(""), before);
    }

    // The mask "*.kvq" also matches User2B2.KVQ, so it compares without regard to case; the file
    // named in kvq.ini is then selected. Return with a plain name selects it and keeps the dialog
    // open.
    void maskInTheFileNameEdit() {
        writeKvq("User2B2.KVQ");
        TfrmParamFile d(settings_);
        d.show();
        d.Edit_ParamFileName->setText("*.kvq");
        QTest::keyClick(d.Edit_ParamFileName, Qt::Key_Return);
        QCOMPARE(items(d), (QStringList{"contest.kvq", "User2B2.KVQ"}));
        QCOMPARE(selected(d), QString("User2B2.KVQ"));
        d.Edit_ParamFileName->setText("contest.kvq");
        QTest::keyClick(d.Edit_ParamFileName, Qt::Key_Return);
        QCOMPARE(selected(d), QString("contest.kvq"));
        QVERIFY(d.isVisible());
    }
};

QTEST_MAIN(TestParamFile)
#include "test_param_file.moc"
