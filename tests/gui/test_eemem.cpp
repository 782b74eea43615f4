// The controller-memory windows against the simulated controller: "Load/Save &EEMEM" saving the
// controller's configuration into KelvoxEemem.ini (with a backup) and loading it back, and the
// hardware settings window reading, showing and writing the hardware block.
#include "support/GuiTestEnv.h"
#include "support/ModalDriver.h"

#include "base/ByteOrder.h"
#include "base/Files.h"
#include "base/Text.h"
#include "config/UEememIni.h"
#include "controller/EememTransfer.h"
#include "controller/Hardware.h"
#include "controller/UfrmEEMEM.h"
#include "controller/UfrmHardware.h"
#include "devtools/TourStops.h"
#include "shell/UIniData.h"
#include "shell/UfrmMain.h"
#include "shell/WindowRegistry.h"
#include "sim/SimFault.h"
#include "sim/SimFtdiDriver.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <cstring>

using namespace tarnix;

namespace {

// A main window on the demo folder with the link up.
struct Running {
    // The comma operator in the initialiser runs prepare before TfrmMain is built, so the demo
    // folder and the saved settings are already in place when the main window takes the context.
    // The constructor then waits until the context no longer needs the controller's version, and
    // keeps the outcome in up instead of failing here, so each test checks it with QVERIFY.
    explicit Running(GuiTestEnv& env) : env(env), w((prepare(env), env.ctx())) {
        w.show();
        up = waitFor([&] { return !env.ctx().needVersion; });
    }
    // The settings are loaded, given a ComPort of "none" and saved again, all before the main
    // window exists.
    static void prepare(GuiTestEnv& env) {
        env.useDemoVantorFolder();
        env.ctx().settings().LoadMainSettings();
        env.ctx().reg().ComPort = "none";
        env.ctx().settings().SaveMainSettings();
    }
    SimController& controller() const { return env.sim()->controller(0); }
    // The file's path is derived from the Vantor folder in the registry, so deleting that folder
    // later also takes this file away.
    std::string iniPath() const { return EememIniPath(env.ctx().reg().VantorFolder); }

    // The declaration order matters: env has to be bound before w, because w's initialiser calls
    // prepare(env) and env.ctx().
    GuiTestEnv& env;
    TfrmMain w;
    bool up = false;
};

// Only the newest message is compared, with both its icon and its exact text. An empty list gives
// false instead of reading past the end.
bool lastMessageIs(GuiTestEnv& env, MsgIcon icon, const std::string& text) {
    return !env.messages.shown().empty() && env.messages.shown().back().icon == icon &&
           env.messages.shown().back().text == text;
}

} // namespace

// Each slot builds its own GuiTestEnv and Running, so no file, fault or message carries over from
// one slot to the next.
class TestEemem : public QObject {
    Q_OBJECT
private slots:
    void saveThenLoadThroughTheWindow();
    void oneWindowStaysOnTopWithoutBlocking();
    void closingWithdrawsItsRequests();
    void refusedAndFailedTransfers();
    void hardwareThroughTheMenu();
    void hardwareMultiplierCases();
    void hardwareTouchPanelFollowsTheDisplay();
    void hardwareReadFailureAndSaveBeforeRead();
    void hardwareEnterWritesNothing();
    void bothWindowsOnTheTour();
};

