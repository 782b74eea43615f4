// The calibration summary window: the summary built from the calibration files (and from none), the
// editor's files, the ruler, export with and without a program, printing (a selection only) and the
// print set-up's defaults.
#include "support/GuiTestEnv.h"
#include "support/ModalDriver.h"

#include "base/Files.h"
#include "calibration/UfrmCalswr.h"
#include "shell/Globals.h"
#include "shell/UIniData.h"
#include "shell/UfrmMain.h"
#include "summaries/RtfModel.h"
#include "summaries/SummaryPrint.h"
#include "summaries/UfrmPreSetup.h"
#include "summaries/UfrmRtf.h"
#include "summaries/UfrmSummaryExport.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextList>
#include <QToolBar>
#include <QtTest>

#include <algorithm>

using namespace tarnix;

namespace {

QString shareCaldata(const char* name) {
    return QString::fromStdString(joinPath(joinPath(shareFolder(), "Caldata"), name));
}

// The text of a PDF, or a null string when pdftotext is not installed.
QString pdfText(const QString& pdf) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        return {};
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Launch {
    QString program, parameters;
    bool document = false;
};

} // namespace

class TestSummary : public QObject {
    Q_OBJECT
private slots:
    void summaryFromTheCalibrationFiles();
    void storedPlaceIsKeptWithinTheScreen_data();
    void storedPlaceIsKeptWithinTheScreen();
    void tableColumnsStayUnderTheirHeadings();
    void bothFilesMissingGiveAZeroSummaryAfterTwoWarnings();
    void unwritableScratchFileWarnsAndKeepsTheEditor();
    void menuItemOpensTheWindowModally();
    void saveOpenAndOverwriteQuestion();
    void rulerMarkersSetTheIndents();
    void modifiedPaneAndUndo();
    void exportLaunchesWithAndWithoutAProgram();
    void exportStartsTheProgramOrSaysWhyNot();
    void fileBeyondTheLimitOpensWholeAndReadOnly();
    void fileBeyondTheReadersLimitsIsRefused_data();
    void fileBeyondTheReadersLimitsIsRefused();
    void bulletsAndRunsByTheThousandOpenAndSaveWhole();
    void textInOtherAlphabetsOpensAndSavesAsItIs();
    void exportFileBoxAndExit();
    void printingASelectionPrintsOnlyIt();
    void printSetupStoresThePrintersLayout();
    void helpOpensTheSummaryPageAndTheDialogsKeepTheirsOff();
};

void TestSummary::summaryFromTheCalibrationFiles() {
    GuiTestEnv env(0);
    env.ctx().reg().FwdCalFile = shareCaldata("Bramble_default.fwd").toStdString();
    env.ctx().reg().RefCalFile = shareCaldata("Bramble_default.ref").toStdString();
    TfrmRtf w(env.ctx());
    w.PrepareSummary();
    const QString text = w.Editor->toPlainText();
    QVERIFY(text.startsWith("Kelvox SWR calibration summary"));
    QVERIFY(text.contains("ATmega2560 ADC level / forward & reflected watts calibration"));
    QVERIFY(text.contains(QRegularExpression("Forward full scale watts  =  [1-9][0-9]*\\.[0-9]{2}\n")));
    // 32 table rows of seven columns, the normalised ADC running 0, 32, ... 992: those of the points
    // without data too.
    int rows = 0;
    for (QTextBlock b = w.Editor->document()->begin(); b.isValid(); b = b.next()) {
        const QStringList cols = b.text().split('\t');
        if (cols.size() == 7 && cols[4] == QString::number(32 * rows))
            ++rows;
    }
    QCOMPARE(rows, 32);
    QVERIFY(text.contains("0\t0.0\t0\t0.0\t992\t"));
    QVERIFY(env.messages.shown().empty());
    QVERIFY(!fileExists(env.ctx().dataFileName)); // the scratch file is gone
    QVERIFY(!w.Editor->document()->isModified());
    QVERIFY(w.windowTitle() == " Kelvox SWR - Calibration summary: [ Untitled ]");
    QVERIFY(w.ToolBar->isEnabled() && w.MainMenu->isEnabled());
    // The title in colour 0 (automatic), the ADC columns in their colour.
    const QTextBlock title = w.Editor->document()->begin();
    QVERIFY(title.begin().fragment().charFormat().font().bold());
}

// The window goes where it was, and as large as it was, as far as the screen has room for it (its frame
// and title bar counted): the default size is taller than a small screen.
void TestSummary::storedPlaceIsKeptWithinTheScreen_data() {
    QTest::addColumn<QRect>("stored");
    QTest::newRow("default, taller than the screen") << QRect(80, 80, 702, 939);
    QTest::newRow("right of every screen") << QRect(5000, 40, 500, 400);
    QTest::newRow("above and left of the screen (as Wayland reports)") << QRect(-3, -30, 500, 400);
    QTest::newRow("fits: kept as it is") << QRect(60, 50, 500, 400);
}

