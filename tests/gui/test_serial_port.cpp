// The serial port to the DSP against the simulated DSP on a pseudo-terminal: the line is drained
// before every pause of a load and of a DSP window change, an open port is not opened again, the read
// buffer stays bounded while nobody reads, and a route "S" change opens a closed port again or shows
// that it was not sent.
#include "support/DspWindowParts.h"
#include "support/GuiTestEnv.h"
#include "support/ModalDriver.h"

#include "dsp/LoaderRun.h"
#include "dsp/SerialPlan.h"
#include "dsp/UfrmDSP.h"
#include "shell/UIniData.h"
#include "shell/UfrmComSel.h"
#include "shell/UfrmMain.h"
#include "sim/PtyDsp.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include <algorithm>
#include <string>

using namespace tarnix;

namespace {

// Settings naming the pty as the serial port, with the route and the demo Vantor folder.
void serialSettings(GuiTestEnv& env, const std::string& device, int route = 0) {
    env.useDemoVantorFolder();
    env.ctx().settings().LoadMainSettings();
    env.ctx().reg().ComPort = device;
    env.ctx().reg().DspTelemetry = route;
    env.ctx().settings().SaveMainSettings();
}

// The simulated controller and a simulated DSP on a pseudo-terminal named as the serial port, route
// "S", and the main window shown; up() waits until the link and the port are there.
struct RouteS {
    RouteS() : env(1) {
        if (dsp.ok())
            dsp.start();
        serialSettings(env, dsp.devicePath(), 1);
        main = std::make_unique<TfrmMain>(env.ctx());
        main->show();
    }
    bool up() {
        return waitFor([this] { return env.ctx().linkUp() && main->ComPortOpen(); });
    }
    PtyDsp dsp;
    GuiTestEnv env;
    std::unique_ptr<TfrmMain> main;
};

// The adapter with every call and every pause written down, in order: o(pen), w(rite), d(rain),
// c(lose), p(ause).
class RecordingSink : public SerialSink {
public:
    explicit RecordingSink(VantorSerialPort& port) : port_(port) {
        pacer().onPause = [this](int) { events += 'p'; };
    }
    ~RecordingSink() override { pacer().onPause = nullptr; }

    bool open() override {
        events += 'o';
        return port_.open();
    }
    bool write(uint8_t byte) override {
        events += 'w';
        return port_.write(byte);
    }
    bool drain() override {
        events += 'd';
        const bool ok = port_.drain();
        // Nothing may wait in the adapter's own buffer once the line is drained.
        if (port_.device()->bytesToWrite() != 0)
            ++undrained;
        return ok;
    }
    void close() override {
        events += 'c';
        port_.close();
    }

    std::string events;
    int undrained = 0;

private:
    VantorSerialPort& port_;
};

// Every pause and the close come straight after a drain, with no byte written between them.
bool drainedBeforeEachPauseAndClose(const std::string& events) {
    for (size_t i = 0; i < events.size(); ++i)
        if ((events[i] == 'p' || events[i] == 'c') && (i == 0 || events[i - 1] != 'd'))
            return false;
    return true;
}

// Opens the value editor of a row in the DSP window.
QDoubleSpinBox* editRow(TfrmDSP* w, int row) {
    const int grid = dspGridOfRow(row);
    QTableView* view = dspGrid(w, static_cast<size_t>(grid));
    view->setCurrentIndex(view->model()->index(row - dspFirstRowOfGrid(grid), DspColValue));
    if (!w->OpenValueEditor())
        view->edit(view->currentIndex());
    return w->OpenValueEditor();
}

constexpr int AgcDecayRow = 4; // parameter 14: multiplier .05 in the demo file

} // namespace

class TestSerialPort : public QObject {
    Q_OBJECT
private slots:
    void loadPlansDrainBeforeEveryPause();
    void dspWindowDrainsEachFrameBeforeItsPause();
    void anOpenPortIsNotOpenedAgain();
    void readBufferStaysBoundedWhileNobodyReads();
    void routeSChangeReopensAClosedPortOrShowsItWasNotSent();
};

