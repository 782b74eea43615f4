// The DSP loaders through the main menu against the simulated controller and the simulated DSP on a
// pseudo-terminal: the confirmation dialogs, the loading window inside the scheduler tick, the
// direct loader over the serial port and the AD603 window.
#include "support/GuiTestEnv.h"
#include "support/ModalDriver.h"

#include "base/Files.h"
#include "config/UParams.h"
#include "config/UfrmParamFile.h"
#include "dsp/CalCurve.h"
#include "dsp/LoaderRun.h"
#include "dsp/UfrmCalCurve.h"
#include "dsp/UfrmDirectDSP.h"
#include "dsp/UfrmLoading.h"
#include "link/UUsb.h"
#include "shell/LinkRules.h"
#include "shell/UIniData.h"
#include "shell/UfrmMain.h"
#include "sim/PtyDsp.h"
#include "sim/SimFtdiDriver.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSerialPort>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>

using namespace tarnix;

namespace {

// Clicks only a button that is found and enabled; a missing or disabled one is passed over without
// failing, so a driver callback can call it on every pass.
void click(QWidget* w, const char* button) {
    if (auto* b = w->findChild<QPushButton*>(button); b && b->isEnabled())
        b->click();
}

// Settings for a main window on the demo folder without a serial port.
void demoSettings(GuiTestEnv& env, const std::string& comPort = "none") {
    // Loads the main settings of the demo folder, sets the port and saves them again, so settings
    // loaded after this call carry that port; the serial test passes the pseudo-terminal's path in
    // place of "none".
    env.useDemoVantorFolder();
    env.ctx().settings().LoadMainSettings();
    env.ctx().reg().ComPort = comPort;
    env.ctx().settings().SaveMainSettings();
}

} // namespace

// Each slot builds its own GuiTestEnv and main window, so no state carries from one slot to the
// next.
class TestLoading : public QObject {
    Q_OBJECT
private slots:
    void paramsOnlyThroughTheMenu();
    void cancelLoadsNothing();
    void codeAndParamsShowBothChecksums();
    void missingCodeFileClosesTheWindow();
    void uploadBackupLeavesBakCopies();
    void directLoaderOverTheSerialPort();
    void ad603SendsOnceForTwoClicks();
    void paramsOnlySendsTheChosenFile();
};

void TestLoading::paramsOnlyThroughTheMenu() {
    GuiTestEnv env(1);
    demoSettings(env);
    TfrmMain w(env.ctx());
    w.show();
    // Loads are started only once needVersion has been cleared.
    QVERIFY(waitFor([&] { return !env.ctx().needVersion; }));

    QStringList seen;
    QString result;
    // A request made while the load runs waits for it.
    bool otherSlotRan = false, ranDuringLoad = true;
    // The operation on SlotUnused29 only sets a flag; it is requested from inside the confirmation
    // dialog, while the load is being started, so the flag must still be false when the loading
    // window finishes and turn true only afterwards.
    env.ctx().scheduler().setOperation(SlotUnused29, [&] { otherSlotRan = true; });
    // The callback gets the modal widget and tells the dialogs apart with qobject_cast; the Exit
    // check below shows it can be handed the same loading window more than once.
    ModalDriver driver([&](QWidget* m) {
        if (auto* confirm = qobject_cast<TfrmLoadParams*>(m)) {
            seen << confirm->windowTitle();
            w.Request(SlotUnused29);
            confirm->RzBitBtn_Proceed->click();
        } else if (auto* loading = qobject_cast<TfrmLoading*>(m)) {
            // Until Exit is enabled the load is still running and its labels are not final, so
            // nothing is read yet.
            if (!loading->RzBitBtn_Exit->isEnabled())
                return;
            seen << loading->windowTitle();
            // An invisible bytes2 label leaves result empty, which keeps the wait below running.
            result = loading->RzLabel_bytes2->isVisible() ? loading->RzLabel_bytes2->text() : QString();
            ranDuringLoad = otherSlotRan;
            loading->RzBitBtn_Exit->click();
        }
    });
    w.action("MI_ParamsOnly")->trigger();
    // Both conditions are needed: a result alone may be set before the loading window has closed.
    QVERIFY(waitFor([&] { return !result.isEmpty() && !QApplication::activeModalWidget(); }));
    // The titles in this order show that the confirmation came before the loading window.
    QCOMPARE(seen, (QStringList{"Load DSP control parameters to Kelvox", "Data to Kelvox EEPROM via USB"}));
    QCOMPARE(result, QString("DSP params sent ok"));
    QVERIFY(!ranDuringLoad);
    QVERIFY(waitFor([&] { return otherSlotRan; }));
    QVERIFY(!w.findChild<TfrmLoading*>());
    auto image = ParamImageForLoad(env.ctx().params());
    QVERIFY(image);
    // The image built from the context's params must match, byte for byte, what the simulated
    // controller stored.
    QVERIFY(env.sim()->controller(0).state().eeprom["dspparams"] == *image);
}

