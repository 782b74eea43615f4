// tarnix-cli swr ...: SWR meter calibration files, their normalised tables, sending them to the
// controller and the live ADC readings.
#include "Cli.h"
#include "CliLink.h"
#include "CliSettings.h"

#include "base/Files.h"
#include "base/Messages.h"
#include "calibration/SwrLink.h"
#include "link/UUsb.h"
#include "shell/UIniData.h"

#include <cstdio>
#include <vector>

namespace tarnix::cli {

namespace {

// The record of a calibration file, or nullopt after the reason on standard error.
std::optional<SwrCalRecord> readRecord(const std::string& path) {
    // Unlike the summary's reader, a bad file stops the command rather than giving a zero record.
    // The path is used exactly as given.
    SwrFileRead read = readSwrCalFile(path);
    if (read.status == SwrFileStatus::Ok)
        return read.record;
    if (read.status == SwrFileStatus::WrongSize)
        std::fprintf(stderr, "%s\n", swrWrongSizeText(path, read.size).c_str());
    else
        std::fprintf(stderr, "Cannot open the calibration file %s\n", path.c_str());
    return std::nullopt;
}

// Every carriage return is dropped, so CRLF text prints as plain lines, followed by one final
// newline.
void printSendText(const std::string& text) {
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r')
            continue;
        lines += text[i];
    }
    std::printf("%s\n", lines.c_str());
}

int show(const std::string& path) {
    auto r = readRecord(path);
    if (!r)
        return ExitFileRefused;
    std::printf("PowerStep=%d\nFullScaleWatts=%d\nMismatchSeconds=%d\nMismatchWattsX10=%d\nComment=%s\n",
                r->PowerStep, r->FullScaleWatts, r->MismatchSeconds, r->MismatchWattsX10, r->Comment.c_str());
    // The points are numbered from 1 and printed as read from the file, without normalisation.
    for (size_t i = 0; i < SwrCalPoints; ++i)
        std::printf("%zu %d %d\n", i + 1, r->Points[i].Adc, r->Points[i].CentiWatts);
    return ExitOk;
}

// The working record normalised, or nullopt after the reason on standard error.
std::optional<SwrCalRecord> normalised(const std::string& path) {
    auto r = readRecord(path);
    if (!r)
        return std::nullopt;
    SwrCalRecord n;
    // Normalisation writes into a separate record, so the one read from the file is left
    // unchanged.
    SwrNormaliseResult result = Normalise(*r, n);
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.message.c_str());
        return std::nullopt;
    }
    return n;
}

int normalise(const std::string& path) {
    auto n = normalised(path);
    if (!n)
        return ExitFileRefused;
    for (const SwrCalPoint& p : n->Points)
        std::printf("%d %d\n", p.Adc, p.CentiWatts);
    return ExitOk;
}

// Saves the points of FROM (with a new comment when given) to TO as the calibration window's Save does:
// the tables are normalised on the way, a refusal is reported and the points are saved anyway.
int save(const std::string& to, Args& args) {
    const auto from = args.option("--from");
    const auto comment = args.option("--comment");
    if (!from || !args.empty())
        return usageError("usage: tarnix-cli swr save FILE --from SOURCE [--comment TEXT]");
    if (comment && comment->size() > 255)
        return usageError("swr save: the comment holds at most 255 characters");
    auto working = readRecord(*from);
    if (!working)
        return ExitFileRefused;
    if (comment)
        working->Comment = *comment;
    SwrCalRecord normalised;
    reportNormalise(Normalise(*working, normalised), messages());
    std::string error;
    if (!writeSwrCalFile(to, *working, &error)) {
        std::fprintf(stderr, "%s (%s)\n", SwrSaveFailedText, error.c_str());
        return ExitFileRefused;
    }
    return ExitOk;
}

int send(Context& ctx, const std::string& path) {
    std::optional<SwrChannel> channel;
    // The channel comes from the last four characters, compared with case: "cal.FWD" is refused,
    // and so is any name shorter than four characters.
    const std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    if (ext == ".fwd")
        channel = SwrChannel::Forward;
    else if (ext == ".ref")
        channel = SwrChannel::Reflected;
    if (!channel)
        return usageError("the file's name must end in .fwd (forward) or .ref (reflected)");
    // The table is normalised before the link is opened, so refused points never reach the
    // controller.
    auto n = normalised(path);
    if (!n)
        return ExitFileRefused;
    LinkSession link(ctx);
    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    const SwrSendResult r = SendSwrCalibration(usb, buildSwrCalPayload(*n, *channel));
    // The send text prints in every case. A header that was not sent gives ExitTransferFailed; a
    // sent table whose PC and controller checksums differ gives ExitChecksum.
    printSendText(swrSendText(r));
    if (!r.headerSent)
        return ExitTransferFailed;
    return r.pcChecksum == r.kelvoxChecksum ? ExitOk : ExitChecksum;
}

int adc(Context& ctx) {
    // The settings are loaded first because they name the calibration files used to convert ADC
    // readings to watts.
    loadSettingsForCli(ctx);
    SwrPollerState s;
    // Watts through the files the settings name; a missing file is warned about and converts to 0.
    LoadCalibrationFiles(s, ctx.settings.reg().FwdCalFile, ctx.settings.reg().RefCalFile, messages());
    LinkSession link(ctx);
    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    if (!PollSwrAdc(usb, s)) {
        std::printf("No ADC reading from the Kelvox\n");
        return ExitTransferFailed;
    }
    std::printf("forward adc=%u watts=%.2f\nreflected adc=%u watts=%.2f\n", s.ForwardAdc, s.ForwardWatts,
                s.ReflectedAdc, s.ReflectedWatts);
    return ExitOk;
}

int swr(Context& ctx, Args& args) {
    const auto& a = args.rest();
    const std::string usage = "usage: tarnix-cli swr show|normalise|send FILE, swr save FILE --from SOURCE "
                              "[--comment TEXT], or swr adc";
    if (a.empty())
        return usageError(usage);
    const std::string cmd = a[0];
    // save is tested before the two-argument check because it carries options. a[1] is the target
    // file, and the words after it become a fresh Args for --from and --comment.
    if (cmd == "save" && a.size() >= 2) {
        Args rest(std::vector<std::string>(a.begin() + 2, a.end()));
        return save(a[1], rest);
    }
    // adc takes no file, so it only matches when it stands alone.
    if (cmd == "adc" && a.size() == 1)
        return adc(ctx);
    if (a.size() != 2)
        return usageError(usage);
    if (cmd == "show")
        return show(a[1]);
    if (cmd == "normalise")
        return normalise(a[1]);
    if (cmd == "send")
        return send(ctx, a[1]);
    return usageError("unknown swr command " + cmd);
}

} // namespace

TARNIX_CLI_VERB("swr",
                "  swr show FILE                  a calibration file's settings and its 32 points\n"
                "  swr normalise FILE             the normalised table, 32 lines 'ADC CENTIWATTS';\n"
                "                                 exit 4 with the reason when the points are refused\n"
                "  swr send FILE                  normalise and send to the controller (.fwd forward,\n"
                "                                 .ref reflected); exit 5 when the checksums differ\n"
                "  swr save FILE --from SOURCE [--comment TEXT]\n"
                "                                 SOURCE's points (and the comment) saved to FILE as the\n"
                "                                 calibration window saves them\n"
                "  swr adc                        the live forward and reflected ADC readings and their\n"
                "                                 watts through the calibration files of the settings",
                swr);

} // namespace tarnix::cli