void TestSerialPort::loadPlansDrainBeforeEveryPause() {
    PtyDsp dsp;
    QVERIFY2(dsp.ok(), dsp.error().c_str());
    dsp.start();
    GuiTestEnv env(0);
    serialSettings(env, dsp.devicePath());
    QVERIFY(env.ctx().openComPort());
    auto image =
        buildLoadImage(loadPaths(env.ctx().reg().VantorFolder, "VANTOR2b1x.kvq"), LoadTarget::Serial);
    QVERIFY(image.ok());

    // The code transfer: every "$" of the image has its own pause, so drains run all through it.
    SerialPlan code = serialCodePlan(image.value->bytes);
    RecordingSink sink(env.ctx().serialPort());
    QVERIFY2(playSerialPlan(code, sink), qPrintable(env.ctx().serialPort().error()));
    QVERIFY(drainedBeforeEachPauseAndClose(sink.events));
    QCOMPARE(std::count(sink.events.begin(), sink.events.end(), 'p'),
             std::count_if(code.begin(), code.end(),
                           [](const SerialStep& s) { return s.kind == SerialStep::Kind::Pause; }));
    QCOMPARE(sink.undrained, 0);
    QVERIFY(!env.ctx().serialPort().isOpen());
    QVERIFY(dsp.waitUntil([](const DspLineDecoder& d) { return d.starts() == 1; }, 5000));
    QVERIFY(dsp.image() == image.value->bytes);

    // The parameter send opens the port again and drains before each of its 2 ms pauses.
    dsp.clear();
    std::array<uint8_t, 100> green{};
    green.fill(10);
    SerialPlan params = directParamPlan(green);
    sink.events.clear();
    QVERIFY(playSerialPlan(params, sink));
    QCOMPARE(sink.events.front(), 'o');
    QVERIFY(drainedBeforeEachPauseAndClose(sink.events));
    QCOMPARE(sink.undrained, 0);
    QVERIFY(dsp.waitForBytes(planBytes(params).size(), 5000));
    QCOMPARE(dsp.received(), planBytes(params));
    QCOMPARE(dsp.strayBytes(), size_t(0));
    dsp.stop();
}

void TestSerialPort::dspWindowDrainsEachFrameBeforeItsPause() {
    RouteS s;
    QVERIFY2(s.dsp.ok(), s.dsp.error().c_str());
    QVERIFY(s.up());
    PtyDsp& dsp = s.dsp;
    TfrmMain& main = *s.main;
    main.RzBitBtn_DSP->click();
    TfrmDSP* w = frmDSP;
    QVERIFY(w);

    std::string events;
    auto drain = w->Control.serialDrain;
    auto write = w->Control.serialWriter;
    w->Control.serialWriter = [&](uint8_t b) {
        events += 'w';
        return write(b);
    };
    w->Control.serialDrain = [&] {
        events += 'd';
        return drain();
    };
    pacer().onPause = [&](int ms) { events += ms == DspSerialPauseMs ? 'p' : '?'; };
    QDoubleSpinBox* e = editRow(w, AgcDecayRow);
    QVERIFY(e);
    e->setValue(0.35);
    part<QCheckBox>(w, "RzChBx_NoiseBlank")->click();
    pacer().onPause = nullptr;
    QCOMPARE(events, std::string("wwwwwdpwwwwwdp"));
    QVERIFY(dsp.waitForBytes(10, 3000));
    QCOMPARE(dsp.received(), (std::vector<uint8_t>{0x7E, 14, 7, 0x7E, 0x7E, 0x7E, 3, 1, 0x7E, 0x7E}));
    w->CloseNow();
    dsp.stop();
}

void TestSerialPort::anOpenPortIsNotOpenedAgain() {
    RouteS s;
    QVERIFY2(s.dsp.ok(), s.dsp.error().c_str());
    QVERIFY(s.up());
    PtyDsp& dsp = s.dsp;
    GuiTestEnv& env = s.env;
    TfrmMain& main = *s.main;
    VantorSerialPort& port = env.ctx().serialPort();
    QSignalSpy openings(&port, &VantorSerialPort::openChanged);

    // Bytes the DSP sent and nobody has read yet: opening the port again would throw them away.
    dsp.sendRaw({1, 2, 3});
    QVERIFY(waitFor([&] { return port.device()->bytesAvailable() == 3; }));

    // "Reject" in the COM port dialog applies the unchanged setting again.
    bool rejected = false;
    {
        ModalDriver driver([&](QWidget* m) {
            if (auto* d = qobject_cast<TfrmComSel*>(m)) {
                d->findChild<QPushButton*>("RzBitBtn_Reject")->click();
                rejected = true;
            }
        });
        main.action("MI_COMport")->trigger();
    }
    QVERIFY(rejected);
    QVERIFY(port.isOpen());
    QCOMPARE(openings.count(), 0);
    QCOMPARE(port.device()->bytesAvailable(), qint64(3));

    // So does a DSP window on route "S".
    main.RzBitBtn_DSP->click();
    QVERIFY(frmDSP);
    QCOMPARE(openings.count(), 0);
    QVERIFY(port.isOpen());
    frmDSP->CloseNow();
    dsp.stop();
}

