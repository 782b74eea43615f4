// Link verbs: devices, version, send.
#include "CliLink.h"

#include "base/Pacer.h"
#include "base/Text.h"
#include "drivers/FtdiDriverFactory.h"
#include "dsp/LoaderRun.h"
#include "link/CommandCatalogue.h"
#include "link/Transaction.h"
#include "link/UUsb.h"
#include "sim/SimFault.h"
#include "sim/SimFtdiDriver.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tarnix::cli {

// The context is held by reference, so it must outlive the session; no driver exists until prepare
// or open runs.
LinkSession::LinkSession(const Context& ctx) : ctx_(ctx) {}

// The chooser installed by open captures that call's locals by reference, and driver_ is destroyed
// right after this body, so both are cleared from the run's link here; otherwise it would keep
// pointers to freed objects.
LinkSession::~LinkSession() {
    TUsb& link = usb();
    if (link.IsOpen)
        link.CloseLink();
    link.setChooser(nullptr);
    link.setDriver(nullptr);
}

TUsb& LinkSession::usb() const {
    return *ctx_.link;
}

// Null whenever the installed driver is not a simulator, which is why prepare tests the pointer
// before presetting anything.
SimFtdiDriver* LinkSession::simulator() const {
    return simulatorOf(driver_.get());
}

// A second call keeps the driver already made and returns ExitOk, so open can call this after a
// verb has already prepared. The factory's error text becomes a usage error.
int LinkSession::prepare() {
    if (driver_)
        return ExitOk;
    LinkOptions o;
    o.sim = ctx_.sim;
    o.simState = ctx_.simState;
    o.simFaults = ctx_.simFaults;
    o.trace = ctx_.trace;
    o.traceTransactions = ctx_.traceTransactions;
    std::string error;
    driver_ = makeFtdiDriver(o, &error);
    if (!driver_)
        return usageError(error);
    // Simulated controllers run the DSP parameter sets of the Vantor folder given for the run.
    if (SimFtdiDriver* sim = simulator(); sim && ctx_.vantor) {
        std::string why;
        // A folder without a readable parameter image only warns: the run goes on with the
        // simulator's own parameters.
        if (auto image = ParamImageOfFolder(*ctx_.vantor, &why))
            sim->presetDspParams(*image);
        else
            std::fprintf(stderr, "tarnix-cli: the simulator keeps its own DSP parameters: %s\n", why.c_str());
    }
    // The link gets a raw pointer; ownership stays in driver_, which lives as long as the session.
    usb().setDriver(driver_.get());
    // Driver errors are results here, not messages.
    usb().ErrorReportEnabled = false;
    return ExitOk;
}

// The chooser returns the 1-based index of the entry whose serial is --serial, e.g. serials A, B
// and --serial B give 2. Without --serial it returns 0 and sets several, which later selects the
// several-controllers message.
int LinkSession::open(bool statusOnStdout) {
    if (int rc = prepare(); rc != ExitOk)
        return rc;
    bool several = false;
    const std::string wanted = ctx_.serial;
    TUsb& link = usb();
    link.setChooser([&](const std::vector<TUsbDeviceEntry>& entries) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (!wanted.empty() && entries[i].Serial == wanted)
                return static_cast<int>(i) + 1;
        several = wanted.empty();
        return 0;
    });
    bool up = link.CheckLink();
    // The link can come up on a controller the chooser never saw; if its serial is not the one
    // asked for, it is closed and treated as no link. Example: one controller X with --serial Y
    // ends in "no controller with serial number Y".
    if (up && !wanted.empty() && link.SerialNumber != wanted) {
        link.CloseLink();
        up = false;
    }
    if (!up) {
        if (several) {
            std::fprintf(stderr, "tarnix-cli: several controllers found; choose one with --serial S:\n");
            for (int i = 0; i < link.DeviceCount; ++i)
                std::fprintf(stderr, "  %s\n",
                             TUsb::ChoiceLine(link.Devices[static_cast<size_t>(i)]).c_str());
        } else if (!wanted.empty() && link.DeviceCount > 0) {
            std::fprintf(stderr, "tarnix-cli: no controller with serial number %s\n", wanted.c_str());
        }
        // The detail goes to standard error, but the no-link text always goes to standard output,
        // whichever failure occurred.
        std::printf("%s\n", link.NoLinkText().c_str());
        return ExitNoController;
    }
    // Verbs whose standard output is data pass false, so the status line stays out of their
    // results.
    std::fprintf(statusOnStdout ? stdout : stderr, "%s\n", link.LinkText().c_str());
    return ExitOk;
}

