// The serial port to the DSP when the line misbehaves, against the simulated DSP on a pseudo-terminal
// with its fault switches: the direct loader through the menu with bytes lost and with the line gone in
// the middle of the image, and the DSP window's telemetry on route "S" with noise between frames,
// bytes lost and the device gone and back. Each fault shows as it should, and the next load or the
// telemetry works again without starting the program anew.
#include "support/DspWindowParts.h"
#include "support/GuiTestEnv.h"
#include "support/ModalDriver.h"

#include "dsp/DspMonitorPanel.h"
#include "dsp/LoadImage.h"
#include "dsp/LoaderRun.h"
#include "dsp/UfrmDSP.h"
#include "dsp/UfrmDirectDSP.h"
#include "dsp/UfrmLoading.h"
#include "dsp/UsbLoader.h"
#include "shell/UIniData.h"
#include "shell/UfrmMain.h"
#include "sim/PtyDsp.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace tarnix;

namespace {

void settings(GuiTestEnv& env, const std::string& device, int route) {
    env.useDemoVantorFolder();
    env.ctx().settings().LoadMainSettings();
    env.ctx().reg().ComPort = device;
    env.ctx().reg().DspTelemetry = route;
    env.ctx().settings().SaveMainSettings();
}

// Runs the direct loader from the menu and returns the shown lines of the loading window.
QStringList directLoad(TfrmMain& w) {
    QStringList lines;
    ModalDriver driver([&](QWidget* m) {
        if (auto* confirm = qobject_cast<TfrmDirectDSP*>(m)) {
            confirm->RzBitBtn_Proceed->click();
        } else if (auto* loading = qobject_cast<TfrmLoading*>(m);
                   loading && loading->RzBitBtn_Exit->isEnabled()) {
            for (QLabel* l : {loading->RzLabel_bytes1, loading->RzLabel_bytes2})
                if (!l->isHidden())
                    lines << l->text();
            loading->RzBitBtn_Exit->click();
        }
    });
    w.action("MI_DirectLoader")->trigger();
    waitFor([&] { return !lines.isEmpty() && !QApplication::activeModalWidget(); });
    return lines;
}

TelemetryBody body(uint8_t base) {
    TelemetryBody b{};
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(base + i);
    return b;
}

bool holds(const DspTelemetry& t, const TelemetryBody& b) {
    return t.Telemetry[0] == TelemetrySyncByte && std::equal(b.begin(), b.end(), t.Telemetry.begin() + 2);
}

} // namespace

class TestSerialFaults : public QObject {
    Q_OBJECT
private slots:
    void directLoaderUnderLineFaults();
    void telemetryUnderLineFaults();
};

void TestSerialFaults::directLoaderUnderLineFaults() {
    PtyDsp dsp;
    QVERIFY2(dsp.ok(), dsp.error().c_str());
    dsp.start();
    GuiTestEnv env(0);
    settings(env, dsp.devicePath(), 0);
    TfrmMain w(env.ctx());
    QVERIFY(waitFor([&] { return w.ComPortOpen(); }));
    auto built =
        buildLoadImage(loadPaths(env.ctx().reg().VantorFolder, "VANTOR2b1x.kvq"), LoadTarget::Serial);
    QVERIFY(built.ok());
    const std::vector<uint8_t>& image = built.value->bytes;
    const QStringList sent{QString("DSP codes: %1 bytes send to DSP.").arg(image.size()),
                           ParamsSentToDspText};
    // The PC does not run ahead of the DSP: in each of its pauses the DSP takes in what came.
    size_t written = 0;
    QObject::connect(env.ctx().serialPort().device(), &QSerialPort::bytesWritten,
                     [&](qint64 n) { written += static_cast<size_t>(n); });
    env.clock.onPause = [&](int) { dsp.waitForArrival(written, 2000); };

    // A byte lost on the way: the line has no acknowledgement, so the window can only say what it
    // sent; the DSP refuses the damaged image.
    dsp.addFault(*parsePtyDspFault("rx-lose=1@300"));
    QCOMPARE(directLoad(w), sent);
    QVERIFY(dsp.waitForArrival(written, 5000));
    QCOMPARE(dsp.rxLost(), size_t(1));
    QCOMPARE(dsp.starts(), 0);
    QCOMPARE(dsp.rejectedLoads(), 1);
    QVERIFY(env.messages.shown().empty());

    // The line goes away in the middle of the image: the code and the parameters are reported failed,
    // with the port's reason, and the port shows as failed.
    dsp.clearFaults();
    dsp.clear();
    written = 0;
    QVERIFY(env.ctx().openComPort()); // applying the port setting again, as after every direct load
    dsp.addFault(*parsePtyDspFault("vanish=" + std::to_string(3 + image.size() / 2)));
    QCOMPARE(directLoad(w), (QStringList{SerialCodeFailedText, DspParamsFailedText}));
    QVERIFY(dsp.vanished());
    QCOMPARE(dsp.starts(), 0);
    QVERIFY2(env.messages.contains("The serial port " + env.ctx().serialPort().portName().toStdString() +
                                   " failed: "),
             env.messages.shown().empty() ? "no message" : env.messages.shown().back().text.c_str());
    QVERIFY(!env.ctx().serialPort().isOpen());
    QVERIFY(waitFor([&] { return !w.action("MI_DirectLoader")->isEnabled(); }));

    // The DSP is back under the same name: applying the port again, the next load goes through.
    env.messages.clear();
    dsp.clearFaults();
    QVERIFY2(dsp.comeBack(), dsp.error().c_str());
    dsp.clear();
    written = 0;
    QVERIFY(env.ctx().openComPort());
    QVERIFY(w.action("MI_DirectLoader")->isEnabled());
    QCOMPARE(directLoad(w), sent);
    QVERIFY(dsp.waitForArrival(written, 5000));
    QCOMPARE(dsp.starts(), 1);
    QVERIFY(dsp.image() == image);
    QCOMPARE(dsp.rejectedLoads(), 0);
    QCOMPARE(dsp.strayBytes(), size_t(0));
    QVERIFY(env.messages.shown().empty());
    env.clock.onPause = nullptr;
    dsp.stop();
}

