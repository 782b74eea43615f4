#pragma once
// What every window test needs: a throw-away settings profile and program folder, recorded messages,
// a virtual clock for the link's pauses and simulated controllers on the device list.
#include "base/Messages.h"
#include "base/Pacer.h"
#include "shell/AppContext.h"
#include "shell/VantorSerialPort.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace tarnix {

class SimFtdiDriver;

class GuiTestEnv {
public:
    // controllers: simulated controllers plugged in (0 for none).
    explicit GuiTestEnv(int controllers = 1);
    ~GuiTestEnv();

    QString path() const { return dir_.path(); }
    // A fresh copy of the demo Vantor folder inside the profile; the settings are pointed at it.
    QString useDemoVantorFolder();

    RecordingMessages messages;
    VirtualPacer clock;
    SimFtdiDriver* sim() const { return sim_.get(); }
    // The program's state for the windows under test.
    AppContext& ctx() const { return *ctx_; }

private:
    QTemporaryDir dir_;
    std::unique_ptr<SimFtdiDriver> sim_;
    std::unique_ptr<AppContext> ctx_;
};

// Waits (running the event loop) until pred holds or ms have passed; returns pred().
bool waitFor(const std::function<bool()>& pred, int ms = 5000);

// A window test whose server or reader is not installed here: under CI (CI set in the environment),
// which installs everything the tests need, that is a failure; elsewhere a skip.
bool underCi();
// The exit code of a test program none of whose tests could run for want of a server: 77, which
// CTest reports as skipped (its SKIP_RETURN_CODE); under CI 1, a failure.
int missingServerExitCode(const char* what);

// A TCP port on 127.0.0.1 that was free a moment ago (for a CAT server under test).
int freeLoopbackPort();

} // namespace tarnix