// Cancelling the confirmation must open no loading window and store no DSP code.
void TestLoading::cancelLoadsNothing() {
    GuiTestEnv env(1);
    demoSettings(env);
    TfrmMain w(env.ctx());
    QVERIFY(waitFor([&] { return !env.ctx().needVersion; }));
    bool cancelled = false, loadingShown = false;
    ModalDriver driver([&](QWidget* m) {
        if (auto* confirm = qobject_cast<TfrmLoadCode*>(m)) {
            QCOMPARE(confirm->windowTitle(), QString("Load DSP code to Kelvox"));
            // One row of Proceed and Cancel; the second pair of the dialog is that row.
            int proceed = 0, cancel = 0;
            for (QPushButton* b : confirm->findChildren<QPushButton*>()) {
                proceed += b->isVisible() && b->text() == "Proceed";
                cancel += b->isVisible() && b->text() == "Cancel";
            }
            QCOMPARE(proceed, 1);
            QCOMPARE(cancel, 1);
            QVERIFY(confirm->RzLabel_Files->text().contains("DSP code:  "));
            // RzBitBtn2 stands for Cancel here; the checks after the wait expect no loading window
            // and no stored code.
            confirm->RzBitBtn2->click();
            cancelled = true;
        } else if (qobject_cast<TfrmLoading*>(m)) {
            loadingShown = true;
            // A loading window, if one comes, is closed so the test does not hang; loadingShown
            // still records it.
            m->close();
        }
    });
    w.action("MI_CodeOnly")->trigger();
    QVERIFY(waitFor([&] { return cancelled && !QApplication::activeModalWidget(); }));
    // The short wait gives a loading window opened after the dialog closed time to show before the
    // check.
    QTest::qWait(100);
    QVERIFY(!loadingShown);
    QVERIFY(env.sim()->controller(0).state().eeprom["dspcode"].empty());
}