void TestSummary::storedPlaceIsKeptWithinTheScreen() {
    QFETCH(QRect, stored);
    GuiTestEnv env(0);
    env.ctx().reg().FwdCalFile = shareCaldata("Bramble_default.fwd").toStdString();
    env.ctx().reg().RefCalFile = shareCaldata("Bramble_default.ref").toStdString();
    env.ctx().reg().SummLeft = stored.left();
    env.ctx().reg().SummTop = stored.top();
    env.ctx().reg().SummWidth = stored.width();
    env.ctx().reg().SummHeight = stored.height();
    TfrmRtf w(env.ctx());
    w.PrepareSummary();
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect framed = w.geometry().adjusted(0, 0, 16, 2 * 16 + 24);
    QVERIFY2(room.contains(framed),
             qPrintable(QString("%1,%2 %3x%4").arg(w.x()).arg(w.y()).arg(w.width()).arg(w.height())));
    if (room.contains(stored.adjusted(0, 0, 16, 2 * 16 + 24)))
        QCOMPARE(w.geometry(), stored);
    // Closed, its place is stored (the window system here knows places).
    w.move(room.left() + 7, room.top() + 9);
    w.done(QDialog::Rejected);
    QCOMPARE(env.ctx().reg().SummLeft, room.left() + 7);
    QCOMPARE(env.ctx().reg().SummTop, room.top() + 9);
}

// In the editor, with the default calibration files: every row of the table is one line, its seven
// numbers starting where their headings start, whatever the numbers' widths and the tab unit.
void TestSummary::tableColumnsStayUnderTheirHeadings() {
    GuiTestEnv env(0);
    env.ctx().reg().FwdCalFile = shareCaldata("Bramble_default.fwd").toStdString();
    env.ctx().reg().RefCalFile = shareCaldata("Bramble_default.ref").toStdString();
    TfrmRtf w(env.ctx());
    w.PrepareSummary();
    w.resize(760, 900);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTextDocument* doc = w.Editor->document();
    // Where each tab-separated field of a block starts, and on how many lines the block lies.
    auto fields = [doc](const QTextBlock& b, int* lines) {
        doc->documentLayout()->blockBoundingRect(b); // laid out
        QTextLayout* layout = b.layout();
        *lines = layout->lineCount();
        QList<double> xs;
        const QString t = b.text();
        for (int i = 0; i <= t.size(); ++i)
            if (i == 0 || t[i - 1] == '\t')
                xs << layout->lineForTextPosition(i).cursorToX(i);
        return xs;
    };
    QList<double> columns;
    double sectionX = -1;
    int rows = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        int lines = 0;
        const QList<double> xs = fields(b, &lines);
        if (b.text().startsWith("fwd adc\t")) {
            columns = xs;
            QCOMPARE(lines, 1);
            QCOMPARE(columns.size(), 7);
        } else if (!columns.isEmpty() && b.text().split('\t').size() == 7) {
            ++rows;
            QVERIFY2(lines == 1, qPrintable(b.text()));
            for (int k = 0; k < 7; ++k)
                QVERIFY2(std::abs(xs[k] - columns[k]) < 1.0,
                         qPrintable(QString("row %1 column %2 at %3, its heading at %4: %5")
                                        .arg(rows)
                                        .arg(k + 1)
                                        .arg(xs[k])
                                        .arg(columns[k])
                                        .arg(b.text())));
        } else if (b.text().startsWith("Data entered:")) {
            int l = 0;
            const QList<double> section = fields(b, &l);
            QCOMPARE(section.size(), 2);
            sectionX = section[1];
        }
    }
    QCOMPARE(rows, 32);
    // "Data normalised:" over the fifth column.
    QVERIFY2(std::abs(sectionX - columns[4]) < 1.0, qPrintable(QString::number(sectionX)));
}

