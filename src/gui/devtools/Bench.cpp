/*
 * Runs optional measurement scenarios at start-up, each chosen by an environment variable and
 * printing one line to standard output. The DSP, DDS and history runs poll every 50 ms until the
 * controller link is up, giving up with exit code 1 after 10 s. They then open a window as the
 * tool bar would and let it settle. The DSP and DDS runs then count scheduler slot runs and
 * process CPU time over a span of seconds, and each run closes the main window when done. Their
 * state lives in function-local statics because the timer lambdas outlive the calls that set them
 * up.
 */
#include "devtools/Bench.h"

#include "base/Files.h"
#include "base/WallClock.h"
#include "dsp/DspHistory.h"
#include "dsp/DspWorkbenchPanels.h"
#include "dsp/UfrmDSP.h"
#include "shell/AppContext.h"
#include "shell/UIniData.h"
#include "shell/UsbScheduler.h"
#include "shell/WindowRegistry.h"
#include "sim/PtyDsp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace tarnix {

namespace {

// User plus system CPU time of the whole process in milliseconds. For example, user 1 s 200000 µs
// and system 0 s 50000 µs give 1000 + 250 = 1250 ms.
double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Counters at one instant. The printed figures are differences between the baseline and the end,
// so whatever ran during the settling second is left out.
struct Snapshot {
    double wallMs = 0, cpuMs = 0;
    uint32_t status = 0, telemetry = 0;
};

// Settings read from the environment plus the baseline. A single static instance exists, and the
// timer lambdas keep its address.
struct Bench {
    AppContext* ctx = nullptr;
    QWidget* main = nullptr;
    DspRoute route = DspRoute::Usb;
    bool chart = false; // the meters' chart open, a parameter changed (and marked) every 5 s
    int seconds = 30;
    std::unique_ptr<PtyDsp> dsp;
    QElapsedTimer clock;
    Snapshot start;