void TestEemem::saveThenLoadThroughTheWindow() {
    GuiTestEnv env(1);
    Running r(env);
    QVERIFY(r.up);
    // The demo file is read before anything is saved, so that the backup can later be compared
    // with it byte for byte.
    const std::string demo = *readFile(r.iniPath());
    r.w.action("MI_Eemem")->trigger();
    QVERIFY(frmEEMEM);

    // Save: the simulator's configuration into the file, the demo file kept as a backup.
    frmEEMEM->RzBitBtn_Save->click();
    // The save waits for the first message, with a longer limit than the default, because the
    // transfer runs through the simulated link.
    QVERIFY(waitFor([&] { return !env.messages.shown().empty(); }, 10000));
    const Message saved = env.messages.shown().back();
    QCOMPARE(int(saved.icon), int(MsgIcon::Information));
    QVERIFY(startsWith(saved.text, std::string(EememSavedText) +
                                       "\r\nThe previous file was kept as Backups/KelvoxEemem-"));
    // Once the transfer has finished, no override cursor may be left on the application.
    QVERIFY(!QApplication::overrideCursor());
    const QStringList copies =
        QDir(QString::fromStdString(env.ctx().reg().VantorFolder) + "/Backups").entryList(QDir::Files);
    // A single save must leave exactly one file in Backups, and that file must hold the demo text
    // unchanged.
    QCOMPARE(copies.size(), 1);
    QCOMPARE(*readFile(env.ctx().reg().VantorFolder + "/Backups/" + copies[0].toStdString()), demo);
    EememIniData_type img;
    ReadEememIni(img, r.iniPath());
    // The saved ddsclock has to equal the first four bytes of the simulator's "config" block, read
    // as a little-endian 32-bit value.
    QCOMPARE(img.ddsclock, int32_t(le32(r.controller().eeprom("config").data())));
    QCOMPARE(env.ctx().eemem(), img);
    // Saving rewrites the values but keeps the comment line at the top of the demo file.
    QVERIFY(readFile(r.iniPath())->starts_with("; Demo controller settings")); // the user's comment stays

    // Load: the file as edited goes to the controller.
    {
        EememIniData_type edited = img;
        edited.ddsclock = 175000000;
        // The label is longer than its stored slot. Label 2 starts at byte 24 of "i2clabels",
        // which is 2 × 12, and keeps only 11 characters plus a NUL.
        edited.PCA9555tasks[2].Label = "Long label text";
        QVERIFY(WriteEememIni(edited, r.iniPath()));
    }
    env.messages.clear();
    // Clearing the clock means that the pauses counted below come from the load alone.
    env.clock.clear();
    frmEEMEM->RzBitBtn_Load->click();
    QVERIFY(waitFor([&] { return !env.messages.shown().empty(); }, 10000));
    QVERIFY(lastMessageIs(env, MsgIcon::Information, EememLoadedText));
    // 175000000 is 0x0A6E49C0, which in little-endian byte order is C0 49 6E 0A.
    QCOMPARE(hexBytes(r.controller().eeprom("config").data(), 4), std::string("C0 49 6E 0A"));
    QCOMPARE(hexBytes(&r.controller().eeprom("i2clabels")[24], 12),
             std::string("4C 6F 6E 67 20 6C 61 62 65 6C 20 00")); // "Long label " and the NUL
    QCOMPARE(env.ctx().eemem().ddsclock, 175000000);
    // This counts the pauses of exactly 1000 that the load asked the clock for. The load must ask
    // for twelve of them.
    int seconds = 0;
    for (int p : env.clock.pauses())
        seconds += p == 1000;
    QCOMPARE(seconds, 12);
    frmEEMEM->close();
    // frmEEMEM goes back to null once the window has closed, and later tests rely on that.
    QVERIFY(waitFor([] { return frmEEMEM == nullptr; }));
}