void TestLoading::codeAndParamsShowBothChecksums() {
    GuiTestEnv env(1);
    demoSettings(env);
    TfrmMain w(env.ctx());
    QVERIFY(waitFor([&] { return !env.ctx().needVersion; }));
    QStringList lines;
    ModalDriver driver([&](QWidget* m) {
        if (auto* confirm = qobject_cast<TfrmLoadCodeParams*>(m)) {
            confirm->RzBitBtn_Proceed->click();
        } else if (auto* loading = qobject_cast<TfrmLoading*>(m);
                   loading && loading->RzBitBtn_Exit->isEnabled()) {
            // Only visible labels are collected, so a count of five means all five were shown.
            for (QLabel* l : {loading->RzLabel_bytes1, loading->RzLabel_bytes2, loading->RzLabel_checksum,
                              loading->RzLabel_Checksum_PC, loading->RzLabel_Checksum_AVR})
                if (l->isVisible())
                    lines << l->text();
            // The two checksums the window holds must agree as well as the label texts.
            QCOMPARE(loading->PcChecksum, loading->KelvoxChecksum);
            loading->RzBitBtn_Exit->click();
        }
    });
    // The loading window only shows progress: the load still says that the program is busy (on the
    // real clock, which is what lets the busy check run).
    setPacer(nullptr);
    QStringList busyTexts;
    // Every status text is recorded so the busy text can be looked for afterwards.
    env.ctx().linkRules().showStatus = [&](const QString& t) { busyTexts << t; };
    w.action("MI_CodeAndParams")->trigger();
    QVERIFY(waitFor([&] { return !lines.isEmpty() && !QApplication::activeModalWidget(); }));
    QVERIFY2(busyTexts.contains("Busy: loading the DSP code and parameters into the Kelvox ..."),
             qPrintable(busyTexts.join(" | ")));
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines[0].startsWith("DSP code: ") && lines[0].endsWith(" bytes sent"));
    QCOMPARE(lines[1], QString("DSP params sent ok"));
    QCOMPARE(lines[2], QString("Checksum verification of DSP code transmission:"));
    // section("=  ", 1) keeps what follows the first "=  ", e.g. "3F2" from a label ending "=
    // 3F2", so the PC and AVR values are compared without their captions.
    QCOMPARE(lines[3].section("=  ", 1), lines[4].section("=  ", 1));
    QVERIFY(!env.sim()->controller(0).state().eeprom["dspcode"].empty());
}

void TestLoading::missingCodeFileClosesTheWindow() {
    GuiTestEnv env(1);
    demoSettings(env);
    const QString code = QString::fromStdString(env.ctx().reg().VantorFolder) + "/VANTOR2b1x.kvq";
    // QVERIFY makes sure the code file existed in the folder before it was removed.
    QVERIFY(QFile::remove(code));
    // The window on its own, as the slot prepares it.
    TfrmLoading loading(env.ctx());
    loading.StartLoad(LoadTarget::Usb, LoaderCode | LoaderParams);
    QCOMPARE(QString::fromStdString(loading.CodeFile), code);
    QVERIFY(loading.DoCode && loading.DoParams && !loading.DoUpload);
    QVERIFY(!loading.RzBitBtn_Exit->isEnabled());
    // With the code file gone, exec ends with ResultAbort and the missing file is reported through
    // the messages.
    QCOMPARE(loading.exec(), int(TfrmLoading::ResultAbort));
    QVERIFY(env.messages.contains("Cannot find your DSP code file:  " + code.toStdString()));
}

void TestLoading::uploadBackupLeavesBakCopies() {
    GuiTestEnv env(1);
    demoSettings(env);
    TfrmMain w(env.ctx());
    const std::string v = env.ctx().reg().VantorFolder;
    TfrmDownloadParams d(env.ctx(), &w);
    QCOMPARE(d.RzLabel_ParamFile->text(), QString::fromStdString("to file: " + v + "/User2B2.KVQ"));
    // Help opens the loaders' page of the help.
    QStringList opened;
    // The opener is restored before the QCOMPARE, so a failing compare does not leave the
    // recording opener in place for later tests.
    auto saved = TfrmMain::WebPageOpener();
    TfrmMain::WebPageOpener() = [&](const QString& url) { opened << url; };
    QVERIFY(d.RzBitBtn_Help->isEnabled());
    d.RzBitBtn_Help->click();
    TfrmMain::WebPageOpener() = saved;
    QCOMPARE(opened, QStringList{"qthelp://org.ornwerks.tarnix/doc/loaders.html"});
    // Backup must write BAK copies of both the parameter file and the extra parameters file.
    d.RzBitBtn_Backup->click();
    QVERIFY(fileExists(v + "/User2B2.BAK"));
    QVERIFY(fileExists(v + "/Filters/xparams.BAK"));
}

