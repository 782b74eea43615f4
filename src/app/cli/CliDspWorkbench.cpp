// tarnix-cli dsp record, history, differences, undo and redo.
#include "CliDspWorkbench.h"
#include "CliLink.h"
#include "CliSettings.h"

#include "base/Files.h"
#include "base/Pacer.h"
#include "base/Text.h"
#include "base/WallClock.h"
#include "config/UParams.h"
#include "dsp/DspHistory.h"
#include "dsp/DspMeters.h"
#include "dsp/DspTelemetry.h"
#include "dsp/DspWorkbench.h"
#include "dsp/ParamCompare.h"
#include "link/UUsb.h"
#include "shell/UIniData.h"
#include "shell/UsbScheduler.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace tarnix::cli {

namespace {

std::atomic<bool> recordStopped{false};

void stopRecording(int) {
    recordStopped = true;
}

// The parameter set of the Vantor folder when there is one (names and multipliers for the records);
// false (the reason already reported) when its files do not read.
bool folderParams(Context& ctx, TParams& params, bool required) {
    loadSettingsForCli(ctx);
    const std::string vantor = cliVantorFolder(ctx);
    if (!folderExists(vantor)) {
        if (required)
            std::fprintf(stderr, "Cannot find your Vantor folder :  %s\n", vantor.c_str());
        return !required;
    }
    ctx.settings.LoadKvqIni();
    params = TParams(vantor, ctx.settings.kvq().ParamsFile);
    return LoadParameterFilesAndReport(params);
}

void printChange(const DspChangeRecord& r) {
    std::printf("param=%d\nname=%s\nset=%s\nmode=%s\nfrom=%s\nto=%s\nsent=%d\nkind=%s\nref=%lld\n", r.param,
                r.name.c_str(), DspColourName(r.colour), DspModeGroupName(r.modeGroup), r.beforeText.c_str(),
                r.afterText.c_str(), r.sent ? 1 : 0, DspChangeKindName(r.kind), r.ref);
}

} // namespace

// The DSP's telemetry polled as the DSP window polls it (route U), for a number of seconds, written as
// CSV: the window's meter channels, one row per reading. Ctrl-C ends the recording early.
//
// A recording is a log, not a document: the file is opened before anything is recorded (an unwritable
// one is refused at once) and each reading goes into it as it comes, flushed, so a recording that is
// killed keeps what it had. Hence no atomic replace here, as user files otherwise get.
int dspRecord(Context& ctx, Args& args) {
    const auto seconds = args.option("--seconds");
    auto out = args.option("-o");
    if (!out)
        out = args.option("--output");
    const long long n = seconds ? parseInt(*seconds).value_or(0) : 0;
    if (n < 1 || n > 24 * 3600 || !out || out->empty())
        return usageError("dsp record needs --seconds N (1 to 86400) and -o FILE.csv");
    if (!args.empty())
        return usageError("dsp record: unexpected argument " + args.rest().front());
    // Opened for appending first, so that a file that cannot be written is refused before the link is
    // opened, and an existing file is emptied only once there is something to record into it.
    const bool existed = fileExists(*out);
    std::FILE* file = std::fopen(out->c_str(), "a");
    if (!file) {
        std::fprintf(stderr, "Cannot write %s:  %s\n", out->c_str(), std::strerror(errno));
        return ExitFileRefused;
    }
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{file};
    // The gain chain needs the AD603 table of the Vantor folder, when there is one.
    loadSettingsForCli(ctx);
    const std::string vantor = cliVantorFolder(ctx);
    Ad603Table table{};
    if (folderExists(vantor)) {
        ctx.settings.LoadKvqIni();
        TParams params(vantor, ctx.settings.kvq().ParamsFile);
        LoadAD603TableAndReport(params);
        std::copy(params.AD603Table.begin(), params.AD603Table.end(), table.begin());
    }

    LinkSession link(ctx);

    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk) {
        if (!existed)
            std::remove(out->c_str());
        return rc;
    }
    const PowerScale scale = ReadPowerScaleUsb(usb);
    MeterLog log = DspMeterLog(scale, (n + 60) * 1000);
    std::string error;
    // Writes and flushes one piece of the file; false (error set) when the file no longer takes it.
    auto put = [&](const std::string& text) {
        if (std::fputs(text.c_str(), file) >= 0 && std::fflush(file) == 0)
            return true;
        error = std::strerror(errno);
        return false;
    };
    bool written = std::fflush(file) == 0 && ftruncate(fileno(file), 0) == 0;
    if (!written)
        error = std::strerror(errno);
    const long long startWall = wallClockMs();
    written = written && put(log.csvHeader());
    recordStopped = false;
    auto previousInt = std::signal(SIGINT, stopRecording);
    auto previousTerm = std::signal(SIGTERM, stopRecording);
    DspTelemetry t;
    long failed = 0;
    const double start = pacer().nowMs();
    while (written && !recordStopped && pacer().nowMs() - start < static_cast<double>(n) * 1000) {
        const double poll = pacer().nowMs();
        if (ReadTelemetryUsb(usb, t)) {
            const size_t before = log.size();
            log.add(wallClockMs(), DspMeterSample(t, table));
            if (log.size() > before)
                written = put(log.csvSampleRow(log.size() - 1, startWall));
        } else
            ++failed;
        // The window's telemetry timer asks every 180 ms.
        const double next = poll + 180 - pacer().nowMs();
        if (next > 0)
            pacer().pause(static_cast<int>(next));
    }
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    const double took = (pacer().nowMs() - start) / 1000.0;
    if (!written) {
        std::fprintf(stderr, "Cannot write %s:  %s\n", out->c_str(), error.c_str());
        return ExitFileRefused;
    }
    std::printf("file=%s\nsamples=%zu\nfailed=%ld\nseconds=%.1f\nrate_hz=%.2f\n", out->c_str(), log.size(),
                failed, took, took > 0 ? static_cast<double>(log.size()) / took : 0.0);
    return log.size() > 0 ? ExitOk : ExitTransferFailed;
}