namespace {

// Only the driver is installed, not the link opened. Each FTDI device is described by its
// enumeration index; only those whose upper-cased description contains KELVOX reach standard
// output. Because of that, the printed indexes can have gaps. If the device count cannot be read,
// found stays 0 and the verb ends with ExitNoController.
int devicesVerb(Context& ctx, Args& args) {
    if (args.flag("--help")) {
        std::printf("tarnix-cli devices: lists the controllers found (index, description, serial), and on\n"
                    "standard error the other FTDI devices present.\n\n"
                    "--sim-fault FAULT:\n%s\n",
                    simFaultSyntax().c_str());
        return ExitOk;
    }
    if (!args.empty())
        return usageError("devices takes no arguments");
    LinkSession link(ctx);
    if (int rc = link.prepare(); rc != ExitOk)
        return rc;
    TUsb& usb = link.usb();
    usb.ErrorReportEnabled = false;
    int found = 0;
    std::vector<std::string> others; // FTDI devices that are not a Kelvox, for the user's information
    if (usb.GetFTDeviceCount() == FT_OK) {
        for (uint32_t i = 0; i < usb.FtDeviceCount; ++i) {
            if (usb.GetFTDeviceDescription(i) != FT_OK)
                continue;
            // DeviceString is the output of every query, so the description is copied before the
            // serial query overwrites it; a failed serial query leaves the column empty.
            std::string description = usb.DeviceString;
            std::string serial = usb.GetFTDeviceSerialNo(i) == FT_OK ? usb.DeviceString : std::string();
            std::string line = std::to_string(i) + "\t" + description + "\t" + serial;
            if (toUpper(description).find("KELVOX") == std::string::npos) {
                others.push_back(line);
                continue;
            }
            std::printf("%s\n", line.c_str());
            ++found;
        }
    }
    if (!others.empty()) {
        std::fprintf(stderr, "tarnix-cli: other FTDI devices (no KELVOX in their description):\n");
        for (const std::string& line : others)
            std::fprintf(stderr, "  %s\n", line.c_str());
    }
    if (found == 0) {
        std::fprintf(stderr, "%s\n", usb.NoLinkText().c_str());
        return ExitNoController;
    }
    return ExitOk;
}

int versionVerb(Context& ctx, Args& args) {
    if (!args.empty())
        return usageError("version takes no arguments");
    LinkSession link(ctx);
    // open prints the status line on standard output, so the version line follows it there.
    if (int rc = link.open(); rc != ExitOk)
        return rc;
    std::string version = link.usb().QueryVersion();
    if (version.empty()) {
        std::fprintf(stderr, "tarnix-cli: the controller did not report its firmware version\n");
        return ExitTransferFailed;
    }
    std::printf("%s\n", KelvoxReadyText(version).c_str());
    return ExitOk;
}

// Every option is parsed and checked before the link is opened, so a usage error never touches the
// controller.
int sendVerb(Context& ctx, Args& args) {
    auto payloadText = args.option("--payload");
    auto replyText = args.option("--reply");
    auto pauseText = args.option("--pause");
    if (args.rest().size() != 1)
        return usageError("send needs one command, e.g. send '$$$DSP_A'");
    std::string text = args.rest()[0];
    if (text.size() > 16)
        return usageError("a command is at most 16 characters");
    std::string payload;
    if (payloadText) {
        auto bytes = parseHexBytes(*payloadText);
        if (!bytes)
            return usageError("--payload needs hexadecimal byte pairs, e.g. --payload '0B 00 41'");
        payload = *bytes;
    }
    std::optional<int> replyBytes, pauseMs;
    if (replyText) {
        replyBytes = parseInt32(*replyText);
        if (!replyBytes || *replyBytes < 0 || *replyBytes > static_cast<int>(D2XXBufferSize))
            return usageError("--reply needs a byte count from 0 to 20480");
    }
    if (pauseText) {
        pauseMs = parseInt32(*pauseText);
        if (!pauseMs || *pauseMs < 0 || *pauseMs > 60000)
            return usageError("--pause needs milliseconds from 0 to 60000");
    }

    // Known commands take their shape from the catalogue; the options override it.
    CommandInfo c;
    // An unknown command keeps a default-constructed shape; only its text is set.
    if (const CommandInfo* known = findCommand(text))
        c = *known;
    c.text = text;
    // The note only appears for a fixed-size command without a count field. Example: a catalogue
    // size of 3 with --payload '0B 00' prints "expects 3 payload bytes, sending 2", and then the
    // size given is sent.
    if (c.payloadBytes > 0 && static_cast<int>(payload.size()) != c.payloadBytes &&
        c.count == CountField::None)
        std::fprintf(stderr, "tarnix-cli: note: %s expects %d payload bytes, sending %zu\n", text.c_str(),
                     c.payloadBytes, payload.size());
    if (payloadText && c.payloadBytes >= 0 && c.count == CountField::None)
        c.payloadBytes = static_cast<int>(payload.size());
    // --reply 0 means no reply is read; any N above 0 reads one block of N bytes.
    if (replyBytes) {
        c.reply = *replyBytes > 0 ? ReplyKind::Block : ReplyKind::None;
        c.replyBytes = *replyBytes;
        c.replyBlocks = 1;
    }
    if (pauseMs)
        c.pauseBeforeReply = *pauseMs;

    LinkSession link(ctx);
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    std::vector<uint8_t> bytes(payload.begin(), payload.end()), reply;
    // A failure is described by the reply kind: with no reply expected, only the write can have
    // failed.
    if (!usbTransact(link.usb(), c, bytes, reply)) {
        std::fprintf(stderr, "tarnix-cli: %s failed (%s)\n", text.c_str(),
                     c.reply == ReplyKind::None ? "not written" : "no complete reply");
        return ExitTransferFailed;
    }
    if (c.reply != ReplyKind::None)
        std::printf("%s\n", hexBytes(reply.data(), reply.size()).c_str());
    return ExitOk;
}

} // namespace

TARNIX_CLI_VERB(
    "devices",
    "  devices                 list the controllers found: index, description, serial (the other\n"
    "                          FTDI devices on standard error)",
    devicesVerb);
TARNIX_CLI_VERB("version",
                "  version                 open the link and show the controller's firmware version",
                versionVerb);
TARNIX_CLI_VERB("send",
                "  send CMD [--payload HEX] [--reply N] [--pause MS]\n"
                "                          one raw transaction; the reply is printed as hexadecimal",
                sendVerb);

} // namespace tarnix::cli