void TestLoading::directLoaderOverTheSerialPort() {
    PtyDsp dsp;
    QVERIFY2(dsp.ok(), dsp.error().c_str());
    dsp.start();
    GuiTestEnv env(0);
    // The pseudo-terminal's path becomes the COM port, which the main window opens, as the wait
    // below shows.
    demoSettings(env, dsp.devicePath());
    TfrmMain w(env.ctx());
    QVERIFY(waitFor([&] { return w.ComPortOpen(); }));
    QAction* item = w.action("MI_DirectLoader");
    QVERIFY(item->isEnabled());

    QStringList lines;
    QString title;
    ModalDriver driver([&](QWidget* m) {
        if (auto* confirm = qobject_cast<TfrmDirectDSP*>(m)) {
            QCOMPARE(confirm->windowTitle(), QString("DSP code and prarams direct to DSP"));
            confirm->RzBitBtn_Proceed->click();
        } else if (auto* loading = qobject_cast<TfrmLoading*>(m);
                   loading && loading->RzBitBtn_Exit->isEnabled()) {
            title = loading->windowTitle();
            lines << loading->RzLabel_bytes1->text() << loading->RzLabel_bytes2->text();
            loading->RzBitBtn_Exit->click();
        }
    });
    item->trigger();
    QVERIFY(waitFor([&] { return !lines.isEmpty() && !QApplication::activeModalWidget(); }));
    QCOMPARE(title, "Data to DSP via " + QString::fromStdString(dsp.devicePath()));
    // The expected image is built apart from the window, from the same folder, file and serial
    // target.
    auto image =
        buildLoadImage(loadPaths(env.ctx().reg().VantorFolder, "VANTOR2b1x.kvq"), LoadTarget::Serial);
    QVERIFY(image.ok());
    // The byte count in the first label must be the size of that image.
    QCOMPARE(lines, (QStringList{QString("DSP codes: %1 bytes send to DSP.").arg(image.value->bytes.size()),
                                 "Params sent to DSP"}));
    // waitUntil polls the decoder for up to 5000 ms: one start, parameter mode off and a last
    // frame of parameter 108.
    QVERIFY(dsp.waitUntil(
        [](const DspLineDecoder& d) {
            // The last frame is parameter mode off.
            return d.starts() == 1 && !d.paramMode() && !d.frames().empty() && d.frames().back().param == 108;
        },
        5000));
    // The bytes the DSP side received must equal the image, with no bytes outside the frames.
    QVERIFY(dsp.image() == image.value->bytes);
    QCOMPARE(dsp.strayBytes(), size_t(0));
    // The transfer closes the port when it is done.
    QVERIFY(!env.ctx().serialPort().isOpen());
    QVERIFY(!w.ComPortOpen());
    dsp.stop();
}

// Two quick clicks on Load must send the calibration only once.
void TestLoading::ad603SendsOnceForTwoClicks() {
    GuiTestEnv env(1);
    demoSettings(env);
    TfrmMain w(env.ctx());
    QVERIFY(waitFor([&] { return !env.ctx().needVersion; }));
    bool clicked = false;
    ModalDriver driver([&](QWidget* m) {
        auto* cal = qobject_cast<TfrmCalCurve*>(m);
        if (!cal)
            return;
        // The first pass clicks Load twice; later passes click Exit only once the sent text has
        // appeared in the messages.
        if (!clicked) {
            QCOMPARE(cal->windowTitle(), QString("Load AD603 calibration the Kelvox"));
            cal->RzBitBtn_Load->click();
            cal->RzBitBtn_Load->click();
            clicked = true;
        } else if (env.messages.contains(CalCurveSentText)) {
            click(cal, "RzBitBtn_Exit");
        }
    });
    w.action("MI_AD603")->trigger();
    QVERIFY(waitFor([&] { return clicked && !QApplication::activeModalWidget(); }));
    int sent = 0;
    // Exact matches of CalCurveSentText are counted; one means the second click sent nothing.
    for (const auto& m : env.messages.texts())
        sent += m == CalCurveSentText;
    QCOMPARE(sent, 1);
    const auto& stored = env.sim()->controller(0).state().eeprom["ad603"];
    // Only the first AD603Table-length bytes of the stored entry are compared with the table.
    QVERIFY(std::equal(env.ctx().params().AD603Table.begin(), env.ctx().params().AD603Table.end(),
                       stored.begin()));
    // After Exit the calibration window's global pointer is back to null.
    QVERIFY(!frmCalCurve);
}

