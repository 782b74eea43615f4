/*
 * Starts the tarnix desktop program. --version and --help are answered before Qt starts. After
 * that the order is: the application, the options, the message sink, the demo folder, the
 * single-instance lock, the demo database and the link driver. The main window and its helpers
 * live in an inner block together with the AppContext. That block ends before the driver, lock and
 * demo objects declared above it, so the window and the context are gone before the driver they
 * use is destroyed. The exit code is the event loop's.
 */
#include "base/Files.h"
#include "base/Messages.h"
#include "base/Pacer.h"
#include "database/DemoDatabase.h"
#include "devtools/Bench.h"
#include "devtools/LiveRun.h"
#include "devtools/StartupPhases.h"
#include "devtools/Tour.h"
#include "drivers/FtdiDriverFactory.h"
#include "dsp/LoaderRun.h"
#include "link/UUsb.h"
#include "link/UfrmSelectKelvox.h"
#include "shell/AccessibleScrollArea.h"
#include "shell/AppContext.h"
#include "shell/AppSetup.h"
#include "shell/Globals.h"
#include "shell/HintTimings.h"
#include "shell/OrderlyShutdown.h"
#include "shell/QtMessages.h"
#include "shell/UIniData.h"
#include "shell/UfrmMain.h"
#include "sim/SimFtdiDriver.h"
#include "update/UfrmUpdate.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <string_view>

using namespace tarnix;

// Printed for --help on standard output, and on standard error after an option error.
static const char* usage =
    "usage: tarnix [--simulate[=N]] [--demo] [--tour DIR] [--trace FILE]\n"
    "  --simulate[=N]  N simulated controllers (default 1) on the device list\n"
    "  --demo          simulated controller, demo Vantor folder, throw-away settings\n"
    "  --tour DIR      open every window in turn, write DIR/<window>.png and .txt, quit\n"
    "  --trace FILE    write every link call and pause to FILE\n"
    "  --trace-transactions  mark in the trace where each transaction begins and ends\n"
    "  --sim-fault FAULT  make the simulated controllers misbehave (may be repeated;\n"
    "                  see tarnix-cli --help), e.g. *:rate=1,seed=7 for 1 % random faults\n"
    "  --open WINDOW   open the window of this class (e.g. TfrmDSP) once the controller\n"
    "                  answers (may be repeated)\n"
    "  --click BUTTON  then click the button of this object name in the open windows\n"
    "                  (may be repeated)\n"
    "  --heartbeat FILE  rewrite FILE every second with \"beat N messages M faults F\"\n"
    "  --version       print the program's version and quit\n"
    "  --help          print this text and quit\n"
    "environment:\n"
    "  TARNIX_AUTO_ANSWER=1  print messages on standard error instead of showing message\n"
    "                  boxes, answering each with its positive button (unattended runs)\n";

// Simulated controllers run the DSP parameter sets of the Vantor folder the settings name (the demo's
// copy with --demo), so the DSP window shows the values the parameter file holds.
static void presetSimulatedDsp(FtdiDriver* driver) {
    // Only a simulator can take preset parameters; with real devices nothing happens.
    SimFtdiDriver* sim = simulatorOf(driver);
    if (!sim)
        return;
    Settings settings;
    settings.LoadMainSettings();
    const std::string folder = toPosixPath(settings.reg().VantorFolder);
    // Without the folder, the simulator silently keeps its own parameters; only a failed read is
    // reported.
    if (!folderExists(folder))
        return;
    std::string why;
    if (auto image = ParamImageOfFolder(folder, &why))
        sim->presetDspParams(*image);
    else
        std::fprintf(stderr, "tarnix: the simulator keeps its own DSP parameters: %s\n", why.c_str());
}