// The change history of the DSP window: one tab-separated line per change, oldest first.
int dspHistory(Context&, Args& args) {
    const auto param = args.option("--param");
    const auto limit = args.option("--limit");
    // 0: every parameter, no limit.
    const long long p = param ? parseInt(*param).value_or(-1) : 0;
    const long long l = limit ? parseInt(*limit).value_or(-1) : 0;
    if ((param && (p < 1 || p > 100)) || (limit && l < 1))
        return usageError("dsp history [--param N] [--limit N]");
    if (!args.empty())
        return usageError("dsp history: unexpected argument " + args.rest().front());
    DspChangeHistory history(DspHistoryFolder());
    const DspHistoryRead read = history.load();
    std::vector<const DspChangeRecord*> shown;
    for (const DspChangeRecord& r : read.records)
        if (p == 0 || r.param == p)
            shown.push_back(&r);
    if (l > 0 && shown.size() > static_cast<size_t>(l))
        shown.erase(shown.begin(), shown.end() - l);
    std::printf("#time\tid\tparam\tname\tset\tmode\tfrom\tto\troute\tsent\tkind\tref\n");
    for (const DspChangeRecord* r : shown)
        std::printf("%s\t%lld\t%d\t%s\t%s\t%s\t%s\t%s\t%c\t%d\t%s\t%lld\n", localTimeText(r->timeMs).c_str(),
                    r->id, r->param, r->name.c_str(), DspColourName(r->colour),
                    DspModeGroupName(r->modeGroup), r->beforeText.c_str(), r->afterText.c_str(),
                    dspRouteLetter(r->route), r->sent ? 1 : 0, DspChangeKindName(r->kind), r->ref);
    if (read.tornLines + read.damagedLines > 0)
        std::fprintf(stderr, "%zu torn and %zu damaged lines skipped in %s\n", read.tornLines,
                     read.damagedLines, history.folder().c_str());
    return ExitOk;
}