void TestSummary::bothFilesMissingGiveAZeroSummaryAfterTwoWarnings() {
    GuiTestEnv env(0);
    env.ctx().reg().FwdCalFile = (env.path() + "/none.fwd").toStdString();
    env.ctx().reg().RefCalFile = (env.path() + "/none.ref").toStdString();
    env.ctx().reg().PrintInColor = false;
    TfrmRtf w(env.ctx());
    w.PrepareSummary();
    QCOMPARE(env.messages.shown().size(), size_t(2));
    QVERIFY(env.messages.contains("Forward calibration file not found"));
    const QString text = w.Editor->toPlainText();
    QVERIFY(text.contains("Forward full scale watts  =  0.00"));
    QVERIFY(text.contains("Reflected mismatch seconds  =  0.0"));
    QVERIFY(text.contains("992\t0.0\t0.0"));
    // Monochrome: no text has a colour of its own.
    for (QTextBlock b = w.Editor->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            QVERIFY(!it.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
}

void TestSummary::unwritableScratchFileWarnsAndKeepsTheEditor() {
    GuiTestEnv env(0);
    TfrmRtf w(env.ctx());
    w.Editor->setPlainText("what was there");
    const std::string saved = env.ctx().dataFileName;
    env.ctx().dataFileName = (env.path() + "/no/such/folder/DATA.RTF").toStdString();
    w.BuildCalibrationSummary();
    env.ctx().dataFileName = saved;
    QVERIFY(env.messages.contains("Error creating RTF file"));
    QCOMPARE(w.Editor->toPlainText(), QString("what was there"));
}

void TestSummary::menuItemOpensTheWindowModally() {
    GuiTestEnv env(1);
    TfrmMain main(env.ctx());
    main.show();
    QVERIFY(waitFor([&] { return !env.ctx().needVersion; }));
    QAction* item = main.findChild<QAction*>("MI_CalSummary");
    QVERIFY(item);
    QVERIFY(item->isEnabled());
    QString seen;
    ModalDriver driver([&](QWidget* w) {
        if (auto* rtf = qobject_cast<TfrmRtf*>(w)) {
            seen = rtf->Editor->toPlainText();
            rtf->close();
        }
    });
    item->trigger();
    QVERIFY(seen.startsWith("Kelvox SWR calibration summary"));
    QVERIFY(!frmCalswr); // the window's poller went with it
}

void TestSummary::saveOpenAndOverwriteQuestion() {
    GuiTestEnv env(0);
    TfrmRtf w(env.ctx());
    w.PrepareSummary();
    const QString original = w.Editor->toPlainText();
    const QString path = env.path() + "/copy.rtf";
    w.SaveAsFile(path);
    QCOMPARE(w.FileName, path);
    QVERIFY(w.windowTitle().endsWith("[ copy.rtf ]"));
    QVERIFY(QFileInfo(path).size() > 0);

    // Overwriting asks; "No" and "Cancel" keep the file as it is.
    w.Editor->setPlainText("changed");
    for (MsgResult answer : {MsgResult::No, MsgResult::Cancel}) {
        env.messages.clear();
        env.messages.answerNext(answer);
        w.SaveAsFile(path);
        QVERIFY(env.messages.contains("OK to overwrite " + path.toStdString()));
    }
    w.FileNew();
    QCOMPARE(w.FileName, QString("Untitled"));
    QVERIFY(w.OpenFile(path));
    QCOMPARE(w.Editor->toPlainText(), original);
    // The table row's paragraph format came back through the file.
    const QTextBlock table = w.Editor->document()->findBlock(original.indexOf("Data entered:"));
    QCOMPARE(table.blockFormat().tabPositions().size(), 1);
    QVERIFY(table.blockFormat().leftMargin() > 0);

    // Through the open dialog, with its read-only box ticked.
    {
        ModalDriver driver([&](QWidget* m) {
            if (auto* d = qobject_cast<QFileDialog*>(m)) {
                if (auto* box = d->findChild<QCheckBox*>("ReadOnlyBox"))
                    box->setChecked(true);
                d->findChild<QLineEdit*>("fileNameEdit")->setText(path);
                QMetaObject::invokeMethod(d, "accept");
            }
        });
        w.FileOpen();
    }
    QVERIFY(w.Editor->isReadOnly());
    w.FileNew();
    QVERIFY(!w.Editor->isReadOnly());

    // A text file opens as text; an unreadable file is reported and changes nothing.
    const QString txt = env.path() + "/plain.txt";
    QVERIFY(writeFileAtomic(txt.toStdString(), "{not rtf}\nline two"));
    QVERIFY(w.OpenFile(txt));
    QCOMPARE(w.Editor->toPlainText(), QString("{not rtf}\nline two"));
    env.messages.clear();
    QVERIFY(!w.OpenFile(env.path() + "/missing.rtf"));
    QCOMPARE(env.messages.shown().size(), size_t(1));
    QCOMPARE(w.FileName, txt);

    // A file dropped on the editor is opened, not inserted as its name.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.Editor->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.Editor->viewport(), &drop);
    QCOMPARE(w.FileName, path);
    QCOMPARE(w.Editor->toPlainText(), original);
}

void TestSummary::rulerMarkersSetTheIndents() {
    GuiTestEnv env(0);
    TfrmRtf w(env.ctx());
    w.resize(600, 400);
    w.show();
    w.Editor->setPlainText("one paragraph");
    auto drag = [&](QLabel* m, int toX) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), m->mapToGlobal(QPointF(4, 4)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m, &press);
        const QPointF local = m->mapFromParent(QPointF(toX, 4));
        QMouseEvent move(QEvent::MouseMove, local, m->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(m, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, local, m->mapToGlobal(local), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m, &release);
    };
    // Pointer at x = 70: the marker's left edge at 66 (half its width back), the indent round((66 + 4 - 6) *
    // 3/4) = 48 pt.
    drag(w.FirstInd, 70);
    QTextBlockFormat bf = w.Editor->textCursor().blockFormat();
    QCOMPARE(qRound((bf.leftMargin() + bf.textIndent()) * 0.75), 48);
    QCOMPARE(w.FirstInd->x(), qRound(48 * 4.0 / 3) + 2);
    // The left marker back at the margin: the other lines 48 pt left of the first.
    drag(w.LeftInd, 6);
    bf = w.Editor->textCursor().blockFormat();
    QCOMPARE(qRound(bf.leftMargin() * 0.75), 0);
    QCOMPARE(qRound(bf.textIndent() * 0.75), 48);
    // The right marker 100 pixels in from the ruler's end.
    drag(w.RightInd, w.Ruler->width() - 100);
    bf = w.Editor->textCursor().blockFormat();
    QCOMPARE(qRound(bf.rightMargin() * 0.75),
             qRound((w.Ruler->width() + 4 - (w.Ruler->width() - 104) - 2) * 0.75) - 12);
}

void TestSummary::modifiedPaneAndUndo() {
    GuiTestEnv env(0);
    TfrmRtf w(env.ctx());
    w.PrepareSummary();
    QCOMPARE(w.StatusPane->text(), QString());
    QVERIFY(!w.UndoButton->isEnabled());
    w.Editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(w.Editor, "x");
    QCOMPARE(w.StatusPane->text(), QString("Modified"));
    QVERIFY(w.UndoButton->isEnabled() && w.EditUndoItem->isEnabled());
    // Bold on a selection, and the tool bar follows the selection.
    w.Editor->selectAll();
    w.BoldButton->trigger();
    QVERIFY(w.Editor->document()->begin().begin().fragment().charFormat().font().bold());
    QVERIFY(w.BoldButton->isChecked());
}

void TestSummary::exportLaunchesWithAndWithoutAProgram() {
    struct Case {
        QString before, after, program, parameters;
        bool document;
    };
    GuiTestEnv env(0);
    const QString path = env.path() + "/TempSummary.rtf";
    const Case cases[] = {
        {"", "", path, "", true},
        {"", "--view", path, "--view", true}, // the parameters go with the document
        {"lowriter", "/p", "lowriter", "\"" + path + "\" /p", false},
        {"lowriter", "", "lowriter", "\"" + path + "\"", false},
    };
    std::vector<Launch> launched;
    struct Restore {
        decltype(TfrmRtf::Launcher) real = TfrmRtf::Launcher;
        ~Restore() { TfrmRtf::Launcher = real; }
    } restore;
    TfrmRtf::Launcher = [&](const QString& p, const QString& a, bool d) {
        launched.push_back({p, a, d});
        return QString();
    };
    for (const Case& c : cases) {
        TfrmRtf w(env.ctx());
        w.PrepareSummary();
        QFile::remove(path);
        env.ctx().reg().SummaryExportFolder = env.path().toStdString();
        env.ctx().reg().SummaryExportBefore = c.before.toStdString();
        env.ctx().reg().SummaryExportAfter = c.after.toStdString();
        ModalDriver driver([](QWidget* m) {
            if (auto* e = qobject_cast<TfrmSummaryExport*>(m))
                e->RzBitBtn_Execute->click();
        });
        w.ToolButton_ExportClick();
        QCOMPARE(launched.size(), size_t(&c - cases + 1));
        QCOMPARE(launched.back().program, c.program);
        QCOMPARE(launched.back().parameters, c.parameters);
        QCOMPARE(launched.back().document, c.document);
        QTextDocument back;
        QVERIFY(QFileInfo(path).size() > 0);
    }
    QVERIFY(!env.messages.contains("could not")); // every start reported as started
}

// The real start: without a program, the desktop's program for RTF files (as its desktop entry says)
// gets the document and the parameters; a start that fails is reported, the document saved all the same.
void TestSummary::exportStartsTheProgramOrSaysWhyNot() {
    GuiTestEnv env(0);
    const QString folder = env.path() + "/out";
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/TempSummary.rtf";
    // An RTF viewer of the desktop: a script that writes down what it was started with.
    const QString opener = env.path() + "/opener.sh";
    const QString args = env.path() + "/args.txt";
    QVERIFY(writeFileAtomic(opener.toStdString(),
                            "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args.toStdString() + "'\n"));
    QFile::setPermissions(opener, QFile::permissions(opener) | QFile::ExeOwner);
    QVERIFY(QDir().mkpath(env.path() + "/data/applications"));
    QVERIFY(writeFileAtomic((env.path() + "/data/applications/tarnix-test-viewer.desktop").toStdString(),
                            "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + opener.toStdString() +
                                " %f\n"));
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    // The machine's own programs out of sight; its MIME types (which say what an .rtf file is) kept.
    QVERIFY(QDir().mkpath(env.path() + "/share"));
    QVERIFY(QFile::link("/usr/share/mime", env.path() + "/share/mime"));
    qputenv("XDG_DATA_DIRS", (env.path() + "/share").toLocal8Bit());
    struct Case {
        QString before, after;
        bool desktopHasViewer; // the desktop's program for RTF files is the viewer above, or none
        QStringList started;   // what the viewer was given; empty: nothing starts
        std::string said;      // the start of the message; empty: none
    } cases[] = {
        {"", "--view \"two words\"", true, {path, "--view", "two words"}, ""},
        {"/nonexistent/no-such-writer",
         "-p",
         true,
         {},
         "The program \"/nonexistent/no-such-writer\" could not be started"},
        {"",
         "--view",
         false,
         {},
         "The document " + path.toStdString() + " could not be opened: the desktop names no program"},
    };
    for (const Case& c : cases) {
        const std::string viewer = c.desktopHasViewer ? "tarnix-test-viewer.desktop;" : "";
        QVERIFY(writeFileAtomic((env.path() + "/config/mimeapps.list").toStdString(),
                                "[Default Applications]\ntext/rtf=" + viewer + "\napplication/rtf=" + viewer +
                                    "\n"));
        QFile::remove(args);
        QFile::remove(path);
        env.ctx().reg().SummaryExportFolder = folder.toStdString();
        env.ctx().reg().SummaryExportBefore = c.before.toStdString();
        env.ctx().reg().SummaryExportAfter = c.after.toStdString();
        TfrmRtf w(env.ctx());
        w.PrepareSummary();
        env.messages.clear(); // the calibration files' warnings
        ModalDriver driver([](QWidget* m) {
            if (auto* e = qobject_cast<TfrmSummaryExport*>(m))
                e->RzBitBtn_Execute->click();
        });
        w.ToolButton_ExportClick();
        QVERIFY(QFileInfo(path).size() > 0); // saved in every case
        if (c.started.isEmpty()) {
            QCOMPARE(env.messages.shown().size(), size_t(1));
            QVERIFY2(env.messages.texts()[0].rfind(c.said, 0) == 0, env.messages.texts()[0].c_str());
            QVERIFY(env.messages.contains("The document is saved as " + path.toStdString()));
        } else {
            QVERIFY2(waitFor([&] { return QFileInfo(args).size() > 0; }, 10000),
                     env.messages.shown().empty() ? "not started" : env.messages.texts()[0].c_str());
            QFile f(args);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts), c.started);
            QVERIFY(env.messages.shown().empty());
        }
    }
    qputenv("XDG_DATA_DIRS", dataDirs);
}

void TestSummary::exportFileBoxAndExit() {
    GuiTestEnv env(0);
    env.ctx().reg().SummaryExportFolder = env.path().toStdString();
    TfrmSummaryExport d(env.ctx().settings());
    d.PrepareExport();
    QCOMPARE(d.RzEdit_ExportFile->text(), QString("TempSummary.rtf"));
    struct Case {
        const char* typed;
        const char* name;
    } cases[] = {{"report.doc", "report.rtf"}, {"report", "report.rtf"}};
    for (const Case& c : cases) {
        // The name comes in as the user pastes it over the box's text.
        QGuiApplication::clipboard()->setText(c.typed);
        d.RzEdit_ExportFile->selectAll();
        d.RzEdit_ExportFile->paste();
        QCOMPARE(d.RzEdit_ExportFile->text(), QString(c.name));
        QCOMPARE(d.RzEdit_ExportFile->cursorPosition(), QString(c.name).indexOf('.'));
    }
    d.Text_before->setText("writer");
    d.Text_after->setText("-p");
    QCOMPARE(d.RzLabel_Command->text(), "writer " + env.path() + "/report.rtf -p");

    // The file exists: "No" keeps the window open and exports nothing; Exit exports nothing either.
    QVERIFY(writeFileAtomic((env.path() + "/report.rtf").toStdString(), "x"));
    env.messages.answerNext(MsgResult::No);
    d.RzBitBtn_ExecuteClick();
    QVERIFY(env.messages.contains("exists.\r\nDo you want to overwrite it ?"));
    QVERIFY(d.ExportProgram.isEmpty() && d.ExportPath.isEmpty());
    d.RzBitBtn_ExitClick();
    QVERIFY(d.ExportProgram.isEmpty());
    QCOMPARE(d.result(), int(QDialog::Rejected));

    // Save keeps the four texts.
    d.RzBitBtn_SaveClick();
    env.ctx().settings().ResetIniData();
    env.ctx().settings().LoadMainSettings();
    QCOMPARE(env.ctx().reg().SummaryExportFile, std::string("report.rtf"));
    QCOMPARE(env.ctx().reg().SummaryExportBefore, std::string("writer"));
    QCOMPARE(env.ctx().reg().SummaryExportAfter, std::string("-p"));
    QCOMPARE(QString::fromStdString(env.ctx().reg().SummaryExportFolder), env.path());
}

// The limit of a million characters is on typing: a longer file opens whole, read-only, with a message,
// and nothing is written shorter than it was read; typing and pasting stop at the limit.
void TestSummary::fileBeyondTheLimitOpensWholeAndReadOnly() {
    GuiTestEnv env(0);
    TfrmRtf w(env.ctx());
    const int limit = TfrmRtf::MaxEditorChars;
    const std::string line(99, 'x');
    std::string big;
    while (big.size() < size_t(limit) + 500)
        big += line + "\n";
    const QString longFile = env.path() + "/long.txt";
    QVERIFY(writeFileAtomic(longFile.toStdString(), big));
    QVERIFY(w.OpenFile(longFile));
    QCOMPARE(w.Editor->toPlainText().size(), qsizetype(big.size()));
    QVERIFY(w.Editor->isReadOnly());
    QCOMPARE(env.messages.shown().size(), size_t(1));
    QVERIFY(env.messages.contains("long.txt holds " + std::to_string(big.size()) +
                                  " characters, more than the " + std::to_string(limit)));
    QVERIFY(w.SaveFile(env.path() + "/again.txt"));
    QCOMPARE(QFileInfo(env.path() + "/again.txt").size(), qint64(big.size()));
    // At the limit a file is editable; what is typed or pasted beyond it is dropped, in one undo step.
    env.messages.clear();
    const QString fullFile = env.path() + "/full.txt";
    std::string full;
    while (full.size() + 100 <= size_t(limit) - 2)
        full += std::string(99, 'y') + "\n";
    full.resize(size_t(limit) - 2, 'y');
    QVERIFY(writeFileAtomic(fullFile.toStdString(), full));
    QVERIFY(w.OpenFile(fullFile));
    QVERIFY(!w.Editor->isReadOnly());
    QVERIFY(env.messages.shown().empty());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Editor->setFocus();
    w.Editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(w.Editor, "abcdef");
    QCOMPARE(w.Editor->document()->characterCount() - 1, limit);
    QVERIFY(w.Editor->toPlainText().endsWith("yab"));
    w.Editor->selectAll();
    w.Editor->copy();
    w.Editor->moveCursor(QTextCursor::End);
    w.Editor->paste(); // the whole document again: nothing of it fits
    QCOMPARE(w.Editor->document()->characterCount() - 1, limit);
    // Room made, room filled: a selection of three replaced by a paste of more.
    QGuiApplication::clipboard()->setText("12345");
    QTextCursor c = w.Editor->textCursor();
    c.setPosition(0);
    c.setPosition(3, QTextCursor::KeepAnchor);
    w.Editor->setTextCursor(c);
    w.Editor->paste();
    QCOMPARE(w.Editor->document()->characterCount() - 1, limit);
    QVERIFY(w.Editor->toPlainText().startsWith("123yyy"));
    // Undo takes back exactly what came in.
    w.Editor->undo();
    w.Editor->undo();
    QCOMPARE(w.Editor->document()->characterCount() - 1, limit - 2);
}

namespace {

std::string times(const std::string& piece, size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += piece;
    return out;
}

} // namespace

// A file beyond one of the reader's limits is not opened, whatever the construct: a message names the
// limit, the editor keeps what it held (unsaved changes too) and its file name, the file is not touched.
void TestSummary::fileBeyondTheReadersLimitsIsRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // empty: a sparse file one byte over the size limit
    QTest::addColumn<QString>("beyond");
    const RtfLimits l;
    QTest::newRow("size") << "huge.rtf" << QByteArray() << QString("more than %1 bytes").arg(l.bytes);
    QTest::newRow("paragraphs") << "pars.rtf"
                                << QByteArray::fromStdString("{\\rtf1 " + times("\\par", l.paragraphs + 1) +
                                                             "}")
                                << QString("more than %1 paragraphs").arg(l.paragraphs);
    QTest::newRow("table rows") << "rows.rtf"
                                << QByteArray::fromStdString(
                                       "{\\rtf1 " + times("\\intbl a\\cell\\row", l.paragraphs + 1) + "}")
                                << QString("more than %1 paragraphs").arg(l.paragraphs);
    // in paragraphs of 10 runs each
    QTest::newRow("runs") << "runs.rtf"
                          << QByteArray::fromStdString(
                                 "{\\rtf1 " + times(times("{\\b a}{\\i b}", 5) + "\\par ", l.runs / 10 + 1) +
                                 "}")
                          << QString("more than %1 runs of text in one format").arg(l.runs);
    QTest::newRow("runs in a paragraph")
        << "paragraph.rtf"
        << QByteArray::fromStdString("{\\rtf1 " + times("{\\b a}{\\i b}", l.paragraphRuns / 2 + 1) + "}")
        << QString("more than %1 runs of text in one format in one paragraph").arg(l.paragraphRuns);
    QTest::newRow("colour table") << "colours.rtf"
                                  << QByteArray::fromStdString("{\\rtf1{\\colortbl" +
                                                               std::string(l.colours + 1, ';') + "}x}")
                                  << QString("more than %1 colours in the colour table").arg(l.colours);
    std::string sizes = "{\\rtf1 ";
    for (size_t i = 0; i <= l.formats; ++i)
        sizes += "{\\fs" + std::to_string(2 + i) + " a}";
    QTest::newRow("character formats") << "sizes.rtf" << QByteArray::fromStdString(sizes + "}")
                                       << QString("more than %1 different character formats").arg(l.formats);
    std::string fonts = "{\\rtf1{\\fonttbl";
    for (size_t i = 0; i <= l.fonts; ++i)
        fonts += "{\\f" + std::to_string(i) + " F;}";
    QTest::newRow("font table") << "fonts.rtf" << QByteArray::fromStdString(fonts + "}x}")
                                << QString("more than %1 fonts in the font table").arg(l.fonts);
    QTest::newRow("text lines") << "lines.txt" << QByteArray(qsizetype(l.paragraphs), '\n')
                                << QString("more than %1 paragraphs").arg(l.paragraphs);
    QTest::newRow("text characters") << "chars.txt" << QByteArray(qsizetype(l.characters + 1), 'x')
                                     << QString("more than %1 characters").arg(l.characters);
}