void TestSerialPort::readBufferStaysBoundedWhileNobodyReads() {
    PtyDsp dsp;
    QVERIFY2(dsp.ok(), dsp.error().c_str());
    dsp.start();
    GuiTestEnv env(0);
    serialSettings(env, dsp.devicePath());
    QVERIFY(env.ctx().openComPort());
    QSerialPort* port = env.ctx().serialPort().device();

    // A DSP streaming far faster than a real one, for a while, and nobody reading.
    dsp.streamTelemetry(1);
    const size_t wanted = 4 * VantorSerialPort::kReadBufferBytes;
    QVERIFY(waitFor([&] { return dsp.telemetryFramesSent() * 24 > wanted; }, 10000));
    QTest::qWait(200);
    QVERIFY(port->bytesAvailable() > 0);
    QVERIFY2(port->bytesAvailable() <= VantorSerialPort::kReadBufferBytes,
             qPrintable(QString::number(port->bytesAvailable())));

    // Reading takes up where it stopped.
    port->skip(port->bytesAvailable());
    QVERIFY(waitFor([&] { return port->bytesAvailable() > 0; }));
    dsp.streamTelemetry(0);
    dsp.stop();
}

void TestSerialPort::routeSChangeReopensAClosedPortOrShowsItWasNotSent() {
    RouteS s;
    QVERIFY2(s.dsp.ok(), s.dsp.error().c_str());
    QVERIFY(s.up());
    PtyDsp& dsp = s.dsp;
    GuiTestEnv& env = s.env;
    TfrmMain& main = *s.main;
    main.RzBitBtn_DSP->click();
    TfrmDSP* w = frmDSP;
    QVERIFY(w);
    VantorSerialPort& port = env.ctx().serialPort();

    // A direct load closes the port when it is done; the main window then says so.
    port.close();
    QVERIFY(!main.ComPortOpen());
    // The next change opens it again and goes out.
    part<QCheckBox>(w, "RzChBx_NoiseBlank")->click();
    QVERIFY(port.isOpen());
    QVERIFY(main.ComPortOpen());
    QVERIFY(dsp.waitForBytes(5, 3000));
    QCOMPARE(dsp.received(), (std::vector<uint8_t>{0x7E, 3, 1, 0x7E, 0x7E}));
    QVERIFY(part<QCheckBox>(w, "RzChBx_NoiseBlank")->isChecked());
    QVERIFY(!part<QLabel>(w, "RzLabel_Telem")->font().strikeOut());
    QVERIFY(part<QLabel>(w, "RzLabel_Telem")->toolTip().isEmpty());

    // The port cannot be opened again: the change is not sent, the window shows it and the box
    // stays as it was.
    dsp.clear();
    port.close();
    env.ctx().reg().ComPort = (env.path() + "/no-such-port").toStdString();
    part<QCheckBox>(w, "RzChBx_NoiseBlank")->click();
    QVERIFY(!port.isOpen());
    QVERIFY(env.messages.contains("Failed to open serial port " + env.ctx().reg().ComPort));
    QVERIFY(part<QCheckBox>(w, "RzChBx_NoiseBlank")->isChecked());
    QCOMPARE(part<QLabel>(w, "RzLabel_Telem")->text(), QString("Serial-DSP"));
    QVERIFY(part<QLabel>(w, "RzLabel_Telem")->font().strikeOut());
    QVERIFY(part<QLabel>(w, "RzLabel_Telem")->styleSheet().contains("red"));
    QVERIFY(part<QLabel>(w, "RzLabel_Telem")->toolTip().startsWith("Not sent to the DSP: "));
    QTest::qWait(100);
    QVERIFY(dsp.received().empty());

    // Back on the right port, the next change goes out and the label is plain again.
    env.ctx().reg().ComPort = dsp.devicePath();
    part<QCheckBox>(w, "RzChBx_NoiseBlank")->click();
    QVERIFY(dsp.waitForBytes(5, 3000));
    QCOMPARE(dsp.received(), (std::vector<uint8_t>{0x7E, 3, 0, 0x7E, 0x7E}));
    QVERIFY(!part<QLabel>(w, "RzLabel_Telem")->font().strikeOut());
    QVERIFY(part<QLabel>(w, "RzLabel_Telem")->styleSheet().isEmpty());
    w->CloseNow();
    dsp.stop();
}

QTEST_MAIN(TestSerialPort)
#include "test_serial_port.moc"
