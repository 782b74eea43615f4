// tarnix-cli dsp ... and ad603 send: the DSP loaders and the AD603 curve, with the loading window's
// result texts printed as lines.
#include "Cli.h"
#include "CliDspWorkbench.h"
#include "CliLink.h"
#include "CliSettings.h"

#include "base/Files.h"
#include "base/Pacer.h"
#include "config/UParams.h"
#include "dsp/CalCurve.h"
#include "dsp/LoadImage.h"
#include "dsp/LoaderRun.h"
#include "dsp/SerialPlan.h"
#include "link/UUsb.h"
#include "shell/UIniData.h"
#include "sim/PtyDsp.h"
#include "sim/PtyDspFault.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace tarnix::cli {

namespace {

// The settings, kvq.ini and the Vantor folder of this run; false (with the program's warning on
// standard error) when the folder does not exist.
bool prepareVantor(Context& ctx, std::string& vantor) {
    // Settings load first because the Vantor folder is taken from them. kvq.ini is read only once
    // the folder is known to exist.
    loadSettingsForCli(ctx);
    vantor = cliVantorFolder(ctx);
    if (!folderExists(vantor)) {
        std::fprintf(stderr, "Cannot find your Vantor folder :  %s\n", vantor.c_str());
        return false;
    }
    ctx.settings.LoadKvqIni();
    return true;
}

// The DSP file named in kvq.ini is resolved against the Vantor folder.
LoadPaths pathsOf(const Context& ctx, const std::string& vantor) {
    return loadPaths(vantor, ctx.settings.kvq().DspFile);
}

// Sums the pauses made while it lives (passing each on to the link trace), and the wall time.
class LoadTiming {
public:
    // Works like the flash timing: with timing on, each pause the pacer makes is summed and passed
    // on to the earlier hook, which is restored on destruction.
    explicit LoadTiming(bool on) : on_(on) {
        if (!on_)
            return;
        previous_ = pacer().onPause;
        pacer().onPause = [this](int ms) {
            pausedMs_ += ms;
            if (previous_)
                previous_(ms);
        };
        start_ = std::chrono::steady_clock::now();
    }
    ~LoadTiming() {
        if (on_)
            pacer().onPause = previous_;
    }
    // lineBytes: the bytes a serial load put on the line; their line time is reported beside the
    // pauses, since a drained line cannot be faster than both together.
    void report(size_t lineBytes = 0) const {
        if (!on_)
            return;
        double wall =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
        double above = pausedMs_ > 0
                           ? (wall - static_cast<double>(pausedMs_)) * 100.0 / static_cast<double>(pausedMs_)
                           : 0;
        std::fprintf(stderr, "timing: wall %.1f ms, prescribed pauses %lld ms, %.2f %% above\n", wall,
                     pausedMs_, above);
        if (lineBytes == 0)
            return;
        // The expected time is the line time plus the pauses. For example, 500 ms of line time
        // with 1000 ms of pauses gives 1500 ms, and a wall time of 1800 ms prints 120.0 %.
        const double line = serialLineMs(lineBytes);
        const double expected = line + static_cast<double>(pausedMs_);
        std::fprintf(stderr,
                     "timing: line time of %zu bytes at %d baud %.1f ms, line time plus pauses %.1f ms, "
                     "wall %.1f %% of it\n",
                     lineBytes, SerialBaud, line, expected, wall * 100.0 / expected);
    }

private:
    bool on_;
    std::function<void(int)> previous_;
    long long pausedMs_ = 0;
    std::chrono::steady_clock::time_point start_;
};

// Prints the load view's lines and flushes standard output, so they are written out before the
// caller continues.
void printLines(const LoaderResult& r) {
    for (const std::string& line : r.view.lines())
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// A logged refusal goes through the logged-error report (standard error and the error log), any
// other straight to standard error.
void reportRefusal(const LoadRefusal& refusal) {
    // A non-zero loggedError means the refusal carries a diagnostic, which takes the logged-error
    // path instead of the plain message.
    if (refusal.diagnostic.loggedError != 0)
        reportDiagnostic(refusal.diagnostic);
    else
        std::fprintf(stderr, "%s\n", refusal.message.c_str());
}

int refusedExit(const LoaderResult& r) {
    reportRefusal(r.refusal);
    return ExitFileRefused;
}

// Runs a load for the verbs (timed with --timing) and prints the window's result lines. Returns the
// exit code of a refused file, or ExitOk when the load ran (its own failures are in *result).
int runAndPrint(const LoaderRequest& req, bool timing, LoaderResult* result) {
    {
        // The report is made while the hook is still installed. The block removes the hook before
        // anything is printed. Only a serial load passes its byte count to the report.
        LoadTiming t(timing);
        *result = RunLoader(req);
        t.report(req.target == LoadTarget::Serial ? result->serialBytes : 0);
    }
    // A refused load prints its refusal and none of the view's lines.
    if (result->refused)
        return refusedExit(*result);
    printLines(*result);
    return ExitOk;
}

// -o or --output names the file, and any leftover argument is refused. The image is built for the
// USB target unless --serial is given. It is written with writeFileAtomic before its summary is
// printed.
int dspImage(Context& ctx, Args& args) {
    bool serial = args.flag("--serial");
    auto out = args.option("-o");
    if (!out)
        out = args.option("--output");
    if (!out || out->empty())
        return usageError("dsp image needs -o FILE");
    if (!args.empty())
        return usageError("dsp image: unexpected argument " + args.rest().front());
    std::string vantor;
    if (!prepareVantor(ctx, vantor))
        return ExitFileRefused;

    LoadPaths paths = pathsOf(ctx, vantor);
    auto built = buildLoadImage(paths, serial ? LoadTarget::Serial : LoadTarget::Usb);
    if (!built.ok()) {
        reportRefusal(built.refusal);
        return ExitFileRefused;
    }
    const LoadImage& img = *built.value;
    std::string error;
    if (!writeFileAtomic(*out,
                         std::string_view(reinterpret_cast<const char*>(img.bytes.data()), img.bytes.size()),
                         &error)) {
        std::fprintf(stderr, "tarnix-cli: %s\n", error.c_str());
        return ExitFileRefused;
    }
    std::printf("code file: %s\n", img.codeFile.c_str());
    std::printf("filter list: %s (%zu filters)\n", img.filterListFile.c_str(), img.filters.size());
    // Each record prints as $DP for program memory or $DD otherwise, then its address in four hex
    // digits, its word count and its offset in the image.
    for (const LoadRecord& r : img.records)
        std::printf("record %s %04X %u words at offset %zu\n", r.program ? "$DP" : "$DD", r.address, r.words,
                    r.offset);
    std::printf("image checksum: %u\n", img.imageChecksum);
    std::printf("DSP code: %zu bytes (%s target), PC checksum %u\n", img.bytes.size(),
                serial ? "serial" : "USB", pcChecksum(img.bytes));
    return ExitOk;
}

// Code and/or parameter sets into the controller's EEPROM, or the upload.
int dspUsb(Context& ctx, Args& args, bool upload) {
    const char* verb = upload ? "dsp upload" : "dsp load";
    // upload always uses LoaderUpload alone. For load, giving neither --code nor --params means
    // both.
    int flags = LoaderUpload;
    if (!upload) {
        flags = (args.flag("--code") ? LoaderCode : 0) | (args.flag("--params") ? LoaderParams : 0);
        if (flags == 0)
            flags = LoaderCode | LoaderParams;
    }
    bool timing = args.flag("--timing");
    if (!args.empty())
        return usageError(std::string(verb) + ": unexpected argument " + args.rest().front());
    std::string vantor;
    if (!prepareVantor(ctx, vantor))
        return ExitFileRefused;
    // The parameters are set up before the link opens, so a missing folder never touches the
    // device.
    TParams params(vantor, ctx.settings.kvq().ParamsFile);

    LinkSession link(ctx);

    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;

    const LoaderRequest req =
        MakeLoaderRequest(LoadTarget::Usb, flags, pathsOf(ctx, vantor), params, &usb, nullptr);
    LoaderResult r;
    if (int rc = runAndPrint(req, timing, &r); rc != ExitOk)
        return rc;
    // A failed transfer gives ExitTransferFailed. The checksums are compared only when the code
    // part completed.
    if (r.failed)
        return ExitTransferFailed;
    if (r.codeCompleted && r.pcChecksum != r.kelvoxChecksum) {
        std::fprintf(stderr, "tarnix-cli: the controller's checksum differs from the PC's\n");
        return ExitChecksum;
    }
    return ExitOk;
}

int dspDirect(Context& ctx, Args& args) {
    // With neither --code nor --params, both are loaded.
    int flags = (args.flag("--code") ? LoaderCode : 0) | (args.flag("--params") ? LoaderParams : 0);
    if (flags == 0)
        flags = LoaderCode | LoaderParams;
    bool simDsp = args.flag("--sim-dsp");
    bool timing = args.flag("--timing");
    auto port = args.option("--port");
    std::vector<PtyDspFault> lineFaults;
    // Repeated --sim-dsp-fault options are read until none is returned. Each one must parse, and a
    // bad one is refused with the fault syntax.
    while (auto text = args.option("--sim-dsp-fault")) {
        std::string why;
        auto fault = parsePtyDspFault(*text, &why);
        if (!fault)
            return usageError("dsp direct: " + why + "\n" + ptyDspFaultSyntax());
        lineFaults.push_back(*fault);
    }
    if (!args.empty())
        return usageError("dsp direct: unexpected argument " + args.rest().front());
    // --port and --sim-dsp cannot be combined, and faults are only allowed with the simulator.
    // Both are checked before any file or device is touched.
    if (simDsp && port)
        return usageError("dsp direct: --port and --sim-dsp exclude each other");
    if (!lineFaults.empty() && !simDsp)
        return usageError("dsp direct: --sim-dsp-fault needs --sim-dsp");
    std::string vantor;
    if (!prepareVantor(ctx, vantor))
        return ExitFileRefused;

    std::unique_ptr<PtyDsp> dsp;
    std::string device;
    // The faults are added before the simulator starts. Its pseudo-terminal path then serves as
    // the serial device.
    if (simDsp) {
        dsp = std::make_unique<PtyDsp>();
        if (!dsp->ok()) {
            std::fprintf(stderr, "tarnix-cli: no pseudo-terminal for the DSP simulator: %s\n",
                         dsp->error().c_str());
            return ExitUsage;
        }
        for (const PtyDspFault& f : lineFaults)
            dsp->addFault(f);
        dsp->start();
        device = dsp->devicePath();
    } else {
        // Without --port, the stored COM port is used. An empty port, or "none", is refused.
        device = port ? *port : ctx.settings.reg().ComPort;
        if (device.empty() || device == "none")
            return usageError("dsp direct needs a serial device (--port DEVICE, or the stored COM port)");
    }
    TParams params(vantor, ctx.settings.kvq().ParamsFile);
    FdSerialSink sink(device);

    const LoaderRequest req =
        MakeLoaderRequest(LoadTarget::Serial, flags, pathsOf(ctx, vantor), params, nullptr, &sink);
    LoaderResult r;
    if (int rc = runAndPrint(req, timing, &r); rc != ExitOk)
        return rc;
    // A sink error is reported, but on its own it does not change the exit code.
    if (!sink.error().empty())
        std::fprintf(stderr, "tarnix-cli: %s: %s\n", device.c_str(), sink.error().c_str());
    if (dsp) {
        // With faults on the line some bytes never arrive: wait for what does.
        bool all = lineFaults.empty()
                       ? dsp->waitForBytes(r.serialBytes, 10000)
                       : dsp->waitForArrival(r.serialBytes, 10000) && dsp->received().size() >= r.serialBytes;
        std::printf("DSP simulator received %zu bytes: image of %zu bytes, %d start(s), %zu stray bytes%s\n",
                    dsp->received().size(), dsp->image().size(), dsp->starts(), dsp->strayBytes(),
                    all ? "" : " (not everything written arrived)");
        if (!lineFaults.empty())
            std::printf("DSP simulator line faults: %zu bytes lost, %d load(s) refused%s\n", dsp->rxLost(),
                        dsp->rejectedLoads(), dsp->vanished() ? ", the line went away" : "");
        // The simulator is stopped before the exit code is chosen. Bytes written but not received
        // make the exit ExitTransferFailed.
        dsp->stop();
        if (!all)
            return ExitTransferFailed;
    }
    return r.failed ? ExitTransferFailed : ExitOk;
}

int dsp(Context& ctx, Args& args) {
    if (args.empty())
        return usageError(
            "dsp needs a command (image, load, upload, direct, record, history, differences, undo, redo)");
    // The first word picks the subcommand; the other words are passed to it as a fresh Args.
    std::string cmd = args.rest().front();
    Args rest(std::vector<std::string>(args.rest().begin() + 1, args.rest().end()));
    if (cmd == "image")
        return dspImage(ctx, rest);
    if (cmd == "load")
        return dspUsb(ctx, rest, false);
    if (cmd == "upload")
        return dspUsb(ctx, rest, true);
    if (cmd == "direct")
        return dspDirect(ctx, rest);
    if (cmd == "record")
        return dspRecord(ctx, rest);
    if (cmd == "history")
        return dspHistory(ctx, rest);
    if (cmd == "differences")
        return dspDifferences(ctx, rest);
    if (cmd == "undo" || cmd == "redo")
        return dspUndo(ctx, rest, cmd == "redo");
    return usageError("unknown dsp command " + cmd);
}

int ad603(Context& ctx, Args& args) {
    if (args.rest().size() != 1 || args.rest()[0] != "send")
        return usageError("usage: tarnix-cli ad603 send");
    std::string vantor;
    if (!prepareVantor(ctx, vantor))
        return ExitFileRefused;
    TParams params(vantor, ctx.settings.kvq().ParamsFile);
    // A missing or short table is reported by the logged-error report; what was read is sent.
    LoadAD603TableAndReport(params);
    // The curve is zero-initialised, so a shorter table leaves the remaining bytes at 0.
    std::array<uint8_t, 42> curve{};
    std::copy(params.AD603Table.begin(), params.AD603Table.end(), curve.begin());

    LinkSession link(ctx);

    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    // A failed send prints its failure text to standard output and exits with ExitTransferFailed.
    if (!SendCalCurve(usb, curve)) {
        std::printf("%s\n", CalCurveFailedText);
        return ExitTransferFailed;
    }
    std::printf("%s\n", CalCurveSentText);
    return ExitOk;
}

} // namespace

TARNIX_CLI_VERB(
    "dsp",
    "  dsp image [--serial] -o FILE   write the DSP load image (USB target, or serial)\n"
    "  dsp load [--code] [--params] [--timing]\n"
    "                                 load the code and/or the parameter sets into the\n"
    "                                 controller's EEPROM (both when neither is given);\n"
    "                                 exit 3 when a transfer failed, 5 when the checksums differ\n"
    "  dsp upload [--timing]          bring the parameter sets back into the parameter files\n"
    "  dsp direct [--port DEVICE | --sim-dsp [--sim-dsp-fault FAULT]...] [--code] [--params] [--timing]\n"
    "                                 load the DSP straight over a serial device (the stored\n"
    "                                 COM port unless --port; --sim-dsp: a simulated DSP;\n"
    "                                 --sim-dsp-fault: its line misbehaves, FAULT one of\n"
    "                                 rx-lose=N[@SKIP], rx-lose=P%, vanish[=N])\n"
    "  dsp record --seconds N -o FILE.csv\n"
    "                                 the DSP's meters and test points as the DSP window polls\n"
    "                                 them (through the controller), N seconds into a CSV file\n"
    "  dsp history [--param N] [--limit N]\n"
    "                                 the DSP window's recorded parameter changes, oldest first\n"
    "  dsp differences [--write]      the DSP's stored set (the colour set and mode group it runs)\n"
    "                                 against the parameter files: one line per difference, exit 1\n"
    "                                 when there are any; --write puts the DSP's values into the\n"
    "                                 files (the old ones kept as .BAK)\n"
    "  dsp undo|redo [--unlock-xparams] [--send-anyway]\n"
    "                                 undo the last recorded change (or redo the last undone one)\n"
    "                                 as the DSP window does; exit 4 when refused, with the reason.\n"
    "                                 Where the DSP holds another value than the history has after\n"
    "                                 that change (before it, for redo), it is refused unless\n"
    "                                 --send-anyway sends the history's value all the same",
    dsp);

TARNIX_CLI_VERB("ad603",
                "  ad603 send                     send the AD603 calibration curve to the controller", ad603);

} // namespace tarnix::cli