void TestSerialFaults::telemetryUnderLineFaults() {
    PtyDsp dsp;
    QVERIFY2(dsp.ok(), dsp.error().c_str());
    dsp.start();
    GuiTestEnv env(1);
    settings(env, dsp.devicePath(), 1);
    TfrmMain main(env.ctx());
    main.show();
    QVERIFY(waitFor([&] { return env.ctx().linkUp() && main.ComPortOpen(); }));
    main.RzBitBtn_DSP->click();
    TfrmDSP* w = frmDSP;
    QVERIFY(w);
    VantorSerialPort& port = env.ctx().serialPort();

    // Noise between the frames: the window shows the DSP's record and never a record made of noise.
    const TelemetryBody a = body(0x20);
    dsp.setTelemetry(a);
    dsp.addFault(*parsePtyDspFault("garbage=30"));
    dsp.streamTelemetry(60);
    QVERIFY(waitFor([&] { return holds(w->Telemetry, a); }));
    for (int i = 0; i < 40; ++i) {
        QTest::qWait(25);
        QVERIFY2(holds(w->Telemetry, a), qPrintable(QString::number(i)));
    }
    QCOMPARE(dspMonitor(w)->RzLabel_ss->text(), QString::fromStdString(SmeterText(a[17])));

    // Bytes lost on the way: a damaged frame may show once, and the next whole ones put it right.
    dsp.clearFaults();
    dsp.addFault(*parsePtyDspFault("tx-lose=4%"));
    QTest::qWait(1000);
    QVERIFY(dsp.txLost() > 0);
    dsp.clearFaults();
    const TelemetryBody b = body(0x40);
    dsp.setTelemetry(b);
    QVERIFY(waitFor([&] { return holds(w->Telemetry, b); }));

    // The device goes away: the port closes and shows as failed; the window goes on without it.
    dsp.goAway();
    QVERIFY(waitFor([&] { return !port.isOpen(); }));
    QVERIFY(port.isLost());
    QVERIFY(!main.action("MI_DirectLoader")->isEnabled());
    // Closed, the hung-up line no longer raises read errors over and over; the polls that look for
    // the device meanwhile find nothing.
    QSignalSpy errors(port.device(), &QSerialPort::errorOccurred);
    QTest::qWait(500);
    QVERIFY(!port.isOpen());
    const auto readErrors = std::count_if(errors.begin(), errors.end(), [](const QList<QVariant>& e) {
        return e.at(0).value<QSerialPort::SerialPortError>() == QSerialPort::ReadError;
    });
    QCOMPARE(readErrors, 0);
    QVERIFY(env.messages.shown().empty());

    // It comes back under the same name: the telemetry returns by itself.
    const TelemetryBody c = body(0x60);
    dsp.setTelemetry(c);
    QVERIFY2(dsp.comeBack(), dsp.error().c_str());
    QVERIFY(waitFor([&] { return port.isOpen() && holds(w->Telemetry, c); }));
    QVERIFY(!port.isLost());
    QCOMPARE(dspMonitor(w)->RzLabel_ss->text(), QString::fromStdString(SmeterText(c[17])));
    QVERIFY(env.messages.shown().empty());

    // A port closed on purpose (as a direct load leaves it) is not opened behind the user's back.
    port.close();
    QTest::qWait(500);
    QVERIFY(!port.isOpen());
    dsp.streamTelemetry(0);
    w->CloseNow();
    dsp.stop();
}

QTEST_MAIN(TestSerialFaults)
#include "test_serial_faults.moc"