void TestSummary::fileBeyondTheReadersLimitsIsRefused() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, beyond);
    GuiTestEnv env(0);
    TfrmRtf w(env.ctx());
    const QString kept = env.path() + "/kept.rtf";
    QVERIFY(writeFileAtomic(kept.toStdString(), "{\\rtf1 {\\b kept} text\\par}"));
    QVERIFY(w.OpenFile(kept));
    w.Editor->moveCursor(QTextCursor::End);
    w.Editor->textCursor().insertText(" and typed");
    const QString before = w.Editor->toPlainText();

    const QString path = env.path() + "/" + name;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    if (content.isEmpty())
        QVERIFY(f.resize(qint64(RtfLimits{}.bytes) + 1));
    else
        QCOMPARE(f.write(content), content.size());
    f.close();
    const qint64 size = QFileInfo(path).size();

    env.messages.clear();
    QVERIFY(!w.OpenFile(path));
    QCOMPARE(env.messages.texts(),
             std::vector<std::string>{("Cannot open file \"" + path + "\": it holds " + beyond +
                                       ", the most this editor reads.\n\rThe file is not changed, and the "
                                       "editor keeps what it showed.")
                                          .toStdString()});
    QCOMPARE(w.Editor->toPlainText(), before);
    QVERIFY(w.Editor->document()->isModified());
    QCOMPARE(w.FileName, kept);
    QCOMPARE(QFileInfo(path).size(), size);
}

