// tarnix-cli tft-flash, lumo and debug: the colour display's flash, the display board's I2C address
// and signature row, and the controller's lists of its variables and ports, as the windows do them.
#include "Cli.h"
#include "CliLink.h"
#include "CliNumbers.h"

#include "base/Pacer.h"
#include "diagnostics/DebugLists.h"
#include "diagnostics/LumoDisplay.h"
#include "diagnostics/TftFlash.h"
#include "link/UUsb.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>

namespace tarnix::cli {
namespace {

// --- tft-flash -------------------------------------------------------------------------------------

const char* const FlashUsage = "usage: tarnix-cli tft-flash FILE [--timing]";

// The wall time of the transfer next to the pauses it prescribes.
class FlashTiming {
public:
    // When timing is off, the object does nothing. When it is on, it wraps the pacer's pause hook
    // so that each prescribed pause is added to pausedMs_ and then passed on to the hook that was
    // already installed. The start time is taken after the hook is in place.
    explicit FlashTiming(bool on) : on_(on) {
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
    // Puts the earlier hook back. The installed lambda captures this, so the object must not
    // outlive the scope in which the hook is wanted.
    ~FlashTiming() {
        if (on_)
            pacer().onPause = previous_;
    }
    void report() const {
        if (!on_)
            return;
        // above is the percentage by which the wall time exceeds the prescribed pauses. For
        // example, a wall time of 1050 ms against 1000 ms of pauses gives 5.00 %. With no pauses
        // it is 0.
        const double wall =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
        const double above =
            pausedMs_ > 0 ? (wall - static_cast<double>(pausedMs_)) * 100.0 / static_cast<double>(pausedMs_)
                          : 0;
        std::fprintf(stderr, "timing: wall %.1f ms, prescribed pauses %lld ms, %.2f %% above\n", wall,
                     pausedMs_, above);
    }

private:
    bool on_;
    std::function<void(int)> previous_;
    long long pausedMs_ = 0;
    std::chrono::steady_clock::time_point start_;
};

// While it lives, SIGINT asks the transfer to stop instead of ending the program (a second one ends it).
class InterruptCancels {
public:
    // The handler is a captureless lambda, so it can convert to a plain function pointer, and for
    // the same reason the flag is static. The first SIGINT only sets the flag. A second one calls
    // _Exit(130) at once.
    InterruptCancels() {
        asked_ = 0;
        previous_ = std::signal(SIGINT, [](int) {
            if (asked_)
                std::_Exit(130);
            asked_ = 1;
        });
    }
    // Restores whatever SIGINT handler was installed before.
    ~InterruptCancels() { std::signal(SIGINT, previous_); }
    static bool asked() { return asked_ != 0; }

private:
    static inline volatile std::sig_atomic_t asked_ = 0;
    void (*previous_)(int);
};

// The file is loaded and checked before the link opens. A refused file prints its refusal and
// exits with ExitFileRefused.
int tftFlashVerb(Context& ctx, Args& args) {
    const bool timing = args.flag("--timing");
    if (args.rest().size() != 1)
        return usageError(FlashUsage);
    const FlashFile file = LoadFlashFile(args.rest()[0]);
    if (!file.ok()) {
        std::fprintf(stderr, "%s\n", file.refusal.c_str());
        return ExitFileRefused;
    }
    LinkSession link(ctx);
    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    FlashResult r;
    {
        // The inner block ends the timing hook and the SIGINT handler before the results are
        // printed, so a Ctrl-C after the transfer ends the program normally.
        FlashTiming t(timing);
        // Ctrl-C stops the transfer before its next piece, as the window's Cancel does.
        InterruptCancels interrupt;
        // Progress on one line of the terminal; the "bytes sent" line ends it.
        r = SendFlashImage(
            usb, file.image,
            [](const FlashStep& step) {
                // \r redraws the same terminal line. The final step adds a newline; the other
                // steps pad with four spaces to cover the tail of a longer earlier line.
                std::fprintf(stderr, "\r%s  %s%s", step.report.c_str(), FlashProgressDetail(step).c_str(),
                             step.done ? "\n" : "    ");
                std::fflush(stderr);
            },
            [] { return InterruptCancels::asked(); });
        t.report();
    }
    // A failure is checked before a cancel. Both exit with ExitTransferFailed, which the help
    // calls exit 3.
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", r.failure.c_str());
        return ExitTransferFailed;
    }
    if (r.cancelled) {
        std::string text = FlashCancelledText(r.written, static_cast<int64_t>(file.image.size()));
        std::erase(text, '\r'); // a terminal's lines end with LF alone
        std::fprintf(stderr, "\n%s\n", text.c_str());
        return ExitTransferFailed;
    }
    // Both checksums go to standard output. When they disagree, the verdict goes to standard error
    // and the exit is ExitChecksum, which the help calls exit 5.
    std::printf("%s\n%s\n", FlashChecksumText(r.checksum).c_str(),
                FlashRecChecksumText(r.controllerChecksum).c_str());
    if (FlashChecksumsAgree(r))
        return ExitOk;
    std::fprintf(stderr, "%s\n", FlashChecksumVerdict(r).c_str());
    return ExitChecksum;
}

// --- lumo ------------------------------------------------------------------------------------------

const char* const LumoUsage = "usage: tarnix-cli lumo address [VALUE] | lumo sigrow [N VALUE]";

int lumoAddress(TUsb& usb, const std::vector<std::string>& a) {
    if (a.size() == 2) {
        // The value is parsed over the whole long long range, so a number outside 0..111 reaches
        // LumoAddressRangeText and gets its specific message. Only text that is not a number gets
        // the generic one.
        const std::optional<long long> any = wholeOrHexArgument(a[1], std::numeric_limits<long long>::min(),
                                                                std::numeric_limits<long long>::max());
        if (!any)
            return usageError("the address is a number from 0 to 111 (0x6F)");
        if (!LumoAddressInRange(*any))
            return usageError(LumoAddressRangeText(*any));
        const std::optional<long long> v = any;
        // The narrowing to uint8_t relies on the range check just above.
        if (!SendLumoAddress(usb, static_cast<uint8_t>(*v))) {
            std::fprintf(stderr, "%s\n", LumoAddressSendFailed);
            return ExitTransferFailed;
        }
        std::fprintf(stderr, "%s\n", LumoAddressSentText().c_str());
    }
    // The address is read back after a set and also when no value is given.
    uint8_t address = 0;
    if (!ReadLumoAddress(usb, address)) {
        std::fprintf(stderr, "%s\n", LumoAddressReadFailed);
        return ExitTransferFailed;
    }
    std::printf("address %d hex %s\n", address, HexByteText(address).c_str());
    // A non-empty flag for the address read back is printed to standard error after the address.
    if (const std::string flag = LumoAddressReadFlag(address); !flag.empty())
        std::fprintf(stderr, "%s\n", flag.c_str());
    return ExitOk;
}

int lumoSigRow(TUsb& usb, const std::vector<std::string>& a) {
    if (a.size() == 3) {
        // N runs from SigRowFirstWritable to the last byte of the row, and the value from 0 to
        // 255. Both are checked before anything is sent.
        const std::optional<long long> n = wholeOrHexArgument(a[1], SigRowFirstWritable, SigRowBytes - 1);
        const std::optional<long long> v = wholeOrHexArgument(a[2], 0, 255);
        if (!n)
            return usageError("N is a byte number from 1 to 15 (byte 0 is the address: lumo address)");
        if (!v)
            return usageError("VALUE is a number from 0 to 255");
        if (!SendSignatureByte(usb, static_cast<int>(*n), static_cast<uint8_t>(*v))) {
            std::fprintf(stderr, "%s\n", SigRowSendFailed);
            return ExitTransferFailed;
        }
        std::fprintf(stderr, "%s\n", SigRowByteSentText(static_cast<int>(*n)).c_str());
        // Waits the store pause after a write so the read that follows sees the new byte.
        usb.Clock().pause(SigRowStorePauseMs());
    }
    std::array<uint8_t, SigRowBytes> row{};
    if (!ReadSignatureRow(usb, row)) {
        std::fprintf(stderr, "%s\n", SigRowReadFailed);
        return ExitTransferFailed;
    }
    // Each row is printed as its index, then the byte in decimal, hexadecimal, binary and as a
    // character.
    for (int i = 0; i < SigRowBytes; ++i) {
        const uint8_t b = row[static_cast<size_t>(i)];
        std::printf("%2d %3d %s %s %s\n", i, b, HexByteText(b).c_str(), SigRowBinText(b).c_str(),
                    SigRowCharText(b).c_str());
    }
    return ExitOk;
}

// Four forms are accepted: "address", "address VALUE", "sigrow" and "sigrow N VALUE". The link is
// opened only for these.
int lumoVerb(Context& ctx, Args& args) {
    const auto& a = args.rest();
    if (a.empty() ||
        !((a[0] == "address" && a.size() <= 2) || (a[0] == "sigrow" && (a.size() == 1 || a.size() == 3))))
        return usageError(LumoUsage);
    LinkSession link(ctx);
    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    return a[0] == "address" ? lumoAddress(usb, a) : lumoSigRow(usb, a);
}

// --- debug -----------------------------------------------------------------------------------------

const char* const DebugUsage = "usage: tarnix-cli debug vars|ports";

int debugVerb(Context& ctx, Args& args) {
    const auto& a = args.rest();
    if (a.size() != 1 || (a[0] != "vars" && a[0] != "ports"))
        return usageError(DebugUsage);
    LinkSession link(ctx);
    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    DebugListReader reader;
    const DebugExchange e = reader.RequestDebugList(usb, a[0] == "vars" ? DebugList::Vars : DebugList::Ports);
    // A non-zero queueEmptyCount marks no reply in time; otherwise the reply was too short.
    if (!e.replied) {
        std::fprintf(stderr, "tarnix-cli: %s\n",
                     reader.queueEmptyCount ? "no reply within 4 seconds" : "the reply was too short");
        return ExitTransferFailed;
    }
    // Items are printed even when the list turns out incomplete. The checks below then set the
    // exit code.
    for (const TVarDataObj& o : e.parse.items)
        std::printf("%s %s %s\n", o.Name.c_str(), o.VarType.c_str(), DebugValueText(o).c_str());
    // An incomplete list exits with ExitChecksum. That covers a missing END line, an item count
    // that differs from the one END states, or a cut in either the exchange or the parse.
    if (!e.parse.endFound || !e.parse.countMatches || e.cut || e.parse.cut) {
        std::fprintf(stderr, "tarnix-cli: the list came incomplete or cut: %zu items%s\n",
                     e.parse.items.size(),
                     e.parse.endFound ? ", not the number its END line says" : ", no END line");
        return ExitChecksum;
    }
    return ExitOk;
}

} // namespace

TARNIX_CLI_VERB(
    "tft-flash",
    "  tft-flash FILE [--timing]       send a *.DF file to the colour display's flash through the\n"
    "                                  controller (progress, percentage and time left on standard\n"
    "                                  error; Ctrl-C stops between pieces, exit 3); prints both\n"
    "                                  checksums, exit 5 when they differ",
    tftFlashVerb);
TARNIX_CLI_VERB(
    "lumo",
    "  lumo address [VALUE]            the display board's I2C address (0..111), set to VALUE first\n"
    "  lumo sigrow [N VALUE]           its user signature row bytes 0..15 (number, hex, binary,\n"
    "                                  character), byte N (1..15) set to VALUE first",
    lumoVerb);
TARNIX_CLI_VERB("debug",
                "  debug vars | debug ports        the controller's variable or port list, one\n"
                "                                  \"name type value\" line per item",
                debugVerb);

} // namespace tarnix::cli
