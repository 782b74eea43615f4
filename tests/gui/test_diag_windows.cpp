// The diagnostics windows against the simulated controller: the port diagnostic's boxes, writes and
// reads; the I2C window's DACs, task grid and "Accept"; the clock window's panels by chip, its
// encodings on the wire, refused dates and the clock set from the PC.
#include "support/GuiTestEnv.h"

#include "base/Text.h"
#include "config/UEememIni.h"
#include "controller/EememTransfer.h"
#include "controller/UfrmEEMEM.h"
#include "diagnostics/I2cTaskModel.h"
#include "diagnostics/UfrmI2C.h"
#include "diagnostics/UfrmPortDiagnostic.h"
#include "diagnostics/UfrmRTC.h"
#include "shell/UIniData.h"
#include "shell/UfrmMain.h"
#include "sim/SimFault.h"
#include "sim/SimFtdiDriver.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <algorithm>

#include <cstdlib>
#include <ctime>
#include <memory>

using namespace tarnix;

namespace {

// The main window over a profile with the demo Vantor folder, the link up when a controller is there.
struct Session {
    // Builds the environment with the given number of simulated controllers and points the profile
    // at the demo Vantor folder. Fault specs are added only when a controller exists, and all of
    // them before the main window is created and shown. Each spec must be one parseSimFault
    // accepts, since its result is dereferenced.
    explicit Session(int controllers = 1, const std::vector<std::string>& faults = {}) : env(controllers) {
        vantor = env.useDemoVantorFolder();
        if (controllers > 0)
            for (const std::string& f : faults)
                env.sim()->addFault(*parseSimFault(f));
        main = std::make_unique<TfrmMain>(env.ctx());
        main->show();
    }
    // The window is released and pending events are processed while env still exists; otherwise
    // members would be destroyed only after this body.
    ~Session() {
        main.reset();
        QCoreApplication::processEvents();
    }
    // Polls through waitFor until the context reports the link up; false if that never happens in
    // waitFor's time.
    bool linkUp() {
        return waitFor([this] { return env.ctx().linkUp(); });
    }
    SimController& ctrl() { return env.sim()->controller(0); }
    // A slot counts as idle when the scheduler holds no request for it; the tests use this to
    // prove that an action queued nothing.
    bool idle(int slot) { return !env.ctx().scheduler().requested(slot); }