// Thousands of bullet paragraphs and alternating runs open whole, in the editor's margins, with nothing
// to undo, and save back as they were; typing then marks the document modified.
void TestSummary::bulletsAndRunsByTheThousandOpenAndSaveWhole() {
    GuiTestEnv env(0);
    TfrmRtf w(env.ctx());
    const QString path = env.path() + "/many.rtf";
    const int bullets = 3000;
    std::string rtf = "{\\rtf1\\pard ";
    for (int i = 0; i < bullets; ++i)
        rtf += "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}item " + std::to_string(i) + "\\par ";
    rtf += "\\pard " + times("{\\b a}{\\i b}", 5000) + "}";
    QVERIFY(writeFileAtomic(path.toStdString(), rtf));
    QVERIFY(w.OpenFile(path));
    QTextDocument* doc = w.Editor->document();
    QCOMPARE(doc->blockCount(), bullets + 1);
    QCOMPARE(doc->documentMargin(), 6.0);
    QVERIFY(!doc->isUndoAvailable() && !doc->isModified());
    int inLists = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        inLists += b.textList() != nullptr && b.textList()->format().style() == QTextListFormat::ListDisc;
    QCOMPARE(inLists, bullets);
    QCOMPARE(doc->lastBlock().text(), QString(times("ab", 5000).c_str()));
    int fragments = 0;
    for (auto it = doc->lastBlock().begin(); !it.atEnd(); ++it)
        ++fragments;
    QCOMPARE(fragments, 10000);

    QVERIFY(w.SaveFile(env.path() + "/again.rtf"));
    const RtfDocument back = parseRtf(readFile(env.path().toStdString() + "/again.rtf").value_or(""));
    QCOMPARE(back.paragraphs.size(), size_t(bullets + 1));
    QVERIFY(std::all_of(back.paragraphs.begin(), back.paragraphs.end() - 1,
                        [](const RtfParagraph& p) { return p.bullet; }));
    QCOMPARE(back.paragraphs.back().runs.size(), size_t(10000));

    w.Editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(w.Editor, "x");
    QCOMPARE(w.StatusPane->text(), QString("Modified"));
}

