// tarnix-cli dds ...: the DDS window's transactions from the command line, over the same core code.
#include "Cli.h"
#include "CliLink.h"
#include "CliNumbers.h"

#include "base/Text.h"
#include "controller/DdsEntry.h"
#include "controller/DdsTransactions.h"
#include "link/UUsb.h"
#include "shell/Transmitter.h"

#include <cstdio>
#include <string>

namespace tarnix::cli {

namespace {

std::string modeName(int mode) {
    static const char* const names[4] = {"LSB", "USB", "CWL", "CWH"};
    // Modes 0 to 3 have names; any other value prints as its number, e.g. 7 gives "7".
    return mode >= 0 && mode <= 3 ? names[mode] : std::to_string(mode);
}

// The decoded status, one field=value line each, then the two frequency texts as the window shows
// them.
void printStatus(const DdsStatusBlock& block) {
    const DdsStatus s = DecodeDdsStatus(block);
    // Any selection other than DdsVfoA is treated as B, both in the "selected" line and when
    // picking the mode and band of the selected VFO.
    const int sel = s.SelectedVfo;
    std::printf("vfoA=%d\nvfoB=%d\n", s.VfoA.Freq, s.VfoB.Freq);
    std::printf("selected=%c\n", sel == DdsVfoA ? 'A' : 'B');
    std::printf("mode=%s\nmodeA=%s\nmodeB=%s\n", modeName(s.vfo(sel).Mode).c_str(),
                modeName(s.VfoA.Mode).c_str(), modeName(s.VfoB.Mode).c_str());
    std::printf("band=%s\nbandA=%s\nbandB=%s\n", DdsBandLabel(sel == DdsVfoA ? s.BandA : s.BandB).c_str(),
                DdsBandLabel(s.BandA).c_str(), DdsBandLabel(s.BandB).c_str());
    std::printf("filterA=%d\nfilterB=%d\nip3A=%d\nip3B=%d\ncolourA=%d\ncolourB=%d\n", s.VfoA.Filter,
                s.VfoB.Filter, s.VfoA.IP3, s.VfoB.IP3, s.VfoA.Colour, s.VfoB.Colour);
    std::printf("split=%d\nrit=%d\nxit=%d\ntx=%d\nsmeter=%d\natten=%d\nnr=%d\n", s.Split, s.Rit, s.Xit,
                s.Transmitting, s.Smeter, s.Atten, s.Nr);
    // These two last lines are plain frequency texts, not field=value pairs.
    std::printf("%s\n%s\n", DdsFrequencyText(s.VfoA.Freq).c_str(), DdsFrequencyText(s.VfoB.Freq).c_str());
}

int readAndPrint(TUsb& usb) {
    // Zeroed first; when the status is incomplete nothing goes to standard output and the exit is
    // 3.
    DdsStatusBlock block{};
    if (!DdsReadStatus(usb, block)) {
        std::fprintf(stderr, "tarnix-cli: no complete DDS status from the controller\n");
        return ExitTransferFailed;
    }
    printStatus(block);
    return ExitOk;
}

int status(Context& ctx, Args& args) {
    if (!args.empty())
        return usageError("dds status takes no arguments");
    LinkSession link(ctx);
    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    return readAndPrint(usb);
}

int freq(Context& ctx, Args& args) {
    const auto& a = args.rest();
    // Exactly two arguments; the VFO letter is taken in either case.
    if (a.size() != 2 || (a[0] != "A" && a[0] != "a" && a[0] != "B" && a[0] != "b"))
        return usageError("usage: tarnix-cli dds freq A|B HZ");
    // Checked before the link opens: what the window's typed entry takes, nothing else.
    const auto hz = wholeArgument(a[1], DdsLowestHz, DdsEntryHighestHz);
    if (!hz)
        return usageError(
            "dds freq: " + a[1] + " is not a frequency the DDS window tunes to (a whole number of Hz from " +
            std::to_string(DdsLowestHz) + " to " + std::to_string(DdsEntryHighestHz) + ", e.g. 14307000)");
    LinkSession link(ctx);
    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    // VFO A is sent as 0, B as 1.
    const uint8_t vfo = a[0] == "A" || a[0] == "a" ? 0 : 1;
    if (!DdsSendFrequency(usb, static_cast<int32_t>(*hz), vfo)) {
        std::fprintf(stderr, "tarnix-cli: $$$DDS_F failed (not written)\n");
        return ExitTransferFailed;
    }
    return ExitOk;
}

// As a button of the window: the three bytes, then the status it asks for.
int button(Context& ctx, Args& args) {
    const auto& a = args.rest();
    // CODE must be exactly one character and at most two bytes follow; missing bytes stay 0, so
    // "F" and "F 0" send the same three bytes.
    if (a.empty() || a.size() > 3 || a[0].size() != 1)
        return usageError("usage: tarnix-cli dds button CODE [ARG1 [ARG2]] (CODE one character, e.g. F)");
    std::array<uint8_t, 3> bytes{static_cast<uint8_t>(a[0][0]), 0, 0};
    // Argument i fills byte i, so ARG1 and ARG2 become the second and third bytes.
    for (size_t i = 1; i < a.size(); ++i) {
        const auto v = parseInt32(a[i]);
        if (!v || *v < 0 || *v > 255)
            return usageError("dds button arguments are bytes, 0 to 255");
        bytes[i] = static_cast<uint8_t>(*v);
    }
    LinkSession link(ctx);
    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    // The status is read only after the button was written; a failed write exits 3 without reading
    // it.
    if (!DdsSendButton(usb, bytes)) {
        std::fprintf(stderr, "tarnix-cli: $$$DDS_B failed (not written)\n");
        return ExitTransferFailed;
    }
    return readAndPrint(usb);
}

int mox(Context& ctx, Args& args) {
    const auto& a = args.rest();
    if (a.size() != 1 || (a[0] != "on" && a[0] != "off"))
        return usageError("usage: tarnix-cli dds mox on|off");
    LinkSession link(ctx);
    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    const bool on = a[0] == "on";
    // The order is marked as coming from the command line through TxSource::Cli.
    if (!DdsSendMox(usb, on, TxSource::Cli)) {
        std::fprintf(stderr, "tarnix-cli: %s failed (not written)\n", on ? "$$$CTL_T" : "$$$CTL_R");
        // The order may have reached the controller: the link's close releases it.
        return ExitTransferFailed;
    }
    if (on) {
        // The one order that leaves the transmitter keyed when the program ends, as asked.
        transmitter().handOver();
        std::fprintf(stderr,
                     "tarnix-cli: the transmitter stays keyed; release it with: tarnix-cli dds mox off\n");
    }
    return ExitOk;
}

// The sub-command's own Args hold only what follows its name, so each handler checks its arguments
// from the start.
int dds(Context& ctx, Args& args) {
    if (args.empty())
        return usageError("dds needs a command (status, freq, button, mox)");
    const std::string cmd = args.rest().front();
    Args rest(std::vector<std::string>(args.rest().begin() + 1, args.rest().end()));
    if (cmd == "status")
        return status(ctx, rest);
    if (cmd == "freq")
        return freq(ctx, rest);
    if (cmd == "button")
        return button(ctx, rest);
    if (cmd == "mox")
        return mox(ctx, rest);
    return usageError("unknown dds command " + cmd);
}

} // namespace

// Registered at static initialisation like the other verbs.
TARNIX_CLI_VERB("dds",
                "  dds status                     the transceiver's state: field=value lines (vfoA, vfoB in\n"
                "                                 Hz, mode, band, split, rit, xit, tx, smeter, ...), then\n"
                "                                 the two frequency texts as the DDS window shows them\n"
                "  dds freq A|B HZ                tune a VFO ($$$DDS_F)\n"
                "  dds button CODE [ARG1 [ARG2]]  a front-panel action ($$$DDS_B, e.g. 'F 0' for the filter\n"
                "                                 of VFO A), then the status as above\n"
                "  dds mox on|off                 transmit ($$$CTL_T) or back to receive ($$$CTL_R)",
                dds);

} // namespace tarnix::cli