// The DSP's stored set (of the colour set and mode group it runs) against the parameter files.
int dspDifferences(Context& ctx, Args& args) {
    const bool write = args.flag("--write");
    if (!args.empty())
        return usageError("dsp differences: unexpected argument " + args.rest().front());
    TParams params("", "");
    if (!folderParams(ctx, params, true))
        return ExitFileRefused;
    LinkSession link(ctx);
    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    DspStatusRecord status{};
    DspStoredSet set{};
    if (!DspReadStatus(usb, status) || !DspReadStoredSet(usb, set)) {
        std::fprintf(stderr, "The DSP's status or stored set could not be read.\n");
        return ExitTransferFailed;
    }
    const int colour = status[10], group = dspModeGroup(status[2]);
    if (colour < 1 || colour > 3) {
        std::fprintf(stderr, "The DSP reports colour set %d, which is none of green, yellow and red.\n",
                     colour);
        return ExitTransferFailed;
    }
    std::array<std::optional<DspStoredSet>, 6> seen;
    seen[static_cast<size_t>(SetIndex(colour, group))] = set;
    const auto diffs = DiffDspAgainstFiles(seen, params);
    std::printf("#set=%s mode=%s\n#No\tname\tset\tmode\tdsp\tfile\n", DspColourName(colour),
                DspModeGroupName(group));
    for (const DspFileDifference& d : diffs)
        std::printf("%d\t%s\t%s\t%s\t%s\t%s\n", d.param, d.name.c_str(), DspColourName(d.colour),
                    DspModeGroupName(d.modeGroup), d.dspText.c_str(), d.fileText.c_str());
    if (!write || diffs.empty())
        return diffs.empty() ? ExitOk : 1;
    std::string error;
    std::vector<std::string> backups;
    if (!WriteDspValuesIntoFiles(params, diffs, &error, &backups)) {
        std::fprintf(stderr, "The parameter files were not written:  %s\n", error.c_str());
        return ExitFileRefused;
    }
    std::printf("written=%zu\n", diffs.size());
    for (const std::string& b : backups)
        std::printf("backup=%s\n", b.c_str());
    return ExitOk;
}

// Undo (or redo) as the DSP window does it: the earlier value through the change path, recorded.
int dspUndo(Context& ctx, Args& args, bool redo) {
    const bool unlock = args.flag("--unlock-xparams");
    const bool sendAnyway = args.flag("--send-anyway");
    if (!args.empty())
        return usageError(std::string(redo ? "dsp redo" : "dsp undo") + ": unexpected argument " +
                          args.rest().front());
    TParams params("", "");
    if (!folderParams(ctx, params, false))
        return ExitFileRefused;
    LinkSession link(ctx);
    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    UsbScheduler queue;
    DspControl dsp(queue, DspRoute::Usb);
    dsp.Open(DspParamInfosFrom(params));
    if (!dsp.ReadDspStatus(usb)) {
        std::fprintf(stderr, "The DSP's status could not be read.\n");
        return ExitTransferFailed;
    }
    DspWorkbench bench(dsp, DspHistoryFolder());
    bench.open();
    DspUndoState s;
    s.linkUp = true;
    s.lockXparams = !unlock;
    s.statusKnown = true;
    s.colour = dsp.CurColour;
    s.modeGroup = dsp.ModeGroup;
    const DspChangeKind kind = redo ? DspChangeKind::Redo : DspChangeKind::Undo;
    DspUndoOutcome step = bench.Step(kind, s);
    // Where the DSP holds another value than the history expects, only --send-anyway sends. (Going past
    // the change instead, as the window offers, would last only as long as this run.)
    if (step.what == DspUndoOutcome::What::Ask && sendAnyway)
        step = bench.Step(kind, s, DspUndoAnswer{DspUndoChoice::Send, step.now});
    if (step.what == DspUndoOutcome::What::Ask) {
        const std::string question = step.text.substr(0, step.text.find('\n'));
        std::printf("refused=%s Nothing sent; --send-anyway sends it.\n", question.c_str());
        return ExitFileRefused;
    }
    if (step.what != DspUndoOutcome::What::Sent) {
        std::printf("refused=%s\n", step.text.c_str());
        return ExitFileRefused;
    }
    // What the scheduler's slot 42 does in the window.
    queue.withdraw(SlotSendParamValue);
    const bool sent = dsp.RunSendParamValue(usb);
    printChange(bench.records().back());
    if (!bench.writeError().empty())
        std::fprintf(stderr, "The history file cannot be written:  %s\n", bench.writeError().c_str());
    return sent ? ExitOk : ExitTransferFailed;
}

} // namespace tarnix::cli
