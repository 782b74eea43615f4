// "USB permissions": offered while a controller is plugged in that this user may not open, and gone
// once the link works; it shows the steps with their commands.
#include "support/GuiTestEnv.h"
#include "support/ModalDriver.h"

#include "link/FtdiDriver.h"
#include "link/UUsb.h"
#include "shell/UfrmMain.h"
#include "shell/UsbPermissionsDialog.h"
#include "sim/SimFtdiDriver.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace tarnix;

namespace {

// An FTDI chip on the bus whose device node this user may not open: what libftdi reports on a
// machine without the udev rule. Listing finds it; its strings and every open are refused.
class DeniedDriver : public FtdiDriver {
public:
    FtResult deviceCount(uint32_t& count) override {
        count = 1;
        return denied(FT_OK);
    }
    FtStatus description(uint32_t, std::string&) override { return FT_DEVICE_NOT_OPENED; }
    FtStatus serialNumber(uint32_t, std::string&) override { return FT_DEVICE_NOT_OPENED; }
    FtResult openBySerial(const std::string&, FtHandle&) override { return denied(FT_DEVICE_NOT_OPENED); }
    FtResult openByIndex(uint32_t, FtHandle&) override { return denied(FT_DEVICE_NOT_OPENED); }
    FtStatus close(FtHandle) override { return FT_INVALID_HANDLE; }
    FtStatus reset(FtHandle) override { return FT_INVALID_HANDLE; }
    FtStatus purgeRx(FtHandle) override { return FT_INVALID_HANDLE; }
    FtStatus setTimeouts(FtHandle, uint32_t, uint32_t) override { return FT_INVALID_HANDLE; }
    FtStatus queueStatus(FtHandle, uint32_t&) override { return FT_INVALID_HANDLE; }
    FtStatus write(FtHandle, const uint8_t*, uint32_t, uint32_t&) override { return FT_INVALID_HANDLE; }
    FtStatus read(FtHandle, uint8_t*, uint32_t, uint32_t&) override { return FT_INVALID_HANDLE; }

private:
    static FtResult denied(FtStatus status) {
        FtResult r(status);
        r.accessProblem = "no permission to use the FTDI device";
        return r;
    }
};

} // namespace

class TestUsbPermissions : public QObject {
    Q_OBJECT
private slots:
    void offeredOnlyWhileTheControllerIsRefused();
};

void TestUsbPermissions::offeredOnlyWhileTheControllerIsRefused() {
    GuiTestEnv env(0);
    DeniedDriver denied;
    env.ctx().usb().setDriver(&denied);
    TfrmMain w(env.ctx());
    w.show();
    QAction* item = w.action("MI_UsbPermissions");
    QVERIFY(item);
    QCOMPARE(QString(item->text()).remove('&'),
             QString("USB permissions")); // shown without its access key's mark
    QCOMPARE(item->parent()->objectName(), QString("Menu_Website"));
    QVERIFY(waitFor([&] { return w.RzStatusPane_left->text().contains("no permission"); }));
    QVERIFY(item->isVisible() && item->isEnabled());

    QString steps;
    ModalDriver driver([&](QWidget* modal) {
        if (auto* d = qobject_cast<UsbPermissionsDialog*>(modal)) {
            QCOMPARE(d->windowTitle(), QString("USB permissions"));
            steps = d->Memo_Steps->toPlainText();
            d->RzBitBtn_Close->click();
        }
    });
    item->trigger();
    QVERIFY(steps.contains("99-kelvox.rules"));
    QVERIFY(steps.contains("sudo udevadm control --reload\n"));
    QVERIFY(steps.contains("plugdev"));

    // A controller that may be opened: the item goes with the next poll.
    SimFtdiDriver sim(1);
    env.ctx().usb().setDriver(&sim);
    QVERIFY(waitFor([&] { return w.RzStatusPane_left->text() == "USB: KELVOX simulator  s/n: SIM00001"; }));
    QVERIFY(!item->isVisible());
    env.ctx().usb().setDriver(nullptr);
}

QTEST_MAIN(TestUsbPermissions)
#include "test_usb_permissions.moc"
