/*
 * Supports long unattended runs. CountingMessages sits in front of another message sink and counts
 * what it passes on. OpenWindowsWhenReady polls every 100 ms until the controller is up and its
 * version is known (or 30 s pass), opens the named windows, and clicks the named buttons half a
 * second later. StartHeartbeat rewrites a one-line file every second. Both timers are children of
 * the main window, so they end with it.
 */
#include "devtools/LiveRun.h"

#include "base/Files.h"
#include "link/LinkGuard.h"
#include "shell/AppContext.h"
#include "shell/WindowRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>

namespace tarnix {

// Plain messages and questions share one count, incremented before the inner sink sees them, so
// shown() rises before a question is answered.
MsgResult CountingMessages::show(const Message& m) {
    ++shown_;
    return inner_.show(m);
}

Messages::Withdraw CountingMessages::ask(const Message& m, std::function<void(MsgResult)> answered) {
    ++shown_;
    return inner_.ask(m, std::move(answered));
}

namespace {

void openWindows(AppContext& ctx, const QStringList& windows) {
    for (const QString& name : windows) {
        const WindowEntry* e = ctx.windows().find(name);
        if (!e || !e->open) {
            std::fprintf(stderr, "tarnix: --open: no window %s\n", qPrintable(name));
            continue;
        }
        e->open(ctx);
    }
}

// Every enabled button with that objectName in any top-level window is clicked, so one name may
// click several; a name matching only disabled buttons is reported as missing.
void clickButtons(const QStringList& clicks) {
    for (const QString& name : clicks) {
        bool found = false;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (QAbstractButton* b : top->findChildren<QAbstractButton*>(name))
                if (b->isEnabled()) {
                    b->click();
                    found = true;
                }
        if (!found)
            std::fprintf(stderr, "tarnix: --click: no button %s\n", qPrintable(name));
    }
}

} // namespace

void OpenWindowsWhenReady(AppContext& ctx, QWidget* mainWindow, const QStringList& windows,
                          const QStringList& clicks) {
    if (windows.isEmpty() && clicks.isEmpty())
        return;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // -1 means the windows are not opened yet; the clock serves both the 30 s limit and the 500 ms
    // pause before the clicks.
    auto openedAt = std::make_shared<qint64>(-1);
    auto* wait = new QTimer(mainWindow);
    wait->setInterval(100);
    QObject::connect(wait, &QTimer::timeout, mainWindow, [&ctx, wait, clock, openedAt, windows, clicks] {
        // As a user would: never while an exchange is under way (this timer also fires while one lets
        // messages run), and the clicks once the windows have been shown a moment.
        if (linkGuard().open())
            return;
        if (*openedAt < 0) {
            const bool ready = ctx.linkUp() && !ctx.needVersion;
            if (!ready && clock->elapsed() < 30000)
                return;
            if (!ready)
                std::fprintf(stderr, "tarnix: --open: the controller has not answered; opening anyway\n");
            *openedAt = clock->elapsed();
            openWindows(ctx, windows);
            return;
        }
        // Second phase: for example, windows opened at 2400 ms get their clicks at the first tick
        // from 2900 ms on.
        if (clock->elapsed() - *openedAt < 500)
            return;
        wait->stop();
        // deleteLater rather than delete, since this runs inside the timer's own timeout slot;
        // stopping first makes the clicks happen only once.
        wait->deleteLater();
        clickButtons(clicks);
    });
    wait->start();
}

void StartHeartbeat(QWidget* mainWindow, const QString& file, const CountingMessages* counted,
                    std::function<long()> faults) {
    if (file.isEmpty())
        return;
    auto* timer = new QTimer(mainWindow);
    timer->setInterval(1000);
    auto beats = std::make_shared<long>(0);
    const std::string path = file.toStdString();
    auto beat = [beats, path, counted, faults] {
        const std::string line = "beat " + std::to_string(++*beats) + " messages " +
                                 std::to_string(counted ? counted->shown() : 0) + " faults " +
                                 std::to_string(faults ? faults() : 0) + "\n";
        std::string why;
        if (!writeFileAtomic(path, line, &why))
            std::fprintf(stderr, "tarnix: heartbeat: %s\n", why.c_str());
    };
    QObject::connect(timer, &QTimer::timeout, mainWindow, beat);
    // The first beat is written at once, so the file holds N = 1 before a second passes; a failed
    // write is only reported and the timer keeps going.
    beat();
    timer->start();
}

} // namespace tarnix
