// The windows over the real stack: LibFtdiDriver, libftdi and libusb against the emulated chips of the
// USB test bed this test runs under (scripts/with-emulated-usb), on the real clock. Each test function
// needs the bed its comment names; ctest starts it under that bed.
#include "support/GuiTestEnv.h"
#include "support/ModalDriver.h"

#include "base/Text.h"
#include "controller/UfrmDDS.h"
#include "dsp/UfrmDSP.h"
#include "dsp/UfrmLoading.h"
#include "link/LibFtdiDriver.h"
#include "link/UUsb.h"
#include "link/UfrmSelectKelvox.h"
#include "shell/UIniData.h"
#include "shell/UfrmMain.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <algorithm>

#include <fstream>
#include <memory>

using namespace tarnix;

namespace {

// The bed's log lines of one device (1-based), without times.
QStringList bedLog(int device) {
    QStringList lines;
    const char* path = std::getenv("TARNIX_USB_BED_LOG");
    if (!path)
        return lines;
    std::ifstream in(path);
    const std::string tag = " dev" + std::to_string(device) + " ";
    for (std::string line; std::getline(in, line);)
        if (size_t at = line.find(tag); at != std::string::npos)
            lines << QString::fromStdString(line.substr(at + tag.size()));
    return lines;
}

// The first line from `from` on that starts with prefix; -1 when none does.
int find(const QStringList& log, const QString& prefix, int from = 0) {
    for (int i = std::max(from, 0); i < log.size(); ++i)
        if (log[i].startsWith(prefix))
            return i;
    return -1;
}

// A main window on the demo folder, linked through the real driver to the bed's chips.
struct Session {
    Session() : env(0) {
        // The chips run on the real clock: so does the program.
        setPacer(nullptr);
        env.ctx().usb().setDriver(&driver);
        env.ctx().usb().setChooser(TfrmSelectKelvox::chooser());
        env.useDemoVantorFolder();
        env.ctx().settings().LoadMainSettings();
        env.ctx().reg().ComPort = "none";
        env.ctx().settings().SaveMainSettings();
        main = std::make_unique<TfrmMain>(env.ctx());
        main->show();
    }
    ~Session() {
        if (frmDDS)
            frmDDS->CloseNow();
        main.reset();
        QCoreApplication::processEvents();
        TUsb& usb = env.ctx().usb();
        if (usb.IsOpen)
            usb.CloseLink();
        usb.setChooser(nullptr);
        usb.setDriver(nullptr);
    }
    QString link() const { return main->RzStatusPane_left->text(); }
    QString kelvox() const { return main->RzStatusPane_Kelvox->text(); }

    LibFtdiDriver driver;
    GuiTestEnv env;
    std::unique_ptr<TfrmMain> main;
};

} // namespace

class TestUsbWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(std::getenv("TARNIX_USB_BED_LOG"), "run under scripts/with-emulated-usb");
    }
    void dspAndDdsPollsAnsweredThroughTheStack();
    void theChosenKelvoxIsTheOneOpened();
    void unpluggedDuringALoadAndBack();
    void noPermissionNamesTheRule();
    void heldByAnotherProgram();
};

// Bed: the default (the Kelvox "KELVOX controller" KX000001 and a plain cable).
void TestUsbWindows::dspAndDdsPollsAnsweredThroughTheStack() {
    Session s;
    QVERIFY(waitFor([&] { return s.link() == "USB: KELVOX controller  s/n: KX000001"; }));
    QVERIFY(waitFor([&] { return s.kelvox() == "Kelvox v1.20 ready"; }));

    s.main->RzBitBtn_DSP->click();
    QVERIFY(frmDSP);
    QVERIFY(waitFor([] { return frmDSP && frmDSP->Control.CurColour != 0; }));
    s.main->RzBitBtn_DDS->click();
    QVERIFY(frmDDS);
    QVERIFY(waitFor([] { return frmDDS && frmDDS->Control.Status.VfoA.Freq != 0; }));
    QCOMPARE(frmDDS->RzLabel_VFO[0]->text(), QString("   7.100.000"));

    // Each poll went out over the bus and its whole reply came back: the DSP state block (113 bytes)
    // and the DDS status (28).
    const QStringList log = bedLog(1);
    for (const auto& [command, reply] :
         {std::pair{"$$$DSP_A", "bulk-in 113"}, std::pair{"$$$DDS_S", "bulk-in 28"}}) {
        const int at = log.indexOf(QString("bulk-out 9 ") + command);
        QVERIFY2(at >= 0, command);
        int got = 0;
        for (int i = at + 1; i < log.size() && !log[i].startsWith("bulk-out"); ++i)
            got += log[i].section(' ', 1).toInt() * log[i].startsWith("bulk-in");
        QCOMPARE(QString("bulk-in %1").arg(got), QString(reply));
    }
    QVERIFY(!bedLog(2).join('\n').contains("claimed")); // the plain cable is left alone
}

