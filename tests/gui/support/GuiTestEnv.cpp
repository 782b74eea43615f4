/*
 * Builds the environment every window test runs in. A temporary directory holds the settings
 * profile, the global link guard aborts on misuse, and the global messages and pacer point at this
 * object's recorder and virtual clock. A fresh AppContext gets simulated controllers when asked
 * for. The destructor removes the context first, while the globals set here are still in place,
 * then clears them. The free helpers poll the event loop, choose skip or failure exit codes, and
 * find a loopback port.
 */
#include "support/GuiTestEnv.h"

#include "link/LinkGuard.h"
#include "link/UUsb.h"
#include "shell/AppContext.h"
#include "shell/AppSetup.h"
#include "shell/UIniData.h"
#include "sim/SimFtdiDriver.h"

#include "base/Files.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnix {

GuiTestEnv::GuiTestEnv(int controllers) {
    UseThrowAwayProfile(dir_.path());
    // A broken link rule fails the test loudly.
    linkGuard().reset();
    // abortOnLinkMisuse stops the test process on the first nesting error rather than only logging
    // it.
    linkGuard().setMisuseHandler(abortOnLinkMisuse);
    setMessages(&messages);
    setPacer(&clock);
    // A fresh context: the settings store's defaults, an empty scheduler, no windows, a fresh link.
    ctx_ = std::make_unique<AppContext>();
    // With zero controllers no driver is set, and the context's USB link keeps whatever it starts
    // with.
    if (controllers > 0) {
        sim_ = std::make_unique<SimFtdiDriver>(controllers);
        ctx_->usb().setDriver(sim_.get());
    }
}

GuiTestEnv::~GuiTestEnv() {
    ctx_.reset();
    linkGuard().reset();
    setPacer(nullptr);
    setMessages(nullptr);
}

// The demo files are copied with their subfolders. Write permission is added because QFile::copy
// keeps the source's permissions. The settings are loaded before the folder is changed, so the
// save keeps everything else they hold.
QString GuiTestEnv::useDemoVantorFolder() {
    const QString from = TARNIX_DEMO_DIR;
    const QString to = dir_.path() + "/Vantor";
    QDir src(from);
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QString p = it.next();
        QString target = to + "/" + src.relativeFilePath(p);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(p, target);
        QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    }
    QDir().mkpath(to);
    ctx_->settings().LoadMainSettings();
    ctx_->reg().VantorFolder = to.toStdString();
    ctx_->settings().SaveMainSettings();
    return to;
}

// The event loop runs in slices of up to 20 ms with 2 ms sleeps, so queued signals and timers
// advance while waiting. The predicate is checked before each slice.
bool waitFor(const std::function<bool()>& pred, int ms) {
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

bool underCi() {
    return !qEnvironmentVariableIsEmpty("CI");
}

// 77 is the code CTest treats as skipped; under CI the same absence returns 1.
int missingServerExitCode(const char* what) {
    if (underCi()) {
        std::fprintf(stderr, "FAIL: %s is missing, and CI needs it\n", what);
        return 1;
    }
    std::fprintf(stderr, "SKIP: %s is missing\n", what);
    return 77;
}

// Binding to port 0 lets the system pick a free port, which getsockname then reads back. The
// socket is closed at once, so the port is only likely, not sure, to stay free.
int freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

} // namespace tarnix