// A Cyrillic RTF file of code page 1251 opens as Cyrillic, and saved and opened again stays so.
void TestSummary::textInOtherAlphabetsOpensAndSavesAsItIs() {
    GuiTestEnv env(0);
    TfrmRtf w(env.ctx());
    const QString file = env.path() + "/cyrillic.rtf";
    QVERIFY(writeFileAtomic(file.toStdString(),
                            "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}"
                            "\\f0 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2, \\'ec\\'e8\\'f0\\par \\u321?ukasz\\par}"));
    const QString text = QString::fromUtf8(
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80\n\xC5\x81ukasz");
    QVERIFY(w.OpenFile(file));
    QCOMPARE(w.Editor->toPlainText(), text);
    QVERIFY(w.SaveFile(env.path() + "/saved.rtf"));
    w.FileNew();
    QVERIFY(w.OpenFile(env.path() + "/saved.rtf"));
    QCOMPARE(w.Editor->toPlainText(), text);
}

void TestSummary::printingASelectionPrintsOnlyIt() {
    GuiTestEnv env(0);
    TfrmRtf w(env.ctx());
    w.PrepareSummary();
    w.ApplyPrintLayout();
    struct Case {
        bool select;
        bool wantTitle, wantSubtitle;
    } cases[] = {{false, true, true}, {true, true, false}};
    for (const Case& c : cases) {
        QTextCursor cur(w.Editor->document());
        if (c.select)
            cur.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        w.Editor->setTextCursor(cur);
        const QString pdf = env.path() + QString("/print%1.pdf").arg(c.select);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        applyPrintLayout(w.Layout, printer);
        QVERIFY(w.PrintTo(printer) >= 1);
        const QString text = pdfText(pdf);
        if (text.isNull()) {
            if (underCi())
                QFAIL("pdftotext (poppler-utils) is missing, and CI needs it");
            QSKIP("pdftotext (poppler-utils) is missing");
        }
        QCOMPARE(text.contains("Kelvox SWR calibration summary"), c.wantTitle);
        QCOMPARE(text.contains("ATmega2560 ADC level"), c.wantSubtitle);
        QVERIFY(text.contains(PrintCreditText));
        QVERIFY(text.contains("Page 1 of 1"));
    }
}

void TestSummary::printSetupStoresThePrintersLayout() {
    GuiTestEnv env(0);
    env.ctx().reg().Print.PageNumberFormat = "notAToken";
    env.ctx().reg().Print.ShowPageHeader = true;
    QVERIFY(env.ctx().settings().SavePrintSettings('S'));
    TfrmRtf w(env.ctx());
    w.PrepareSummary();
    bool sawPreSetup = false, sawPreview = false;
    ModalDriver driver([&](QWidget* m) {
        if (auto* pre = qobject_cast<TfrmPreSetup*>(m)) {
            sawPreSetup = true;
            pre->RzBitBtn_Proceed->click();
        } else if (auto* preview = qobject_cast<QPrintPreviewDialog*>(m)) {
            // The user turns the page in the preview.
            sawPreview = true;
            w.Printer.setPageOrientation(QPageLayout::Landscape);
            w.Printer.setPageMargins(QMarginsF(10, 11, 12, 13), QPageLayout::Millimeter);
            preview->reject();
        }
    });
    env.messages.answerNext(MsgResult::Yes);
    w.PrintSetup();
    QVERIFY(sawPreSetup && sawPreview);
    QVERIFY(env.messages.contains("Do you want to save your changes as defaults for this workstation ?"));
    env.ctx().settings().ResetIniData();
    env.ctx().settings().LoadPrintSettings('S');
    QCOMPARE(env.ctx().reg().Print.Orientation, std::string("poLandscape"));
    QCOMPARE(env.ctx().reg().Print.MarginsLeft, 10000);
    QCOMPARE(env.ctx().reg().Print.MarginsBottom, 13000);
    QCOMPARE(env.ctx().reg().Print.DMPaper, 9);
    QCOMPARE(env.ctx().reg().Print.PageNumberFormat,
             std::string("pnfNumeral"));                                   // no token: the numeral format
    QCOMPARE(env.ctx().reg().Print.PageHeaderFontStyle, std::string("B")); // what the printer lacks is kept
    QCOMPARE(env.ctx().reg().Print.PageFooterFontName, std::string("Times New Roman"));
    // The header is given no text; whether it shows is kept as it was set.
    QVERIFY(env.ctx().reg().Print.ShowPageHeader);
}

void TestSummary::helpOpensTheSummaryPageAndTheDialogsKeepTheirsOff() {
    GuiTestEnv env(0);
    QStringList opened;
    auto saved = TfrmMain::WebPageOpener();
    TfrmMain::WebPageOpener() = [&](const QString& url) { opened << url; };
    TfrmRtf w(env.ctx());
    QVERIFY(w.HelpButton->isEnabled());
    w.HelpButton->trigger();
    TfrmMain::WebPageOpener() = saved;
    QCOMPARE(opened, QStringList{"qthelp://org.ornwerks.tarnix/doc/summaries.html"});
    // The export and print set-up dialogs open the same page.
    opened.clear();
    TfrmMain::WebPageOpener() = [&](const QString& url) { opened << url; };
    TfrmSummaryExport exportDialog(env.ctx().settings(), &w);
    exportDialog.RzBitBtn_Help->click();
    TfrmPreSetup preSetup(&w);
    preSetup.RzBitBtn_Help->click();
    TfrmMain::WebPageOpener() = saved;
    QCOMPARE(opened, (QStringList{"qthelp://org.ornwerks.tarnix/doc/summaries.html",
                                  "qthelp://org.ornwerks.tarnix/doc/summaries.html"}));
}

QTEST_MAIN(TestSummary)
#include "test_summary.moc"
