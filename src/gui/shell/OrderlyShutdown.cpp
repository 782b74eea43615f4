#include "shell/OrderlyShutdown.h"

#include "shell/AppContext.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tarnix {

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int sig) {
    // The handler was reset to the default as it ran: the same signal again ends the program at once.
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

const char* signalName(int sig) {
    switch (sig) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    }
    return "a signal";
}
} // namespace

void InstallOrderlyShutdown(AppContext& ctx, QWidget* mainWindow) {
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, mainWindow);
        QPointer<QWidget> main(mainWindow);
        QObject::connect(notifier, &QSocketNotifier::activated, mainWindow, [main, &ctx] {
            char sig = 0;
            while (::read(signalPipe[0], &sig, 1) > 0) {
            }
            // From now on any of the three ends the program at once, should the close not come.
            for (int s : {SIGTERM, SIGINT, SIGHUP})
                std::signal(s, SIG_DFL);
            std::fprintf(stderr, "tarnix: %s; closing\n", signalName(sig));
            ctx.releaseTransmitter(std::string(signalName(sig)) + " received");
            if (main)
                main->close();
        });
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        // Set explicitly: a program started in the background of a script inherits SIGINT ignored.
        sa.sa_flags = SA_RESETHAND | SA_RESTART;
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(sig, &sa, nullptr);
    }
    // The session ends: the session manager asks the program to save, and may end it right after.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app) {
        QObject::connect(app, &QGuiApplication::commitDataRequest, mainWindow,
                         [&ctx](QSessionManager&) { ctx.releaseTransmitter("the desktop session ends"); });
        QObject::connect(app, &QCoreApplication::aboutToQuit, mainWindow,
                         [&ctx] { ctx.releaseTransmitter("the program quits"); });
    }
}

} // namespace tarnix