    // Wall milliseconds since the clock started, the process CPU time, and how often the scheduler
    // has run the DSP status and telemetry slots so far.
    Snapshot now() const {
        return {static_cast<double>(clock.elapsed()), cpuMs(), ctx->scheduler().runs(SlotReadDspStatus),
                ctx->scheduler().runs(SlotReadTelemetry)};
    }
};

// The differences against the baseline. For example, a baseline at 1000 ms and an end at 31000 ms
// print seconds 30.0.
void finish(Bench* b) {
    const Snapshot end = b->now();
    const double s = (end.wallMs - b->start.wallMs) / 1000.0;
    std::printf("dsp-bench route %c%s seconds %.1f status-polls %u telemetry-polls %u cpu-ms %.0f\n",
                dspRouteLetter(b->route), b->chart ? "+chart" : "", s, end.status - b->start.status,
                end.telemetry - b->start.telemetry, end.cpuMs - b->start.cpuMs);
    std::fflush(stdout);
    // Closing the main window ends the run.
    b->main->close();
}

void openWindow(Bench* b) {
    // On the serial route a pseudo-terminal DSP is started and the COM port is pointed at its
    // device before the window opens. Without a pseudo-terminal the application exits with code 1.
    if (b->route == DspRoute::Serial) {
        b->dsp = std::make_unique<PtyDsp>();
        if (!b->dsp->ok()) {
            std::fprintf(stderr, "dsp-bench: no pseudo-terminal: %s\n", b->dsp->error().c_str());
            QCoreApplication::exit(1);
            return;
        }
        b->dsp->start();
        b->dsp->streamTelemetry(100);
        b->ctx->reg().ComPort = b->dsp->devicePath();
        b->ctx->openComPort();
    }
    // Set before opening, so the window starts on the chosen route.
    b->ctx->route = b->route;
    // As the tool bar's button opens it.
    if (const WindowEntry* dsp = b->ctx->windows().find("TfrmDSP"); dsp && dsp->open)
        dsp->open(*b->ctx);
    // The chart and the tuning timer are skipped when the DSP window did not come up.
    if (b->chart && frmDSP) {
        frmDSP->OpenChart();
        // An evening's tuning: AGC decay (row 4) one way and back every 5 s, each change marked.
        auto* tune = new QTimer(b->main);
        QObject::connect(tune, &QTimer::timeout, b->main, [] {
            // Static and flipped on each tick, so the first change sends 1.50, the next 1.00, and
            // so on.
            static bool up = false;
            if (!frmDSP)
                return;
            up = !up;
            frmDSP->Control.OpenEditor(4, false);
            frmDSP->Control.ChangeFromEditor(up ? 1.50 : 1.00);
        });
        tune->start(5000);
    }
    // Let the window settle (first status, power scale) before counting.
    QTimer::singleShot(1000, b->main, [b] {
        b->start = b->now();
        QTimer::singleShot(b->seconds * 1000, b->main, [b] { finish(b); });
    });
}

// "S" in either case selects the serial route and any other non-empty value selects USB. A
// positive TARNIX_BENCH_SECONDS replaces the default of 30.
void startDspBenchmark(AppContext& ctx, QWidget* main) {
    const QByteArray route = qgetenv("TARNIX_BENCH_DSP");
    if (route.isEmpty() || !main)
        return;
    static Bench b;
    b.ctx = &ctx;
    b.main = main;
    b.route = route.toUpper() == "S" ? DspRoute::Serial : DspRoute::Usb;
    b.chart = qgetenv("TARNIX_BENCH_CHART") == "1";
    if (const int s = qEnvironmentVariableIntValue("TARNIX_BENCH_SECONDS"); s > 0)
        b.seconds = s;
    // Started here, so the 10 s give-up limit and the wall times share one origin.
    b.clock.start();
    // Wait for the controller to answer the status poll, at most 10 s.
    auto* wait = new QTimer(main);
    wait->setInterval(50);
    // On each tick the timer is deleted once the link is up or once 10 s have passed, whichever
    // comes first.
    QObject::connect(wait, &QTimer::timeout, main, [wait] {
        if (b.ctx->linkUp()) {
            wait->deleteLater();
            openWindow(&b);
        } else if (b.clock.elapsed() > 10000) {
            wait->deleteLater();
            std::fprintf(stderr, "dsp-bench: the controller never answered\n");
            QCoreApplication::exit(1);
        }
    });
    wait->start();
}

// The DDS window's polling: opened as the tool bar opens it once the controller answers, optionally
// transmitting (the SWR readings are polled then too), measured over the given seconds.
struct DdsBench {
    AppContext* ctx = nullptr;
    QWidget* main = nullptr;
    bool transmit = false;
    int seconds = 30;
    QElapsedTimer clock;
    double startWall = 0, startCpu = 0;
    // Baseline counts of the DDS status and SWR meter slots, taken after settling.
    uint32_t startStatus = 0, startMeters = 0;
};

// Same differencing as the DSP run, but the baseline is kept in separate fields.
void finishDds(DdsBench* b) {
    const double wall = static_cast<double>(b->clock.elapsed()) - b->startWall;
    const UsbScheduler& q = b->ctx->scheduler();
    std::printf("dds-bench mode %s seconds %.1f status-polls %u meter-polls %u cpu-ms %.0f\n",
                b->transmit ? "tx" : "rx", wall / 1000.0, q.runs(SlotPollDdsStatus) - b->startStatus,
                q.runs(SlotReadSwrMeter) - b->startMeters, cpuMs() - b->startCpu);
    std::fflush(stdout);
    if (b->transmit)
        b->ctx->toggleMox(TxSource::Tour); // back to receive
    b->main->close();
}

void openDdsWindow(DdsBench* b) {
    if (const WindowEntry* dds = b->ctx->windows().find("TfrmDDS"); dds && dds->open)
        dds->open(*b->ctx);
    if (b->transmit)
        b->ctx->toggleMox(TxSource::Tour);
    // Let the window settle (first status, full scales) before counting.
    QTimer::singleShot(1000, b->main, [b] {
        b->startWall = static_cast<double>(b->clock.elapsed());
        b->startCpu = cpuMs();
        b->startStatus = b->ctx->scheduler().runs(SlotPollDdsStatus);
        b->startMeters = b->ctx->scheduler().runs(SlotReadSwrMeter);
        QTimer::singleShot(b->seconds * 1000, b->main, [b] { finishDds(b); });
    });
}

// "tx" in any case transmits during the run; any other non-empty value stays in receive.
void startDdsBenchmark(AppContext& ctx, QWidget* main) {
    const QByteArray mode = qgetenv("TARNIX_BENCH_DDS");
    if (mode.isEmpty() || !main)
        return;
    static DdsBench b;
    b.ctx = &ctx;
    b.main = main;
    b.transmit = mode.toLower() == "tx";
    if (const int s = qEnvironmentVariableIntValue("TARNIX_BENCH_SECONDS"); s > 0)
        b.seconds = s;
    b.clock.start();
    auto* wait = new QTimer(main);
    wait->setInterval(50);
    QObject::connect(wait, &QTimer::timeout, main, [wait] {
        // Unlike the DSP run, this also waits until the controller's version is no longer needed.
        if (b.ctx->linkUp() && !b.ctx->needVersion) {
            wait->deleteLater();
            openDdsWindow(&b);
        } else if (b.clock.elapsed() > 10000) {
            wait->deleteLater();
            std::fprintf(stderr, "dds-bench: the controller never answered\n");
            QCoreApplication::exit(1);
        }
    });
    wait->start();
}

// The start-up benchmark asks for the wall-clock times at which the first status poll found the
// controller and at which the controller was first reported ready with its version.
void startReadyReport(AppContext& ctx, QWidget* main) {
    const QByteArray mode = qgetenv("TARNIX_BENCH_READY");
    if (mode.isEmpty())
        return;
    // Nanoseconds since the epoch from the system clock, so the times can be set against clocks
    // outside this process.
    auto epochNs = [] {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
    };
    // The flag sits in a shared pointer because the connected lambda holds a copy of it. Only the
    // first signal prints; later ones return at once.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(&ctx, &AppContext::statusPollAnswered, main, [answered, epochNs] {
        if (*answered)
            return;
        *answered = true;
        std::printf("answered-epoch-ns %lld\n", epochNs());
        std::fflush(stdout);
    });
    auto reported = std::make_shared<bool>(false);
    QObject::connect(&ctx, &AppContext::controllerReady, main, [main, mode, reported, epochNs] {
        if (*reported)
            return;
        *reported = true;
        std::printf("ready-epoch-ns %lld\n", epochNs());
        std::fflush(stdout);
        // With mode "exit" the main window closes through a zero-delay timer once the ready time
        // is printed.
        if (mode == "exit")
            QTimer::singleShot(0, main, &QWidget::close);
    });
}