void TestLoading::paramsOnlySendsTheChosenFile() {
    GuiTestEnv env(1);
    demoSettings(env);
    const std::string v = env.ctx().reg().VantorFolder;
    // Another parameter file beside the demo's: "AGC decay" has another green SSB value.
    {
        TParams p(v, "User2B2.KVQ");
        QVERIFY(LoadParameterFilesAndReport(p));
        // Any changed value makes Other.KVQ's image differ from the demo's, which the last checks
        // rely on.
        p.SetValues[14][SetIndex(1, 1)] = 9;
        // ParameterFileText(false) is written to the new name beside the demo's files.
        QVERIFY(writeFileAtomic(v + "/Other.KVQ", p.ParameterFileText(false)));
    }
    TfrmMain w(env.ctx());
    QVERIFY(waitFor([&] { return !env.ctx().needVersion; }));
    QString files, result;
    ModalDriver driver([&](QWidget* m) {
        if (auto* choose = qobject_cast<TfrmParamFile*>(m)) {
            // If Other.KVQ is not listed, RzBitBtn1 is still clicked and the ParamsFile compare
            // below fails.
            const auto found = choose->FileListBox_ParamFile->findItems("Other.KVQ", Qt::MatchExactly);
            if (!found.isEmpty())
                choose->FileListBox_ParamFile->setCurrentItem(found.first());
            choose->RzBitBtn1->click();
        } else if (auto* confirm = qobject_cast<TfrmLoadParams*>(m)) {
            files = confirm->RzLabel_Files->text();
            confirm->RzBitBtn_Proceed->click();
        } else if (auto* loading = qobject_cast<TfrmLoading*>(m);
                   loading && loading->RzBitBtn_Exit->isEnabled()) {
            result = loading->RzLabel_bytes2->text();
            loading->RzBitBtn_Exit->click();
        }
    });
    w.action("MI_ParamFile")->trigger();
    // The compare follows the trigger with no wait, so the choice is already made when trigger
    // returns.
    QCOMPARE(env.ctx().kvq().ParamsFile, std::string("Other.KVQ"));
    // The next load, in the same run, names and sends the chosen file.
    w.action("MI_ParamsOnly")->trigger();
    QVERIFY(waitFor([&] { return !result.isEmpty() && !QApplication::activeModalWidget(); }));
    QCOMPARE(result, QString("DSP params sent ok"));
    QVERIFY2(files.contains(QString::fromStdString("Parameters:  " + v + "/Other.KVQ")), qPrintable(files));
    QVERIFY2(files.contains(QString::fromStdString("Extra parameters:  " + v + "/Filters/xparams.kvq")),
             qPrintable(files));
    // Both images must exist and differ; the stored parameters must be those of the chosen folder,
    // not the demo's.
    auto chosen = ParamImageOfFolder(v);
    auto demo = ParamImageOfFolder(TARNIX_DEMO_DIR);
    QVERIFY(chosen && demo && *chosen != *demo);
    QVERIFY(env.sim()->controller(0).state().eeprom["dspparams"] == *chosen);
}

// QTEST_MAIN creates the application and runs every private slot in declaration order.
QTEST_MAIN(TestLoading)
#include "test_loading.moc"