int main(int argc, char** argv) {
    markStartupPhase("main");
    // --version and --help answer before the application exists, so they need no display.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--version") {
            std::printf("tarnix %s\n", ProgramVersion);
            return 0;
        }
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
    }
    PrepareWebEngine();
    QApplication app(argc, argv);
    markStartupPhase("application");
    // Before any window is made: assistive technology keeps the first object it gets for a widget.
    InstallAccessibleScrollAreas();
    QApplication::setApplicationName("tarnix");
    // The desktop entry the window belongs to, for the task bar's icon and name.
    QGuiApplication::setDesktopFileName("tarnix");
    InstallHintTimings(app);
    // An option error prints its reason and the usage and exits with 1; --help exits with 0.
    AppOptions options = ParseAppOptions(QApplication::arguments());
    if (options.help || !options.error.isEmpty()) {
        if (!options.error.isEmpty())
            std::fprintf(stderr, "tarnix: %s\n", qPrintable(options.error));
        std::fputs(usage, options.help ? stdout : stderr);
        return options.help ? 0 : 1;
    }

    // Messages as message boxes; TARNIX_AUTO_ANSWER=1 (scripts, benchmarks) prints them and answers.
    QtMessages boxes;
    ConsoleMessages console(true);
    // CountingMessages wraps whichever sink is chosen; the heartbeat below receives it and reads
    // the count from it.
    CountingMessages counted(qEnvironmentVariableIntValue("TARNIX_AUTO_ANSWER")
                                 ? static_cast<Messages&>(console)
                                 : static_cast<Messages&>(boxes));
    setMessages(&counted);

    // The temporary demo folder must outlive the run; it is declared here, outside the window's
    // block, and QTemporaryDir removes it when destroyed.
    std::unique_ptr<QTemporaryDir> demoDir;
    if (options.demo) {
        QString error;
        demoDir = PrepareDemo(&error);
        if (!demoDir) {
            messages().error("The demo cannot start: " + error.toStdString());
            return 1;
        }
    }

    // The lock is taken after the demo is prepared; a second instance warns and exits with 1.
    InstanceLock lock;
    if (!lock.acquire()) {
        messages().show(
            {MsgIcon::Warning, "Another instance of TARNIX is already running", MsgButtons::Abort, {}});
        return 1;
    }

    // The demo's project database: its own server when mariadbd is installed.
    DemoDatabaseServer demoDatabase;
    // A demo without its database server still starts; the reason goes to standard error.
    if (options.demo) {
        QString note;
        if (!demoDatabase.start(&note))
            std::fprintf(stderr, "tarnix: the demo runs without a project database server: %s\n",
                         note.toLocal8Bit().constData());
    }

    LinkOptions link;
    link.sim = options.simulate;
    link.trace = options.trace.toStdString();
    link.traceTransactions = options.traceTransactions;
    for (const QString& f : options.simFaults)
        link.simFaults.push_back(f.toStdString());
    std::string linkError;
    // On failure linkError holds the reason, for example a malformed fault switch or a trace file
    // that cannot be written.
    std::unique_ptr<FtdiDriver> driver = makeFtdiDriver(link, &linkError);

    if (!driver) {
        messages().error(linkError);
        return 1;
    }
    // The parameters are preset before any window exists, so the first read of the DSP window
    // finds them.
    presetSimulatedDsp(driver.get());

    int rc;
    {
        AppContext ctx;
        TUsb& usb = ctx.usb();
        usb.setErrorSink([](const std::string& text) { messages().error(text); });
        usb.setDriver(driver.get());
        usb.setChooser(TfrmSelectKelvox::chooser());
        markStartupPhase("context");
        TfrmMain main(ctx);
        markStartupPhase("main-window");
        main.show();
        markStartupPhase("shown");
        StartBenchmarks(ctx, &main);
        OpenWindowsWhenReady(ctx, &main, options.openWindows, options.clicks);
        // Sums the random fault counts of every simulated controller; with real devices sim is
        // nullptr and the sum is 0.
        StartHeartbeat(&main, options.heartbeat, &counted, [sim = simulatorOf(driver.get())]() -> long {
            long n = 0;
            for (int i = 0; sim && i < sim->controllerCount(); ++i)
                for (long c : sim->controller(i).randomFaultCounts())
                    n += c;
            return n;
        });
        InstallOrderlyShutdown(ctx, &main);
        if (!options.tourDir.isEmpty()) {
            QString dir = options.tourDir;
            // A zero-delay timer starts the tour once the event loop runs; ctx and main are
            // captured by reference, which is safe because app.exec returns inside this block.
            QTimer::singleShot(0, &main, [&ctx, &main, dir] { RunTour(ctx, &main, dir); });
        }
        // The event loop returns here, before ctx and main are destroyed at the end of the block.
        rc = app.exec();
    }
    return rc;
}