// A history of n changes in the history folder, written at once (not line by line, as the window does).
bool writeHistory(int n) {
    const std::string folder = DspHistoryFolder();
    if (!makeFolders(folder))
        return false;
    static const int params[] = {14, 15, 16, 22, 63, 67, 11, 31, 32};
    // Records are 4000 ms apart, starting n × 4000 ms before now. For n = 3 they fall at now −
    // 12000, now − 8000 and now − 4000.
    const long long start = wallClockMs() - static_cast<long long>(n) * 4000;
    std::string text;
    for (int i = 0; i < n; ++i) {
        DspChangeRecord r;
        r.id = i + 1;
        r.timeMs = start + static_cast<long long>(i) * 4000;
        // Parameters cycle through the nine-entry table. The colour steps through 1, 2, 3 every
        // 500 records.
        r.param = params[i % 9];
        r.name = "Parameter " + std::to_string(r.param);
        r.colour = 1 + (i / 500) % 3;
        r.modeGroup = 1;
        // Before values run from 10 to 29 and each after value is one more.
        r.before = static_cast<uint8_t>(10 + i % 20);
        r.after = static_cast<uint8_t>(11 + i % 20);
        r.beforeText = std::to_string(*r.before);
        r.afterText = std::to_string(r.after);
        r.sent = true;
        // Every seventh record (i = 6, 13, …) is an Undo. Its ref is i, the id of the record just
        // before it, since ids are i + 1.
        r.kind = i % 7 == 6 ? DspChangeKind::Undo : DspChangeKind::Change;
        r.ref = r.kind == DspChangeKind::Undo ? i : 0;
        text += EncodeDspChangeLine(r) + "\n";
    }
    // A single file named after the first record's time, written in one atomic step.
    return writeFileAtomic(joinPath(folder, DspHistoryFileName(start)), text);
}