// Bed: two Kelvox chips, "KELVOX A" K1 and "Kelvox B" K2.
void TestUsbWindows::theChosenKelvoxIsTheOneOpened() {
    QStringList lines;
    ModalDriver driver([&](QWidget* m) {
        auto* choose = qobject_cast<TfrmSelectKelvox*>(m);
        if (!choose || !lines.isEmpty())
            return;
        for (int i = 0; i < choose->RzEditListBox_Kelvox->count(); ++i)
            lines << choose->RzEditListBox_Kelvox->item(i)->text();
        choose->RzEditListBox_Kelvox->setCurrentRow(1);
        choose->RzBitBtn_Select->click();
    });
    Session s;
    QVERIFY(waitFor([&] { return s.link() == "USB: Kelvox B  s/n: K2"; }));
    QCOMPARE(lines, (QStringList{"KELVOX A  s/n: K1", "Kelvox B  s/n: K2"}));
    QVERIFY(waitFor([&] { return s.kelvox() == "Kelvox v1.20 ready"; }));
    // Opened by its place on the bus: the second chip's node, and never the first's.
    QVERIFY(bedLog(2).contains("interface 0 claimed on /dev/bus/usb/242/003"));
    QVERIFY(!bedLog(1).join('\n').contains("claimed"));
}

// Bed: "desc=KELVOX controller,unplug=DSP_P@300,replug=2500": the Kelvox leaves the bus 300 bytes into
// a parameter load and comes back 2.5 s later.
void TestUsbWindows::unpluggedDuringALoadAndBack() {
    Session s;
    QVERIFY(waitFor([&] { return s.kelvox() == "Kelvox v1.20 ready"; }));
    QString result;
    ModalDriver driver([&](QWidget* m) {
        if (auto* confirm = qobject_cast<TfrmLoadParams*>(m)) {
            confirm->RzBitBtn_Proceed->click();
        } else if (auto* loading = qobject_cast<TfrmLoading*>(m);
                   loading && loading->RzBitBtn_Exit->isEnabled()) {
            result = loading->RzLabel_bytes2->text();
            loading->RzBitBtn_Exit->click();
        }
    });
    s.main->action("MI_ParamsOnly")->trigger();
    QVERIFY(waitFor([&] { return !result.isEmpty() && !QApplication::activeModalWidget(); }, 10000));
    QCOMPARE(result, QString("DSP params transmission failed"));
    // The status poll finds the link gone, and the controller again once it is back.
    QVERIFY(waitFor([&] { return s.link() == "USB: Kelvox not detected"; }, 3000));
    QVERIFY(s.kelvox().isEmpty());
    QVERIFY(waitFor([&] { return s.link() == "USB: KELVOX controller  s/n: KX000001"; }, 5000));
    QVERIFY(waitFor([&] { return s.kelvox() == "Kelvox v1.20 ready"; }, 3000));
    // The version was asked again of the chip at its new address.
    const QStringList log = bedLog(1);
    const int back = find(log, "plugged in at /dev/bus/usb/242/003");
    QVERIFY(back > find(log, "unplugged") && find(log, "unplugged") > 0);
    QVERIFY(find(log, "bulk-out 9 $$$CFG_Z", back) > back);
}

// Bed: "desc=KELVOX controller,deny": the user may not open the node.
void TestUsbWindows::noPermissionNamesTheRule() {
    Session s;
    QVERIFY(waitFor([&] { return s.link().startsWith("USB: Kelvox not detected - "); }));
    QVERIFY(s.link().contains("udev rule 99-kelvox.rules"));
    QVERIFY(s.kelvox().isEmpty());
    // On a laptop-wide window the whole hint shows, not cut at the pane's usual width; its tool tip
    // carries it too.
    s.main->resize(1280, 760);
    QLabel* pane = s.main->RzStatusPane_left;
    QTRY_VERIFY(pane->width() >= pane->fontMetrics().horizontalAdvance(pane->text()));
    QVERIFY(pane->toolTip().contains("udev rule 99-kelvox.rules"));
}

// Bed: "desc=KELVOX controller,busy": another program holds the chip.
void TestUsbWindows::heldByAnotherProgram() {
    Session s;
    QVERIFY(waitFor([&] { return s.link() == "USB: Kelvox in use by another program"; }));
    QVERIFY(bedLog(1).contains("claim refused: another program holds the interface"));
}

QTEST_MAIN(TestUsbWindows)
#include "test_usb_windows.moc"
