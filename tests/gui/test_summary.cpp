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
#include "summaries/SummaryPrint.h"
#include "summaries/UfrmPreSetup.h"
#include "summaries/UfrmRtf.h"
#include "summaries/UfrmSummaryExport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QtTest>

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
    void bothFilesMissingGiveAZeroSummaryAfterTwoWarnings();
    void unwritableScratchFileWarnsAndKeepsTheEditor();
    void menuItemOpensTheWindowModally();
    void saveOpenAndOverwriteQuestion();
    void rulerMarkersSetTheIndents();
    void modifiedPaneAndUndo();
    void exportLaunchesWithAndWithoutAProgram();
    void exportFileBoxAndExit();
    void printingASelectionPrintsOnlyIt();
    void printSetupStoresThePrintersLayout();
    void helpOpensTheSummaryPageAndTheDialogsKeepTheirsOff();
};

void TestSummary::summaryFromTheCalibrationFiles() {
    GuiTestEnv env(0);
    RegIniData.FwdCalFile = shareCaldata("Bramble_default.fwd").toStdString();
    RegIniData.RefCalFile = shareCaldata("Bramble_default.ref").toStdString();
    TfrmRtf w(env.ctx());
    w.PrepareSummary();
    const QString text = w.Editor->toPlainText();
    QVERIFY(text.startsWith("Kelvox SWR calibration summary"));
    QVERIFY(text.contains("ATmega2560 ADC level / forward & reflected watts calibration"));
    QVERIFY(text.contains(QRegularExpression("Forward full scale watts  =  [1-9][0-9]*\\.[0-9]{2}\n")));
    // 32 table rows of seven columns, the normalised ADC running 0, 32, ... 992.
    int rows = 0;
    for (QTextBlock b = w.Editor->document()->begin(); b.isValid(); b = b.next()) {
        const QStringList cols = b.text().split(QRegularExpression("\\s*\\t\\t"));
        if (cols.size() == 7 && cols[4].trimmed() == QString::number(32 * rows))
            ++rows;
    }
    QCOMPARE(rows, 32);
    QVERIFY(env.messages.shown().empty());
    QVERIFY(!fileExists(DataFileName)); // the scratch file is gone
    QVERIFY(!w.Editor->document()->isModified());
    QVERIFY(w.windowTitle() == " Kelvox SWR - Calibration summary: [ Untitled ]");
    QVERIFY(w.ToolBar->isEnabled() && w.MainMenu->isEnabled());
    // The title in colour 0 (automatic), the ADC columns in their colour.
    const QTextBlock title = w.Editor->document()->begin();
    QVERIFY(title.begin().fragment().charFormat().font().bold());
}

void TestSummary::bothFilesMissingGiveAZeroSummaryAfterTwoWarnings() {
    GuiTestEnv env(0);
    RegIniData.FwdCalFile = (env.path() + "/none.fwd").toStdString();
    RegIniData.RefCalFile = (env.path() + "/none.ref").toStdString();
    RegIniData.PrintInColor = false;
    TfrmRtf w(env.ctx());
    w.PrepareSummary();
    QCOMPARE(env.messages.shown().size(), size_t(2));
    QVERIFY(env.messages.contains("Forward calibration file not found"));
    const QString text = w.Editor->toPlainText();
    QVERIFY(text.contains("Forward full scale watts  =  0.00"));
    QVERIFY(text.contains("Reflected mismatch seconds  =  0.0"));
    QVERIFY(text.contains("992    \t\t0.0    \t\t0.0"));
    // Monochrome: no text has a colour of its own.
    for (QTextBlock b = w.Editor->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            QVERIFY(!it.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
}

void TestSummary::unwritableScratchFileWarnsAndKeepsTheEditor() {
    GuiTestEnv env(0);
    TfrmRtf w(env.ctx());
    w.Editor->setPlainText("what was there");
    const std::string saved = DataFileName;
    DataFileName = (env.path() + "/no/such/folder/DATA.RTF").toStdString();
    w.BuildCalibrationSummary();
    DataFileName = saved;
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
        {"lowriter", "/p", "lowriter", "\"" + path + "\" /p", false},
        {"lowriter", "", "lowriter", "\"" + path + "\"", false},
    };
    std::vector<Launch> launched;
    TfrmRtf::Launcher = [&](const QString& p, const QString& a, bool d) { launched.push_back({p, a, d}); };
    for (const Case& c : cases) {
        TfrmRtf w(env.ctx());
        w.PrepareSummary();
        QFile::remove(path);
        RegIniData.SummaryExportFolder = env.path().toStdString();
        RegIniData.SummaryExportBefore = c.before.toStdString();
        RegIniData.SummaryExportAfter = c.after.toStdString();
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
}

void TestSummary::exportFileBoxAndExit() {
    GuiTestEnv env(0);
    RegIniData.SummaryExportFolder = env.path().toStdString();
    TfrmSummaryExport d;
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
    ResetIniData();
    LoadMainSettings();
    QCOMPARE(RegIniData.SummaryExportFile, std::string("report.rtf"));
    QCOMPARE(RegIniData.SummaryExportBefore, std::string("writer"));
    QCOMPARE(RegIniData.SummaryExportAfter, std::string("-p"));
    QCOMPARE(QString::fromStdString(RegIniData.SummaryExportFolder), env.path());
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
        if (text.isNull())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QCOMPARE(text.contains("Kelvox SWR calibration summary"), c.wantTitle);
        QCOMPARE(text.contains("ATmega2560 ADC level"), c.wantSubtitle);
        QVERIFY(text.contains(PrintCreditText));
        QVERIFY(text.contains("Page 1 of 1"));
    }
}

void TestSummary::printSetupStoresThePrintersLayout() {
    GuiTestEnv env(0);
    RegIniData.Print.PageNumberFormat = "notAToken";
    QVERIFY(SavePrintSettings('S'));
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
    ResetIniData();
    LoadPrintSettings('S');
    QCOMPARE(RegIniData.Print.Orientation, std::string("poLandscape"));
    QCOMPARE(RegIniData.Print.MarginsLeft, 10000);
    QCOMPARE(RegIniData.Print.MarginsBottom, 13000);
    QCOMPARE(RegIniData.Print.DMPaper, 9);
    QCOMPARE(RegIniData.Print.PageNumberFormat, std::string("pnfNumeral")); // no token: the numeral format
    QCOMPARE(RegIniData.Print.PageHeaderFontStyle, std::string("B"));       // what the printer lacks is kept
    QCOMPARE(RegIniData.Print.PageFooterFontName, std::string("Times New Roman"));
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
    TfrmSummaryExport exportDialog(&w);
    exportDialog.RzBitBtn_Help->click();
    TfrmPreSetup preSetup(&w);
    preSetup.RzBitBtn_Help->click();
    TfrmMain::WebPageOpener() = saved;
    QCOMPARE(opened, (QStringList{"qthelp://org.ornwerks.tarnix/doc/summaries.html",
                                  "qthelp://org.ornwerks.tarnix/doc/summaries.html"}));
}

QTEST_MAIN(TestSummary)
#include "test_summary.moc"