// The history panel on a history of TARNIX_BENCH_HISTORY changes: the files read, the panel's rows made
// and the panel shown and painted, timed, after the DSP window has opened and settled.
void startHistoryBenchmark(AppContext& ctx, QWidget* main) {
    // An unset, zero or negative count means no run.
    const int n = qEnvironmentVariableIntValue("TARNIX_BENCH_HISTORY");
    if (n <= 0 || !main)
        return;
    if (!writeHistory(n)) {
        std::fprintf(stderr, "history-bench: cannot write the history in %s\n", DspHistoryFolder().c_str());
        QCoreApplication::exit(1);
        return;
    }
    static QElapsedTimer clock;
    clock.start();
    auto* wait = new QTimer(main);
    wait->setInterval(50);
    // Unlike the DSP run, this wait does not delete the timer while the link is down. It returns
    // early, and deletes the timer only on success or after 10 s.
    QObject::connect(wait, &QTimer::timeout, main, [wait, &ctx, main, n] {
        if (!ctx.linkUp()) {
            if (clock.elapsed() > 10000) {
                wait->deleteLater();
                std::fprintf(stderr, "history-bench: the controller never answered\n");
                QCoreApplication::exit(1);
            }
            return;
        }
        wait->deleteLater();
        if (const WindowEntry* dsp = ctx.windows().find("TfrmDSP"); dsp && dsp->open)
            dsp->open(ctx);
        // 1.5 s for the DSP window to settle before timing starts.
        QTimer::singleShot(1500, main, [main, n] {
            if (!frmDSP) {
                QCoreApplication::exit(1);
                return;
            }
            QElapsedTimer t;
            t.start();
            auto* panel = frmDSP->findChild<TDspHistoryPanel*>("DspHistoryPanel");
            // Read time covers opening the workbench's records and reloading the panel's rows.
            // Panel time covers showing, repainting and handling the pending events. The record
            // count is printed beside n to show how many were read back.
            const size_t read = frmDSP->Workbench.open().records.size();
            panel->reload();
            const double readMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
            frmDSP->ShowHistory();
            panel->repaint();
            QCoreApplication::processEvents();
            const double totalMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
            std::printf("history-bench records %zu of %d read-ms %.1f panel-ms %.1f total-ms %.1f\n", read, n,
                        readMs, totalMs - readMs, totalMs);
            std::fflush(stdout);
            main->close();
        });
    });
    wait->start();
}

} // namespace

// Each starter returns without effect unless its own variable is set.
void StartBenchmarks(AppContext& ctx, QWidget* mainWindow) {
    startReadyReport(ctx, mainWindow);
    startDspBenchmark(ctx, mainWindow);
    startDdsBenchmark(ctx, mainWindow);
    startHistoryBenchmark(ctx, mainWindow);
}

} // namespace tarnix