void TestEemem::oneWindowStaysOnTopWithoutBlocking() {
    GuiTestEnv env(1);
    Running r(env);
    QVERIFY(r.up);
    QAction* item = r.w.action("MI_Eemem");
    QVERIFY(item->isEnabled());
    item->trigger();
    TfrmEEMEM* first = frmEEMEM;
    QVERIFY(first && first->isVisible());
    // The window is not modal and is flagged to stay on top, so the main window stays usable while
    // it is open.
    QVERIFY(!first->isModal());
    QVERIFY(first->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(first->windowTitle(), QString("Load /save data to/from Kelvox internal EEPROM"));
    bool slotsText = false;
    for (QLabel* l : first->findChildren<QLabel*>())
        slotsText |= l->text().contains("Fifty nine F+M slots each specifying frequency, mode, filter width, "
                                        "IP3/NF and parameter colour.");
    QVERIFY(slotsText);
    // A second trigger reuses the open window instead of making another one, as both the global
    // pointer and the child count show.
    item->trigger();
    QCOMPARE(frmEEMEM, first);
    QCOMPARE(r.w.findChildren<TfrmEEMEM*>().size(), 1);

    // Without the Vantor folder the window does not open.
    first->close();
    QVERIFY(waitFor([] { return frmEEMEM == nullptr; }));
    // With the Vantor folder gone, the menu item shows a message and leaves frmEEMEM null.
    QDir(QString::fromStdString(env.ctx().reg().VantorFolder)).removeRecursively();
    item->trigger();
    QVERIFY(!frmEEMEM);
    QVERIFY(env.messages.contains("Cannot find your Vantor folder"));
}

void TestEemem::closingWithdrawsItsRequests() {
    GuiTestEnv env(1);
    Running r(env);
    QVERIFY(r.up);
    const std::string before = *readFile(r.iniPath());
    r.w.action("MI_Eemem")->trigger();
    // Save and Load are both clicked so that both requests are queued with the scheduler before
    // Exit is pressed.
    frmEEMEM->RzBitBtn_Save->click();
    frmEEMEM->RzBitBtn_Load->click();
    QVERIFY(env.ctx().scheduler().requested(SlotRunEememSave));
    // Exit has to withdraw both queued requests. The pause that follows gives any late work the
    // chance to show a message or write the file, and neither may happen.
    frmEEMEM->RzBitBtn_Exit->click();
    QVERIFY(!env.ctx().scheduler().requested(SlotRunEememSave));
    QVERIFY(!env.ctx().scheduler().requested(SlotRunEememLoad));
    QVERIFY(waitFor([] { return frmEEMEM == nullptr; }));
    QTest::qWait(200);
    QVERIFY(env.messages.shown().empty());
    QCOMPARE(*readFile(r.iniPath()), before);
}

void TestEemem::refusedAndFailedTransfers() {
    GuiTestEnv env(1);
    Running r(env);
    QVERIFY(r.up);
    r.w.action("MI_Eemem")->trigger();

    // A hand-edited negative value: refused before anything is sent.
    const std::string demo = *readFile(r.iniPath());
    std::string edited = demo;
    // "TouchCalTop=168" is 15 characters, so the minus sign is put in place without touching the
    // rest of the file.
    edited.replace(edited.find("TouchCalTop=168"), 15, "TouchCalTop=-168");
    QVERIFY(writeFileAtomic(r.iniPath(), edited));
    // The simulator's EEPROM is copied so that each refused load can be shown to have sent
    // nothing.
    const auto eepromBefore = r.controller().state().eeprom;
    frmEEMEM->RzBitBtn_Load->click();
    QVERIFY(waitFor([&] { return !env.messages.shown().empty(); }));
    QCOMPARE(int(env.messages.shown().back().icon), int(MsgIcon::Warning));
    QCOMPARE(env.messages.shown().back().text,
             std::string("Nothing was sent to Kelvox: TouchCalTop=-168 in section [touchpanel] of "
                         "KelvoxEemem.ini is negative."));
    QVERIFY(r.controller().state().eeprom == eepromBefore);

    // Nor is a value that does not read sent as the default in its place (a letter O for a zero), in a
    // file an editor saved with a byte order mark.
    env.messages.clear();
    // The test keeps only the part of the demo file from [rfconfig] onwards and puts a UTF-8 byte
    // order mark in front of it. The refusal must still name the right key and section through
    // that mark.
    std::string typo = "\xEF\xBB\xBF" + demo.substr(demo.find("[rfconfig]"));
    // "ddsclock=175000000" is 18 characters, and the test relies on the demo file holding that
    // exact text.
    typo.replace(typo.find("ddsclock=175000000"), 18, "ddsclock=3OOOOOOOO");
    QVERIFY(writeFileAtomic(r.iniPath(), typo));
    frmEEMEM->RzBitBtn_Load->click();
    QVERIFY(waitFor([&] { return !env.messages.shown().empty(); }));
    QVERIFY(lastMessageIs(env, MsgIcon::Warning,
                          "Nothing was sent to Kelvox: ddsclock=3OOOOOOOO in section [rfconfig] of "
                          "KelvoxEemem.ini is not a whole decimal number."));
    QVERIFY(r.controller().state().eeprom == eepromBefore);
    // The file is put back to the version with the negative value. The failed save below must
    // leave that text exactly as it is.
    QVERIFY(writeFileAtomic(r.iniPath(), edited));

    // A short reply: the file stays as it was and no backup is made.
    env.messages.clear();
    const std::string file = *readFile(r.iniPath());
    // A fault is added to the simulator here, and the test expects it to make the save's reply
    // come back short. The save must then report failure, leave the file alone and not even create
    // the Backups folder.
    env.sim()->addFault(*parseSimFault("S_STK_9:short=8"));
    frmEEMEM->RzBitBtn_Save->click();
    QVERIFY(waitFor([&] { return !env.messages.shown().empty(); }, 10000));
    QVERIFY(lastMessageIs(env, MsgIcon::Warning, EememSaveFailedText));
    QCOMPARE(*readFile(r.iniPath()), file);
    QVERIFY(!QDir(QString::fromStdString(env.ctx().reg().VantorFolder) + "/Backups").exists());

    // A write that does not go through.
    env.messages.clear();
    // The faults are cleared and the demo file is written back first, so that the only thing that
    // can go wrong with this load is the new fault.
    env.sim()->clearFaults();
    QVERIFY(writeFileAtomic(r.iniPath(), demo));
    env.sim()->addFault(*parseSimFault("L_STK_V:vanish=12"));
    frmEEMEM->RzBitBtn_Load->click();
    QVERIFY(waitFor([&] { return !env.messages.shown().empty(); }, 10000));
    QVERIFY(lastMessageIs(env, MsgIcon::Warning, EememLoadFailedText));
    frmEEMEM->close();
}

void TestEemem::hardwareThroughTheMenu() {
    GuiTestEnv env(1);
    Running r(env);
    QVERIFY(r.up);
    // This is a reference into the simulator's hardware block. The window reads it when it opens,
    // so the edits below shape what the window shows.
    Bytes& hw = r.controller().eeprom("hardware");
    hw[hw::Display] = 2;
    hw[hw::Rtc] = 0x52;
    hw[hw::Multiplier] = 8;
    // 0xF7 is the bitwise complement of 8, stored beside the multiplier. With this pair the window
    // shows the box checked.
    hw[hw::MultiplierCheck] = 0xF7;
    // Bits 1 and 2 are set and bit 0 is clear, so the PWM meter box starts unchecked.
    hw[hw::Options] = 0x06;
    // The 11 bytes are the eight-character call sign, its NUL and two bytes after it. The save
    // must leave those last two bytes as they were.
    std::memcpy(&hw[hw::Callsign], "PA3XYZAB\0\x11\x22", 11);
    // Every byte from 81 to the end of the block gets a pattern. The check at the end shows that
    // saving writes back these bytes exactly as they were read.
    for (size_t i = 81; i < hw.size(); ++i)
        hw[i] = static_cast<uint8_t>(0xA0 + i);
    const Bytes read = hw;

    bool shown = false, saved = false;
    // The callback does nothing until the hardware window has finished its read (BlockRead). It
    // first checks and edits the controls and clicks Save. On a later call, once a message is
    // shown, it presses Exit. The trigger below only returns after that.
    ModalDriver driver([&](QWidget* m) {
        auto* d = qobject_cast<TfrmHardware*>(m);
        if (!d || !d->BlockRead)
            return;
        if (!shown) {
            shown = true;
            QCOMPARE(d->windowTitle(), QString("Tarnix -  Kelvox hardware settings"));
            QCOMPARE(d->RzCombo_Display->currentText(),
                     QString("S1D13700 mono graphics panel 320x240  8080"));
            QVERIFY(!d->RzCombo_TouchPanel->isHidden());
            QCOMPARE(d->RzCombo_RTC->currentText(), QString("PCF8563 / RTC-8564"));
            QVERIFY(d->RzChkBx_multiplier->isChecked());
            QCOMPARE(d->RzSpinEdit_multiplier->value(), 8);
            QVERIFY(d->RzSpinEdit_multiplier->isEnabled());
            QVERIFY(!d->RzCheckBox_PwmMeter->isChecked());
            QVERIFY(!d->RzCheckBox_NineBPFs->isEnabled());
            QCOMPARE(d->RzEdit_Callsign->text(), QString("PA3XYZAB"));
            d->RzCombo_RTC->setCurrentText("DS3231 / DS3232");
            d->RzCheckBox_PwmMeter->setChecked(true);
            d->RzEdit_Callsign->clear();
            // Ten characters are typed, but the box keeps only eight, so the block gets
            // "G4ABCDEF".
            QTest::keyClicks(d->RzEdit_Callsign, "G4ABCDEFGH"); // the box takes 8
            d->RzBitBtn_Save->click();
        } else if (!saved && !env.messages.shown().empty()) {
            saved = true;
            d->RzBitBtn_Exit->click();
        }
    });
    r.w.action("MI_Hardware")->trigger();
    QVERIFY(saved);
    QVERIFY(!frmHardware);
    QVERIFY(lastMessageIs(env, MsgIcon::Information, HardwareWrittenText));
    // Choosing the DS3231 entry changes the RTC byte from 0x52 to 0x53.
    QCOMPARE(int(hw[hw::Rtc]), 0x53);
    // Checking the PWM meter sets bit 0 and keeps bits 1 and 2 as they were read: 0x06 becomes
    // 0x07.
    QCOMPARE(int(hw[hw::Options]), 0x07); // bits 1 and 2 as read
    // The nine bytes compared here are the eight call-sign characters and the NUL that the save
    // writes after them.
    QCOMPARE(std::string(reinterpret_cast<const char*>(&hw[8]), 9), std::string("G4ABCDEF") + '\0');
    QCOMPARE(int(hw[17]), 0x11);
    QCOMPARE(int(hw[18]), 0x22);
    QCOMPARE(int(hw[hw::Multiplier]), 8);
    for (size_t i = 81; i < hw.size(); ++i)
        QCOMPARE(hw[i], read[i]);
}

void TestEemem::hardwareMultiplierCases() {
    // Each case gives the two bytes put into the block, the state the window should show (box,
    // spin value, warning colour) and the two bytes that Save should write back.
    struct Case {
        uint8_t b4, b5;
        bool checked;
        int spin;
        const char* colour;
        uint8_t saved4, saved5;
    } cases[] = {
        {8, 0xF7, true, 8, "#FF0000", 8, 0xF7},
        {8, 0x00, false, 4, "#800000", 0, 0xFF},
        {3, 0xFC, false, 4, "#800000", 0, 0xFF},
    };
    GuiTestEnv env(1);
    Running r(env);
    QVERIFY(r.up);
    Bytes& hw = r.controller().eeprom("hardware");
    for (const auto& c : cases) {
        hw[hw::Multiplier] = c.b4;
        hw[hw::MultiplierCheck] = c.b5;
        env.messages.clear();
        // Each case gets a fresh window, so each one reads the bytes set just above.
        TfrmHardware d(env.ctx(), &r.w);
        d.show();
        QVERIFY(waitFor([&] { return d.BlockRead; }));
        QCOMPARE(d.RzChkBx_multiplier->isChecked(), c.checked);
        QCOMPARE(d.RzSpinEdit_multiplier->value(), c.spin);
        QCOMPARE(d.RzSpinEdit_multiplier->isEnabled(), c.checked);
        QVERIFY(d.RzLabel_MultWarn->styleSheet().contains(c.colour));
        d.RzBitBtn_Save->click();
        QVERIFY(waitFor([&] { return !env.messages.shown().empty(); }));
        QCOMPARE(int(hw[hw::Multiplier]), int(c.saved4));
        QCOMPARE(int(hw[hw::MultiplierCheck]), int(c.saved5));
    }
    // The box switches the spin edit and the warning's colour.
    TfrmHardware d(env.ctx(), &r.w);
    d.show();
    QVERIFY(waitFor([&] { return d.BlockRead; }));
    // The last case saved 0 and 0xFF, so the box starts unchecked and this click checks it.
    d.RzChkBx_multiplier->click();
    QVERIFY(d.RzSpinEdit_multiplier->isEnabled());
    QVERIFY(d.RzLabel_MultWarn->styleSheet().contains("#FF0000"));
    d.RzSpinEdit_multiplier->setValue(10);
    env.messages.clear();
    d.RzBitBtn_Save->click();
    QVERIFY(waitFor([&] { return !env.messages.shown().empty(); }));
    QCOMPARE(int(hw[hw::Multiplier]), 10);
    // 0xF5 is the complement of 10. The saved check byte follows the new multiplier.
    QCOMPARE(int(hw[hw::MultiplierCheck]), 0xF5);
}

void TestEemem::hardwareTouchPanelFollowsTheDisplay() {
    GuiTestEnv env(1);
    Running r(env);
    QVERIFY(r.up);
    r.controller().eeprom("hardware")[hw::Display] = 4;
    TfrmHardware d(env.ctx(), &r.w);
    d.show();
    QVERIFY(waitFor([&] { return d.BlockRead; }));
    // Only display indices 2 and 3 show the touch-panel combo and its label. Index 4, which was
    // set in the block, starts with them hidden.
    const int expected[] = {0, 0, 1, 1, 0, 0, 0};
    QVERIFY(d.RzCombo_TouchPanel->isHidden());
    for (int display = 0; display < 7; ++display) {
        d.RzCombo_Display->setCurrentIndex(display);
        QCOMPARE(!d.RzCombo_TouchPanel->isHidden(), bool(expected[display]));
        QCOMPARE(!d.RzLabel_TouchPanel->isHidden(), bool(expected[display]));
    }
}

void TestEemem::hardwareReadFailureAndSaveBeforeRead() {
    GuiTestEnv env(1);
    Running r(env);
    QVERIFY(r.up);
    const Bytes before = r.controller().eeprom("hardware");
    // A fault is added so that the window's read fails. The controls stay as designed, and a Save
    // before any good read must be refused without changing the block.
    env.sim()->addFault(*parseSimFault("CFG_R:short=1"));
    TfrmHardware d(env.ctx(), &r.w);
    d.show();
    QVERIFY(waitFor([&] { return !env.messages.shown().empty(); }));
    QVERIFY(lastMessageIs(env, MsgIcon::Warning, HardwareReadFailedText));
    QCOMPARE(d.RzCombo_Display->currentIndex(), -1); // the controls as designed
    env.messages.clear();
    d.RzCombo_Display->setCurrentIndex(1);
    d.RzBitBtn_Save->click();
    QVERIFY(waitFor([&] { return !env.messages.shown().empty(); }));
    QVERIFY(lastMessageIs(env, MsgIcon::Warning, HardwareNotReadText));
    QVERIFY(r.controller().eeprom("hardware") == before);

    // A write that fails after a good read.
    env.sim()->clearFaults();
    env.messages.clear();
    // The read is requested again straight through the context, and the window that is already
    // open picks up the result.
    env.ctx().request(SlotReadHardwareSettings);
    QVERIFY(waitFor([&] { return d.BlockRead; }));
    env.sim()->addFault(*parseSimFault("CFG_W:vanish=20"));
    d.RzBitBtn_Save->click();
    QVERIFY(waitFor([&] { return !env.messages.shown().empty(); }));
    QVERIFY(lastMessageIs(env, MsgIcon::Warning, HardwareWriteFailedText));
}

void TestEemem::hardwareEnterWritesNothing() {
    GuiTestEnv env(1);
    Running r(env);
    QVERIFY(r.up);
    const Bytes before = r.controller().eeprom("hardware");
    TfrmHardware d(env.ctx(), &r.w);
    d.show();
    QVERIFY(waitFor([&] { return d.BlockRead; }));
    // No button may be the default or auto-default, so Enter inside the dialog cannot press one.
    for (QPushButton* b : d.findChildren<QPushButton*>()) {
        QVERIFY2(!b->isDefault() && !b->autoDefault(), qPrintable(b->text()));
    }
    // A changed choice, then Enter and Return where a user edits: nothing goes to the controller.
    d.RzCombo_RTC->setCurrentIndex((d.RzCombo_RTC->currentIndex() + 1) % d.RzCombo_RTC->count());
    const QList<QWidget*> fields = {d.RzCombo_RTC, d.RzCombo_Display, d.RzSpinEdit_multiplier,
                                    d.RzEdit_Callsign, d.RzBitBtn_Exit};
    for (QWidget* f : fields) {
        f->setFocus();
        QTest::keyClick(f, Qt::Key_Return);
        QTest::keyClick(f, Qt::Key_Enter);
    }
    // A wait of 1500 must time out with no message shown, which shows that no write ran.
    QVERIFY(!waitFor([&] { return !env.messages.shown().empty(); }, 1500));
    QVERIFY(r.controller().eeprom("hardware") == before);
    QVERIFY(d.isVisible());

    // The button itself still writes when pressed on purpose (Space on the focused button).
    d.RzBitBtn_Save->setFocus();
    // Space on the focused Save button clicks it on purpose, and that click writes the changed RTC
    // choice.
    QTest::keyClick(d.RzBitBtn_Save, Qt::Key_Space);
    QVERIFY(waitFor([&] { return !env.messages.shown().empty(); }));
    QVERIFY(lastMessageIs(env, MsgIcon::Information, HardwareWrittenText));
    QVERIFY(r.controller().eeprom("hardware") != before);
}

// Every registered window's tour stops are walked, but only the two controller windows are opened.
// The hardware window is allowed to finish its read before its title is taken and it is closed
// again.
void TestEemem::bothWindowsOnTheTour() {
    GuiTestEnv env(1);
    Running r(env);
    QVERIFY(r.up);
    QStringList titles;
    for (const WindowEntry& e : env.ctx().windows().entries())
        for (const TourStop& stop : TourStopsOf(e)) {
            if (stop.windowClass != "TfrmEEMEM" && stop.windowClass != "TfrmHardware")
                continue;
            QWidget* w = stop.open(env.ctx());
            QVERIFY(w);
            w->show();
            if (auto* h = qobject_cast<TfrmHardware*>(w))
                QVERIFY(waitFor([&] { return h->BlockRead; }));
            titles << w->windowTitle();
            stop.close(w);
        }
    QCOMPARE(titles, (QStringList{"Load /save data to/from Kelvox internal EEPROM",
                                  "Tarnix -  Kelvox hardware settings"}));
    // Closing through the tour clears both global window pointers.
    QVERIFY(!frmEEMEM && !frmHardware);
}

QTEST_MAIN(TestEemem)
#include "test_eemem.moc"