    // env is declared first, so it is built before the window that uses its context and destroyed
    // after it.
    GuiTestEnv env;
    QString vantor;
    std::unique_ptr<TfrmMain> main;
};

// The image is value-initialised, so every byte past the list is zero: portsOf({0x80}) sets only
// bit 7 of the first port. The list must not be longer than the image, because std::copy does no
// bounds check.
PortImage portsOf(std::initializer_list<uint8_t> bytes) {
    PortImage p{};
    std::copy(bytes.begin(), bytes.end(), p.begin());
    return p;
}

// Pins holds one row of boxes per port, with null entries for bits the port lacks. Names are
// sorted so that comparisons do not depend on port order: reading 0x88 on port A gives {"A3",
// "A7"}.
QStringList checkedBoxes(const TfrmPortDiagnostic& w) {
    QStringList out;
    for (const auto& port : w.Pins)
        for (QCheckBox* b : port)
            if (b && b->isChecked())
                out << b->objectName();
    out.sort();
    return out;
}

// Changes the settings file of the Vantor folder as a user editing it would.
void editSettingsFile(const QString& path, const std::function<void(EememIniData_type&)>& change,
                      const QByteArray& appended = {}) {
    // The whole image is read, changed and written back, and only then are the raw bytes appended,
    // so a later save by the program must carry them over to keep them. An empty append leaves the
    // file as written. A failed write or open ends the helper through QVERIFY and fails the
    // running test.
    EememIniData_type img;
    ReadEememIni(img, path.toStdString());
    change(img);
    QVERIFY(WriteEememIni(img, path.toStdString()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::Append));
    f.write(appended);
}

// A file that cannot be opened reads as empty, so before and after comparisons also work for a
// missing file.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// QtTest runs these private slots in declaration order; each builds its own Session, so no
// simulator state carries over from one to the next.
class TestDiagWindows : public QObject {
    Q_OBJECT
private slots:
    void menuItemsFollowTheLinkOnlyForTheClock();
    void portBoxesWriteAndRead();
    void setAllAndClearAll();
    void clickDuringThePauseAfterAReadWaitsForIt();
    void portFailuresAreReported();
    void i2cWithoutControllerShowsTheStoredDacs();
    void i2cDacChangesGoOutAtOnceAndExitKeepsTheFile();
    void i2cGridAndAccept();
    void i2cShowsTheAddressesTheControllerHolds();
    void rtcPanelsFollowTheChip();
    void rtcRegistersOnTheWire();
    void rtcRefusesDatesAndStopsAtTheLastYear();
    void rtcSetFromThePcClockReadsBackWithinASecond();
};

void TestDiagWindows::menuItemsFollowTheLinkOnlyForTheClock() {
    // Runs with no controller and with one. Only the clock item depends on the link; the other
    // three diagnostic items stay enabled either way.
    for (int controllers : {0, 1}) {
        Session s(controllers);
        const QString left =
            controllers ? "USB: KELVOX simulator  s/n: SIM00001" : "USB: Kelvox not detected";
        // The status text appears only once detection finishes, so it is polled rather than read
        // at once.
        QVERIFY(waitFor([&] { return s.main->RzStatusPane_left->text() == left; }));
        QVERIFY(s.main->action("MI_PortDiagnostic")->isEnabled());
        QVERIFY(s.main->action("MI_I2C")->isEnabled());
        QCOMPARE(s.main->action("MI_Rtc")->isEnabled(), controllers == 1);
        QVERIFY(s.main->action("MI_TftFlash")->isEnabled());
    }
}

void TestDiagWindows::portBoxesWriteAndRead() {
    Session s;
    QVERIFY(s.linkUp());
    TfrmPortDiagnostic w(s.env.ctx(), s.main.get());
    w.show();
    QCOMPARE(w.windowTitle(), QString("Kelvox port diagnostic facility  - ATmega2560 ports"));
    // Port D offers bits 7, 1 and 0; port G bits 5 to 0.
    QVERIFY(w.findChild<QCheckBox*>("D7") && w.findChild<QCheckBox*>("D1") && !w.findChild<QCheckBox*>("D2"));
    QVERIFY(w.findChild<QCheckBox*>("G5") && !w.findChild<QCheckBox*>("G6"));

    // A click writes at once: A7 is bit 7 of the first port byte, so the image sent is 0x80
    // followed by zeros.
    w.findChild<QCheckBox*>("A7")->click();
    QVERIFY(waitFor([&] { return w.RzLabel_RW->text() == "Display to PORTx"; }));
    QCOMPARE(s.ctrl().lastCommand(), std::string("$$$DIA_W"));
    QCOMPARE(s.ctrl().state().ports, portsOf({0x80}));

    // 0x88 sets bits 7 and 3 of port A in the simulator, so the read must check A7 and A3 and
    // nothing else.
    s.ctrl().state().ports = portsOf({0x88});
    w.RzBitBtn_Read->click();
    QVERIFY(waitFor([&] { return w.RzLabel_RW->text() == "PINx to display"; }));
    QCOMPARE(checkedBoxes(w), (QStringList{"A3", "A7"}));
    // Showing what was read writes nothing.
    QTest::qWait(50);
    // After 50 ms the write slot is still unrequested and DIA_R is still the last command, so no
    // write followed the display.
    QVERIFY(s.idle(SlotWritePorts));
    QCOMPARE(s.ctrl().lastCommand(), std::string("$$$DIA_R"));
}

void TestDiagWindows::setAllAndClearAll() {
    Session s;
    QVERIFY(s.linkUp());
    TfrmPortDiagnostic w(s.env.ctx(), s.main.get());
    w.show();
    // Set checks every box but queues no write; only Send writes them.
    w.RzBitBtn_Set->click();
    QVERIFY(s.idle(SlotWritePorts));
    w.RzBitBtn_Send->click();
    QVERIFY(waitFor([&] { return s.ctrl().lastCommand() == "$$$DIA_W"; }));
    // With all boxes set, each full port gives FF, port D (bits 7, 1 and 0) gives 0x83 and port G
    // (bits 5 to 0) gives 0x3F. D is the fourth byte and G the seventh, which fits port order A to
    // L without I.
    QCOMPARE(portsHex(s.ctrl().state().ports), std::string("FFFFFF83FFFF3FFFFFFFFF"));

    // The command count taken before Clear shows that clearing sends nothing.
    const int done = s.ctrl().commandsDone();
    w.RzBitBtn_Clear->click();
    QVERIFY(checkedBoxes(w).isEmpty());
    QTest::qWait(50);
    QCOMPARE(s.ctrl().commandsDone(), done); // nothing sent
    // The next click writes the whole image. Only K2 is left, bit 2 of byte 9, giving 0x04 there
    // and zero elsewhere.
    w.findChild<QCheckBox*>("K2")->click();
    QVERIFY(waitFor([&] { return s.ctrl().commandsDone() > done; }));
    QCOMPARE(s.ctrl().state().ports, portsOf({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0}));
}

void TestDiagWindows::clickDuringThePauseAfterAReadWaitsForIt() {
    Session s;
    QVERIFY(s.linkUp());
    TfrmPortDiagnostic w(s.env.ctx(), s.main.get());
    w.show();
    s.ctrl().state().ports = portsOf({0x01, 0x01});
    QCheckBox* b0 = w.findChild<QCheckBox*>("B0");
    // requestedInPause starts true, so the check fails if the hook never ran its click. sawPause
    // makes the hook act on the first 500 ms pause only.
    bool requestedInPause = true, sawPause = false;
    // The clock's pause hook runs inside the window's handling of the read, which puts the first
    // click inside the pause.
    s.env.clock.onPause = [&](int ms) {
        if (ms != 500 || sawPause)
            return;
        sawPause = true;
        // A click handled while the pause runs asks for nothing; one queued behind it comes after it.
        b0->click();
        requestedInPause = !s.idle(SlotWritePorts);
        // A zero-time single shot queues the second click behind the running pause, so it is
        // handled after the read completes.
        QTimer::singleShot(0, b0, [b0] { b0->click(); });
    };
    w.RzBitBtn_Read->click();
    QVERIFY(waitFor([&] { return sawPause; }));
    // The hook captures locals by reference, so it is removed before any later pause could call
    // it.
    s.env.clock.onPause = nullptr;
    QVERIFY(!requestedInPause);
    QVERIFY(waitFor([&] { return s.ctrl().lastCommand() == "$$$DIA_W"; }));
    // The first click unchecked B0 unseen, the queued one checked it again and wrote A0 and B0.
    QCOMPARE(s.ctrl().state().ports, portsOf({0x01, 0x01}));
}

void TestDiagWindows::portFailuresAreReported() {
    // Each case names a simulator fault, whether Read or Send is pressed, the expected warning
    // text and the status label left afterwards.
    struct Case {
        const char* fault;
        bool read;
        const char* message;
        const char* status;
    } cases[] = {
        {"DIA_W:vanish=0", false, "Failed to send port data request", "--------"},
        {"DIA_W:vanish=9", false, "Failed to write port data", "Display to PORTx"},
        {"DIA_R:short", true, "Failed to read port data", "--------"},
    };
    for (const Case& c : cases) {
        // A fresh Session per case keeps one fault from affecting the next case.
        Session s(1, {c.fault});
        QVERIFY(s.linkUp());
        TfrmPortDiagnostic w(s.env.ctx(), s.main.get());
        w.show();
        // setChecked, unlike click(), emits no clicked signal; the button press that follows is
        // the request expected to fail.
        w.findChild<QCheckBox*>("C1")->setChecked(true);
        (c.read ? w.RzBitBtn_Read : w.RzBitBtn_Send)->click();
        // The fault string is the failure message, so a timeout names its case.
        QVERIFY2(waitFor([&] { return s.env.messages.contains(c.message); }), c.fault);
        QCOMPARE(s.env.messages.shown().back().icon, MsgIcon::Warning);
        // A failed send request leaves the label at dashes, while a failure after the request
        // leaves "Display to PORTx". In every case C1 stays the only checked box, so a failed read
        // does not change the display.
        QCOMPARE(w.RzLabel_RW->text(), QString(c.status));
        QCOMPARE(checkedBoxes(w), QStringList{"C1"});
    }
}

void TestDiagWindows::i2cWithoutControllerShowsTheStoredDacs() {
    // With no controller, the DAC values can only come from the settings file.
    Session s(0);
    editSettingsFile(s.vantor + "/KelvoxEemem.ini", [](EememIniData_type& img) {
        img.IniWelkin_MixerDAC = 1234;
        img.IniWelkin_SquarerDAC = 321;
    });
    // Also when the status poll, finding no link, clears the queue before the read comes up.
    for (const bool pollFirst : {false, true}) {
        // Each pass builds a fresh window and prepares it before it is shown.
        TfrmI2C w(s.env.ctx(), s.main.get());
        w.PrepareI2cWindow();
        if (pollFirst) {
            s.env.ctx().scheduler().USBqueuePos = 0;
            // The poll is requested before show, so in the second pass it comes ahead of the DAC
            // read.
            s.env.ctx().request(SlotPollUsbStatus);
        }
        w.show();
        // Both slots must drain before the boxes are checked; the pass name identifies a timeout.
        QVERIFY2(waitFor([&] { return s.idle(SlotReadDacValues) && s.idle(SlotPollUsbStatus); }),
                 pollFirst ? "poll first" : "read alone");
        QCOMPARE(w.RzSpinEdit_MixerDAC->value(), 1234);
        QCOMPARE(w.RzSpinEdit_SquarerDAC->value(), 321);
        // Accepting (an address changed, say) stores the boxes: the trims in the file stay as they were.
        w.RzBitBtn_Accept->click();
        // The file is read back after each pass, so the second pass also starts from what the
        // first Accept stored.
        EememIniData_type back;
        ReadEememIni(back, (s.vantor + "/KelvoxEemem.ini").toStdString());
        QCOMPARE(back.IniWelkin_MixerDAC, 1234);
        QCOMPARE(back.IniWelkin_SquarerDAC, 321);
    }
    // Neither pass may show a message box, even though no controller is present.
    QVERIFY(s.env.messages.shown().empty());
}

void TestDiagWindows::i2cDacChangesGoOutAtOnceAndExitKeepsTheFile() {
    Session s;
    QVERIFY(s.linkUp());
    const QString path = s.vantor + "/KelvoxEemem.ini";
    // The file's exact bytes are kept to prove that Exit writes nothing, whatever was sent in the
    // meantime.
    const QByteArray before = fileBytes(path);
    // The window must show the controller's values, 1000 and 2000, not the values in the demo
    // file.
    s.ctrl().state().mixerDac = 1000;
    s.ctrl().state().squarerDac = 2000;
    {
        TfrmI2C w(s.env.ctx(), s.main.get());
        w.PrepareI2cWindow();
        w.show();
        QVERIFY(waitFor([&] {
            return w.RzSpinEdit_MixerDAC->value() == 1000 && w.RzSpinEdit_SquarerDAC->value() == 2000;
        }));
        // Waits for the send slot to drain, so the later checks do not race with a pending send.
        QVERIFY(waitFor([&] { return s.idle(SlotSendDacValue); }));
        // The demo's settings have both front-end switches off: their controls are disabled.
        QVERIFY(!w.RzSpinEdit_MixerDAC->isEnabled() && !w.RzRB_10x->isEnabled());
        QVERIFY(!w.RzCombo_RooferAddress->isEnabled());
        // Enabling the mixer enables its DAC box and the squarer address, while the roofer address
        // stays disabled.
        w.RzCheckBox_MixerEnable->click();
        QVERIFY(w.RzSpinEdit_MixerDAC->isEnabled() && w.RzCombo_SquarerAddress->isEnabled());
        QVERIFY(!w.RzCombo_RooferAddress->isEnabled());
        w.RzRB_50x->click();
        QCOMPARE(w.RzSpinEdit_MixerDAC->singleStep(), 50);
        // 4095 is 0x0FFF, the largest 12-bit value. It reaches the simulator through the mixer
        // command without any Accept.
        w.RzSpinEdit_MixerDAC->setValue(4095);
        QVERIFY(waitFor([&] { return s.ctrl().state().mixerDac == 0x0FFF; }));
        QCOMPARE(s.ctrl().lastCommand(), std::string("$$$L_I2C_M"));
        w.RzSpinEdit_SquarerDAC->setValue(7);
        QVERIFY(waitFor([&] { return s.ctrl().state().squarerDac == 7; }));
        // The block then closes, so the window is destroyed before the file is compared.
        w.RzBitBtn_Exit->click();
    }
    // The file is byte for byte as before and the controller keeps 4095: Exit undoes nothing on
    // either side.
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(s.ctrl().state().mixerDac, uint16_t(4095));
}

void TestDiagWindows::i2cGridAndAccept() {
    Session s;
    QVERIFY(s.linkUp());
    const QString path = s.vantor + "/KelvoxEemem.ini";
    // Sets task rows 1 and 2 and appends a comment line that Accept must keep.
    editSettingsFile(
        path,
        [](EememIniData_type& img) {
            img.PCA9555tasks[1].Operation = 4; // load_dataword
            img.PCA9555tasks[1].Group = 3;
            img.PCA9555tasks[2].Operation = 1; // set_bits
            img.PCA9555tasks[2].Group = 0;
        },
        "; my own note\n");
    TfrmI2C w(s.env.ctx(), s.main.get());
    w.PrepareI2cWindow();
    w.show();
    // Tasks is the model behind the task grid, with one row per task and eight rows.
    I2cTaskModel* m = w.Tasks;
    QCOMPARE(m->rowCount(), 8);
    auto cell = [&](int row, int col) { return m->index(row, col); };
    const QColor silver(0xC0, 0xC0, 0xC0);
    // Operation 4 shows with a trailing space, and row 1's group 3 shows as "X" in silver.
    QCOMPARE(cell(1, TaskColOperation).data().toString(), QString("Load data word "));
    QCOMPARE(cell(1, TaskColGroup).data().toString(), QString("X"));
    QCOMPARE(cell(1, TaskColGroup).data(Qt::ForegroundRole).value<QColor>(), silver);
    QCOMPARE(cell(2, TaskColGroup).data().toString(), QString("0"));
    QCOMPARE(cell(2, TaskColGroup).data(Qt::ForegroundRole).value<QColor>(), silver);

    // 7 is accepted and shown as 4, and the cell loses its silver foreground.
    QVERIFY(m->setData(cell(2, TaskColGroup), 7));
    QCOMPARE(cell(2, TaskColGroup).data().toString(), QString("4"));
    QVERIFY(!cell(2, TaskColGroup).data(Qt::ForegroundRole).isValid());
    // Checking every bit column of row 0, from bit 15 on, makes its data word 0xFFFF, written to
    // the file as 65535.
    for (int c = TaskColBit15; c < TaskColumnCount; ++c)
        QVERIFY(m->setData(cell(0, c), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(m->setData(cell(0, TaskColLabel), "Antenna A"));
    // The three-bit address " 1 0 1" is binary 101, stored as 5.
    QVERIFY(m->setData(cell(0, TaskColAddress), " 1 0 1"));

    // Unchecked, the grid is disabled and drawn silver.
    w.RzCheckBox_EnablePCA9555->setChecked(false);
    // Called here so the unchecked state reaches the grid before the checks below.
    w.UpdateI2cControls();
    QVERIFY(!w.dxDBGrid_Tasks->isEnabled());
    QCOMPARE(cell(0, TaskColLabel).data(Qt::ForegroundRole).value<QColor>(), silver);
    QCOMPARE(m->headerData(TaskColLabel, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), silver);
    // The box is checked again before Accept, so the file must show EnablePCA9555=1.
    w.RzCheckBox_EnablePCA9555->setChecked(true);
    w.RzCombo_BpfType->setCurrentIndex(2);

    w.RzBitBtn_Accept->click();
    QVERIFY(!w.isVisible());
    // Row 0 is Task1 in the file's keys, and row 2, whose group became 4 above, is Task3.
    const IniPCAtask_type& t1 = s.env.ctx().eemem().PCA9555tasks[0];
    QCOMPARE(t1.Dataword, uint16_t(0xFFFF));
    QCOMPARE(t1.Label, std::string("Antenna A"));
    QCOMPARE(t1.Address, uint8_t(5));
    const QByteArray file = fileBytes(path);
    // The appended note survives the rewrite.
    QVERIFY(file.contains("; my own note"));
    QVERIFY(file.contains("PCA9555_Task1_Dataword=65535"));
    QVERIFY(file.contains("PCA9555_Task3_Group=4"));
    QVERIFY(file.contains("PCA9555BpfType=2"));
    QVERIFY(file.contains("EnablePCA9555=1"));
}

// After "Save from EEMEM" of a controller that keeps whole I2C addresses (32 to 39 for its tasks, 96
// and 97 for the DACs) the window shows each as held, not as 0 0 0 or a blank box, and "Accept" keeps
// them; the simulator's own tasks are pin settings and show on their lines.
void TestDiagWindows::i2cShowsTheAddressesTheControllerHolds() {
    Session s;
    QVERIFY(s.linkUp());
    const std::string ini = EememIniPath(s.vantor.toStdString());
    // "Save from EEMEM", as the user does it.
    auto saveFromEemem = [&] {
        // Clearing first means the wait sees only this save's message.
        s.env.messages.clear();
        s.main->action("MI_Eemem")->trigger();
        QVERIFY(frmEEMEM);
        frmEEMEM->RzBitBtn_Save->click();
        QVERIFY(waitFor([&] { return !s.env.messages.shown().empty(); }, 10000));
        QVERIFY(startsWith(s.env.messages.shown().back().text, EememSavedText));
        frmEEMEM->close();
        QVERIFY(waitFor([] { return frmEEMEM == nullptr; }));
    };
    {
        // The simulator as it starts: plausible tasks on the pin lines.
        saveFromEemem();
        // From the simulator's own data, row 1 shows "Ant 1" on pin line " 0 0 1", the BPF address
        // shows three bits and the mixer address shows two.
        TfrmI2C w(s.env.ctx(), s.main.get());
        w.PrepareI2cWindow();
        QCOMPARE(w.Tasks->index(1, TaskColLabel).data().toString(), QString("Ant 1"));
        QCOMPARE(w.Tasks->index(1, TaskColAddress).data().toString(), QString(" 0 0 1"));
        QCOMPARE(w.RzCombo_BpfAddress->currentText(), QString(" 0 1 0"));
        QCOMPARE(w.RzCombo_MixerAddress->currentText(), QString(" 1 0"));
    }
    // Bytes 16 to 23 of the task area hold the eight task addresses, set here to 32 to 39.
    for (size_t n = 0; n < 8; ++n)
        s.ctrl().eeprom("i2ctasks")[16 + n] = static_cast<uint8_t>(32 + n);
    // Option bytes 1 to 4 carry the BPF, roofer, squarer and mixer addresses, as the checks after
    // Accept confirm.
    Bytes& opt = s.ctrl().eeprom("i2coptions");
    opt[1] = 32;
    opt[2] = 33;
    opt[3] = 96;
    opt[4] = 97;
    saveFromEemem();

    TfrmI2C w(s.env.ctx(), s.main.get());
    w.PrepareI2cWindow();
    w.show();
    // heldAddressText gives the expected text, with row n showing 32 + n.
    for (int row = 0; row < 8; ++row)
        QCOMPARE(w.Tasks->index(row, TaskColAddress).data().toString(),
                 QString::fromStdString(heldAddressText(32 + row)));
    QCOMPARE(w.RzCombo_BpfAddress->currentText(), QString("held: 32 (0x20)"));
    QCOMPARE(w.RzCombo_RooferAddress->currentText(), QString("held: 33 (0x21)"));
    QCOMPARE(w.RzCombo_SquarerAddress->currentText(), QString("held: 96 (0x60)"));
    QCOMPARE(w.RzCombo_MixerAddress->currentText(), QString("held: 97 (0x61)"));
    // One task moved to a pin line; everything else accepted as held.
    QVERIFY(w.Tasks->setData(w.Tasks->index(2, TaskColAddress), " 1 1 0"));
    w.RzBitBtn_Accept->click();
    QVERIFY(!w.isVisible());
    EememIniData_type back;
    ReadEememIni(back, ini);
    for (int n = 0; n < 8; ++n)
        QCOMPARE(int(back.PCA9555tasks[static_cast<size_t>(n)].Address), n == 2 ? 6 : 32 + n);
    QCOMPARE(back.PCA9555BpfAddress, 32);
    QCOMPARE(back.IniWelkin_RooferAddress, 33);
    QCOMPARE(back.IniWelkin_SquarerAddress, 96);
    QCOMPARE(back.IniWelkin_MixerAddress, 97);
}

void TestDiagWindows::rtcPanelsFollowTheChip() {
    // byte80 goes to byte 80 of the hardware area. label is the expected chip text, and clock says
    // whether the clock panel and the PC button are enabled.
    struct Case {
        uint8_t byte80;
        const char* fault;
        const char* label;
        bool clock;
        const char* visible; // the chip panels shown
    } cases[] = {
        {0x00, nullptr, "RTC: No RTC selected", false, ""},
        {0x01, nullptr, "RTC: ISL1220", true, "RzPanel_ATR RzPanel_Fout_ISL1220"},
        {0x52, nullptr, "RTC: PCF8563 / RTC-8564", true, "RzPanel_Fout_PCF8563"},
        {0x03, nullptr, "RTC: DS3231 / DS3232", true, "RzPanel_Aging RzPanel_Fout_DS3231"},
        {0x03, "CFG_R:short", "RtcKind", false, ""},
    };
    for (const Case& c : cases) {
        // Only the last case passes a fault: a short CFG_R reply leaves the kind unread and the
        // label at "RtcKind".
        Session s(1, c.fault ? std::vector<std::string>{c.fault} : std::vector<std::string>{});
        QVERIFY(s.linkUp());
        // The chip and offset bytes are set before the window exists, so its first reads see them.
        s.ctrl().eeprom("hardware")[80] = c.byte80;
        // 0xF5 is -11 as a signed byte; the window shows it as -5.5.
        s.ctrl().eeprom("i2coptions")[23] = 0xF5;
        TfrmRTC w(s.env.ctx(), s.main.get());
        w.Prepare();
        w.show();
        // First the kind read must finish, then every slot numbered from SlotSendDateTime to
        // SlotReadRtcKind, so the reads that follow the kind are done too.
        QVERIFY(waitFor([&] { return s.idle(SlotReadRtcKind); }));
        QVERIFY(waitFor([&] {
            for (int slot = SlotSendDateTime; slot <= SlotReadRtcKind; ++slot)
                if (!s.idle(slot))
                    return false;
            return true;
        }));
        QCOMPARE(w.RzLabel_RtcKind->text(), QString(c.label));
        QCOMPARE(w.RzPanel_RTC->isEnabled(), c.clock);
        QCOMPARE(w.RzBitBtn_PCUTC->isEnabled(), c.clock);
        // Lists the visible chip panels in a fixed order to match the expected space-joined names.
        QStringList shown;
        for (QGroupBox* g : {w.RzPanel_ATR, w.RzPanel_Aging, w.RzPanel_Fout_ISL1220, w.RzPanel_Fout_PCF8563,
                             w.RzPanel_Fout_DS3231})
            if (g->isVisible())
                shown << g->objectName();
        QCOMPARE(shown.join(' '), QString(c.visible));
        // The offset is read whatever the chip, unless the kind could not be read.
        QCOMPARE(w.RzSpinEdit_Offset->value(), c.fault ? 0.0 : -5.5);
        if (c.byte80 == 0x01)
            QCOMPARE(w.RzComboBox_Fout_ISL1220->count(), 17);
        if (c.byte80 == 0x03 && !c.fault) {
            QCOMPARE(w.RzComboBox_Fout_DS3231->currentText(), QString("1 Hz"));
            // For the DS3231 the fields are filled from the simulated clock, whose year is at
            // least 2024.
            QVERIFY(w.RzNumericEdit_Year->value() >= 2024);
        }
        // No case shows a message box, including the one with a failed kind read.
        QVERIFY(s.env.messages.shown().empty());
    }
}

void TestDiagWindows::rtcRegistersOnTheWire() {
    struct Case {
        // rtcByte picks the byte of the rtc area checked after Send; its 0xFF value means byte 23
        // of the option area instead. sent is the byte expected there.
        uint8_t byte80;
        const char* spin;
        double value;
        size_t rtcByte; // 0xFF: the offset
        uint8_t sent;
    } cases[] = {
        {0x01, "RzSpinEdit_ATR", 4.5, 1, 0x20},     {0x01, "RzSpinEdit_ATR", 12.25, 1, 0x3F},
        {0x01, "RzSpinEdit_ATR", 12.5, 1, 0x00},    {0x01, "RzSpinEdit_ATR", 20.25, 1, 0x1F},
        {0x03, "RzSpinEdit_Aging", -12.8, 2, 0x80}, {0x03, "RzSpinEdit_Offset", -5.5, 0xFF, 0xF5},
    };
    // One session serves all cases; each pass builds a new window for the chip set just before it.
    Session s;
    QVERIFY(s.linkUp());
    for (const Case& c : cases) {
        const QString what = QString("%1 %2").arg(c.spin).arg(c.value);
        s.ctrl().eeprom("hardware")[80] = c.byte80;
        TfrmRTC w(s.env.ctx(), s.main.get());
        w.Prepare();
        w.show();
        // The window is used only after the kind label has changed and the offset read is done, so
        // its reads cannot overwrite the value set next.
        QVERIFY(waitFor([&] { return w.RzLabel_RtcKind->text() != "RtcKind" && s.idle(SlotReadUtcOffset); }));
        auto* spin = w.findChild<QDoubleSpinBox*>(c.spin);
        spin->setValue(c.value);
        // Byte 1 selects the ATR button and 0xFF the offset button; anything else uses the aging
        // button.
        QPushButton* send = c.rtcByte == 1      ? w.RzBitBtn_Send_ATR
                            : c.rtcByte == 0xFF ? w.RzBitBtn_SendOffs
                                                : w.RzBitBtn_Aging;
        send->click();
        auto stored = [&] {
            return c.rtcByte == 0xFF ? s.ctrl().eeprom("i2coptions")[23] : s.ctrl().eeprom("rtc")[c.rtcByte];
        };
        // The ATR cases fit a six-bit two's-complement count of quarter steps from 12.5: 20.25 is
        // 31 (0x1F), 12.25 is -1 (0x3F) and 4.5 is -32 (0x20). Aging -12.8 is -128 tenths (0x80),
        // and offset -5.5 is -11 halves (0xF5).
        QVERIFY2(waitFor([&] { return stored() == c.sent; }), qPrintable(what));
        // The read-back of the same tick shows the value again.
        spin->setValue(spin->maximum());
        const int readSlot = c.rtcByte == 1      ? SlotReadAtr
                             : c.rtcByte == 0xFF ? SlotReadUtcOffset
                                                 : SlotReadAging;
        // The read is requested directly on the scheduler, with no button involved.
        s.env.ctx().request(readSlot);
        QVERIFY2(waitFor([&] { return spin->value() == c.value; }), qPrintable(what));
    }
    // The chosen output frequency line goes out as its index; without a line Send is disabled.
    s.ctrl().eeprom("hardware")[80] = 0x02;
    // With chip byte 0x02 the PCF8563 frequency box is used; its first line is selected once the
    // reads settle.
    TfrmRTC w(s.env.ctx(), s.main.get());
    w.Prepare();
    w.show();
    QVERIFY(
        waitFor([&] { return w.RzComboBox_Fout_PCF8563->currentIndex() == 0 && s.idle(SlotReadUtcOffset); }));
    // Index -1 means no line is selected, which disables Send.
    w.RzComboBox_Fout_PCF8563->setCurrentIndex(-1);
    QVERIFY(!w.RzBitBtn_Send_Fout_PCF8563->isEnabled());
    w.RzComboBox_Fout_PCF8563->setCurrentIndex(4);
    w.RzBitBtn_Send_Fout_PCF8563->click();
    QVERIFY(waitFor([&] { return s.ctrl().eeprom("rtc")[0] == 4; }));
    // A short read-back is reported in the window's words.
    s.env.sim()->addFault(*parseSimFault("RTC_Y:short"));
    // The fault is added to the running simulator, so this second Send fails on its read-back and
    // is reported as an error, not a warning.
    w.RzBitBtn_Send_Fout_PCF8563->click();
    QVERIFY(waitFor([&] { return s.env.messages.contains("USB read Fout for RTC failed"); }));
    QCOMPARE(s.env.messages.shown().back().icon, MsgIcon::Error);
}

void TestDiagWindows::rtcRefusesDatesAndStopsAtTheLastYear() {
    Session s;
    QVERIFY(s.linkUp());
    TfrmRTC w(s.env.ctx(), s.main.get());
    w.Prepare();
    w.show();
    // Waits until the clock panel is enabled and the offset read is done.
    QVERIFY(waitFor([&] { return w.RzPanel_RTC->isEnabled() && s.idle(SlotReadUtcOffset); }));
    struct Case {
        RtcDateTime t;
        const char* message;
    } cases[] = {{{2100, 1, 1, 0, 0, 0}, "Year must be between 2000 and 2099"},
                 {{2025, 2, 30, 0, 0, 0}, "Invalid date"}};
    // Each refused date gives exactly one error and leaves the send slot unrequested.
    for (const Case& c : cases) {
        s.env.messages.clear();
        w.ShowFields(c.t);
        w.RzBitBtn_SendDateTime->click();
        QCOMPARE(s.env.messages.texts(), std::vector<std::string>{c.message});
        QCOMPARE(s.env.messages.shown().back().icon, MsgIcon::Error);
        QVERIFY(s.idle(SlotSendDateTime));
    }
    // Fields the window puts right as they are entered.
    w.RzNumericEdit_Second->setValue(75);
    w.RzNumericEdit_Month->setValue(13);
    w.RzNumericEdit_Day->setValue(0);
    // The second, month and day entered out of range end at 0, 1 and 1. The year 2025 stays from
    // the last date shown.
    QCOMPARE(w.Fields(), (RtcDateTime{2025, 1, 1, 0, 0, 0}));

    // In 2099 a day step from December 31 changes nothing, because no later year is allowed.
    w.ShowFields({2099, 12, 31, 23, 0, 0});
    w.RzSpinButtons_Day->Up->click();
    QCOMPARE(w.Fields(), (RtcDateTime{2099, 12, 31, 23, 0, 0}));
    w.ShowFields({2024, 1, 31, 23, 0, 0});
    // From January 31 of a leap year, a month step gives February 29, the day cut to the month's
    // length.
    w.RzSpinButtons_Month->Up->click();
    QCOMPARE(w.Fields(), (RtcDateTime{2024, 2, 29, 23, 0, 0}));
    // An hour step from 23:00 carries into the next day and month, giving March 1.
    w.RzSpinButtons_Hour->Up->click();
    QCOMPARE(w.Fields(), (RtcDateTime{2024, 3, 1, 0, 0, 0}));
}

void TestDiagWindows::rtcSetFromThePcClockReadsBackWithinASecond() {
    Session s;
    QVERIFY(s.linkUp());
    // Byte 0x03 selects the DS3231, whose clock panel and PC button are enabled.
    s.ctrl().eeprom("hardware")[80] = 0x03;
    TfrmRTC w(s.env.ctx(), s.main.get());
    w.Prepare();
    w.show();
    QVERIFY(waitFor([&] { return w.RzBitBtn_PCUTC->isEnabled() && s.idle(SlotReadUtcOffset); }));
    // The simulated clock starts far from the PC's. After a send the fields show the clock read back
    // in the same tick, without another request: here what was typed, as the clock now holds it.
    w.ShowFields({2011, 1, 1, 0, 0, 0});
    // After the send, the last command is the clock read, so the fields hold the read-back: here
    // 2011.
    w.RzBitBtn_SendDateTime->click();
    QVERIFY(waitFor([&] { return s.idle(SlotSendDateTime); }));
    QCOMPARE(s.ctrl().lastCommand(), std::string("$$$RTC_R"));
    QCOMPARE(w.Fields().year, 2011);
    w.ShowFields({2040, 2, 3, 4, 5, 6}); // typed over, not sent: the next read-back replaces it

    // The PC button sends the PC time, so the year shown afterwards is neither the typed 2040 nor
    // the earlier 2011.
    w.RzBitBtn_PCUTC->click();
    QVERIFY(waitFor([&] { return s.idle(SlotSendDateTime); }));
    QCOMPARE(s.ctrl().lastCommand(), std::string("$$$RTC_R"));
    QVERIFY(w.Fields().year != 2040 && w.Fields().year != 2011);
    // pcClockAsUtc turns the current time into fields to compare with the read-back.
    const RtcDateTime pc = pcClockAsUtc(std::time(nullptr));
    const RtcDateTime clock = w.Fields();
    // timegm reads the fields as UTC, so both times become seconds with no time-zone shift; it is
    // not part of standard C or C++.
    auto secs = [](const RtcDateTime& t) {
        std::tm tm{};
        tm.tm_year = t.year - 1900;
        tm.tm_mon = t.month - 1;
        tm.tm_mday = t.day;
        tm.tm_hour = t.hour;
        tm.tm_min = t.minute;
        tm.tm_sec = t.second;
        return static_cast<long long>(timegm(&tm));
    };
    // One second of slack covers a tick passing between the send and the read; the message prints
    // the clock's time.
    QVERIFY2(std::llabs(secs(pc) - secs(clock)) <= 1,
             qPrintable(QString("%1:%2:%3").arg(clock.hour).arg(clock.minute).arg(clock.second)));
}

// QTEST_MAIN creates the application object and runs every slot. The moc include is needed because
// the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestDiagWindows)
#include "test_diag_windows.moc"
