// tarnix-cli ports, dac and rtc: the processor's port registers, the front-end DACs and the
// real-time clock, with the diagnostics windows' texts for failures.
#include "Cli.h"
#include "CliLink.h"
#include "CliNumbers.h"

#include "base/Messages.h"
#include "base/Pacer.h"
#include "diagnostics/I2cDevices.h"
#include "diagnostics/PortDiag.h"
#include "diagnostics/RtcClock.h"
#include "link/UUsb.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace tarnix::cli {

namespace {

// Prints one line per byte of the image, in order: the port letter at the same index of
// PortLetters, then the byte as two upper-case hexadecimal digits.
void printPorts(const PortImage& ports) {
    for (size_t p = 0; p < ports.size(); ++p)
        std::printf("PORT%c=%02X\n", PortLetters[p], ports[p]);
}

// A step's failure as the port diagnostic window words it.
int portFailure(DiagStep step, const char* dataText) {
    // A CommandFailed step always gets the shared request text. Any other failed step gets the
    // caller's data text, which is the write text or the read text. Either way the verb exits with
    // ExitTransferFailed.
    messages().warning(step == DiagStep::CommandFailed ? PortRequestFailedText : dataText);
    return ExitTransferFailed;
}

// Only "read", or "write" with one hex argument, is accepted. The hex argument is parsed before
// the link opens, so a usage error never reaches the device.
int portsVerb(Context& ctx, Args& args) {
    const auto& rest = args.rest();
    const bool read = rest.size() == 1 && rest[0] == "read";
    const bool write = rest.size() == 2 && rest[0] == "write";
    if (!read && !write)
        return usageError("usage: tarnix-cli ports read | ports write HEX22");
    std::optional<PortImage> out;
    // The assignment inside the test keeps the parsed image in out. A nullopt from parsePortsHex
    // stops the verb with the eleven-byte usage text.
    if (write && !(out = parsePortsHex(rest[1])))
        return usageError("ports write needs eleven bytes as 22 hexadecimal digits (ports A to L)");

    LinkSession link(ctx);

    TUsb& usb = link.usb();
    // A failed open ends the verb with the link's own exit code, passed through unchanged.
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    if (write) {
        // The image is masked before it is sent, and the masked image is what gets printed. The
        // output shows what the controller received, with the bits the help text names as forced
        // to 0, rather than what was typed.
        const PortImage sent = maskedPorts(*out);
        if (DiagStep step = WritePortImage(usb, sent); step != DiagStep::Ok)
            return portFailure(step, PortWriteFailedText);
        // Waits out the settle time that belongs to the "$$$DIA_W" command before printing and
        // returning.
        usb.Clock().pause(settleMs(command("$$$DIA_W")));
        printPorts(sent);
        return ExitOk;
    }
    PortImage in{};
    if (DiagStep step = ReadPortImage(usb, in); step != DiagStep::Ok)
        return portFailure(step, PortReadFailedText);
    printPorts(in);
    return ExitOk;
}

// Only "read", or "set M|S VALUE", is accepted. The channel letter and the value are checked
// before the link opens. After a set, both values are read back and printed, so the output is what
// the controller reports, not the requested number.
int dacVerb(Context& ctx, Args& args) {
    const auto& rest = args.rest();
    const bool read = rest.size() == 1 && rest[0] == "read";
    const bool set = rest.size() == 3 && rest[0] == "set";
    if (!read && !set)
        return usageError("usage: tarnix-cli dac read | dac set M|S VALUE");
    std::optional<int> value;
    if (set) {
        if (rest[1] != "M" && rest[1] != "S")
            return usageError("dac set: M (mixer bias) or S (squarer symmetry)");
        // The bounds are 0 and DacMax, and the usage text gives that range as 0 to 4095. Text that
        // is not a whole number, or is outside the range, yields nullopt.
        const auto v = wholeArgument(rest[2], 0, DacMax);
        if (!v)
            return usageError("dac set: VALUE is a whole number from 0 to 4095");
        value = static_cast<int>(*v);
    }
    LinkSession link(ctx);
    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    // The first character of the already-checked letter, 'M' or 'S', tells SendDacValue which
    // converter to set.
    if (set && !SendDacValue(usb, rest[1][0], *value)) {
        std::fprintf(stderr, "Failed to send the DAC value\n");
        return ExitTransferFailed;
    }
    // This read runs for both "read" and "set". When the set itself fails, the verb returns before
    // reaching it.
    auto v = ReadDacValues(usb);
    if (!v) {
        std::fprintf(stderr, "Failed to read the DAC values\n");
        return ExitTransferFailed;
    }
    std::printf("mixer=%d\nsquarer=%d\n", v->mixer, v->squarer);
    return ExitOk;
}

// --- rtc ----------------------------------------------------------------------------------------------

// The register's byte; a failure is reported in the clock window's words.
std::optional<uint8_t> readRegister(TUsb& usb, RtcRegister r) {
    uint8_t b = 0;
    DiagStep step = ReadRtcRegister(usb, r, b);
    if (step == DiagStep::Ok)
        return b;
    messages().error(step == DiagStep::DataFailed ? rtcRegister(r).readFailedText
                                                  : "Failed to send the clock request");
    return std::nullopt;
}

// The 96-byte hardware block is read whole, but only its byte at RtcHardwareByte decides the kind.
// A failed read is reported with the text of RtcUnknown.
std::optional<RtcKind> readKind(TUsb& usb) {
    std::array<uint8_t, 96> hw{};
    if (ReadRtcHardware(usb, hw) != DiagStep::Ok) {
        messages().error(rtcKindText(RtcUnknown));
        return std::nullopt;
    }
    return rtcKindOfHardware(hw[RtcHardwareByte]);
}

bool printDateTime(TUsb& usb) {
    RtcBlock b{};
    if (ReadRtcDateTime(usb, b) != DiagStep::Ok) {
        messages().error("Failed to read the clock's date and time");
        return false;
    }
    const RtcDateTime t = dateTimeOfBlock(b);
    std::printf("date=%04d-%02d-%02d\ntime=%02d:%02d:%02d\n", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
    return true;
}

// Prints "field=value" of one register, read back from the clock.
bool printRegister(TUsb& usb, RtcKind kind, RtcRegister r) {
    // A failed read has already been reported by readRegister, so this only returns false.
    auto b = readRegister(usb, r);
    if (!b)
        return false;
    switch (r) {
    case RtcRegister::Fout: {
        auto lines = rtcFoutLines(kind);
        // The register byte is an index into the kind's list of output lines, and each entry is
        // printed by its length. A byte beyond the list is printed as "#" and the number, e.g.
        // "fout=#9".
        if (*b < lines.size())
            std::printf("fout=%.*s\n", static_cast<int>(lines[*b].size()), lines[*b].data());
        else
            std::printf("fout=#%d\n", *b);
        break;
    }
    case RtcRegister::Atr:
        // Trimming is printed with two decimals; aging and offset are printed with one.
        std::printf("trimming=%s\n", rtcNumberText(decodeAtr(*b), 2).c_str());
        break;
    case RtcRegister::Aging:
        std::printf("aging=%s\n", rtcNumberText(decodeAging(*b), 1).c_str());
        break;
    case RtcRegister::Offset:
        std::printf("offset=%s\n", rtcNumberText(decodeOffset(*b), 1).c_str());
        break;
    }
    return true;
}

// Prints only the part of the kind's text after its first ": ".
int rtcShow(TUsb& usb, RtcKind kind) {
    std::string text = rtcKindText(kind);
    std::printf("kind=%s\n", text.substr(text.find(": ") + 2).c_str());
    bool ok = true;
    if (rtcHasClock(kind)) {
        // Each line has the form ok = print && ok, so the print runs first and is never skipped
        // after an earlier failure. One failure still turns the whole result into
        // ExitTransferFailed.
        ok = printDateTime(usb) && ok;
        // The ATR register is shown only for an ISL1220 and the aging register only for a DS3231.
        // The offset is shown even for a kind without a clock.
        if (kind == RtcIsl1220)
            ok = printRegister(usb, kind, RtcRegister::Atr) && ok;
        if (kind == RtcDs3231)
            ok = printRegister(usb, kind, RtcRegister::Aging) && ok;
        ok = printRegister(usb, kind, RtcRegister::Fout) && ok;
    }
    ok = printRegister(usb, kind, RtcRegister::Offset) && ok;
    return ok ? ExitOk : ExitTransferFailed;
}

// After a successful send, the clock is read back and printed. A failed read-back still gives
// ExitTransferFailed even though the send went through.
int sendDateTime(TUsb& usb, const RtcDateTime& t) {
    if (DiagStep step = SendRtcDateTime(usb, rtcBlockOf(t)); step != DiagStep::Ok) {
        messages().error(RtcSendTimeFailedText);
        return ExitTransferFailed;
    }
    return printDateTime(usb) ? ExitOk : ExitTransferFailed;
}

// A failed send is reported with that register's own set-failure text. Otherwise the register is
// read back through printRegister, which decides the exit code.
int sendRegister(TUsb& usb, RtcKind kind, RtcRegister r, uint8_t byte) {
    DiagStep step = SendRtcRegister(usb, r, byte);
    if (step != DiagStep::Ok) {
        messages().error(rtcRegister(r).setFailedText);
        return ExitTransferFailed;
    }
    return printRegister(usb, kind, r) ? ExitOk : ExitTransferFailed;
}

// "2031-05-06 07:08:09" or "2031-05-06T07:08:09".
std::optional<RtcDateTime> parseDateTime(const std::string& text) {
    RtcDateTime t;
    char sep = 0;
    int used = 0;
    // The %n count does not add to sscanf's return, so a full match returns 7. Requiring used to
    // equal the text's length refuses trailing text: "2031-05-06 07:08:09" uses all 19 characters,
    // while a trailing "Z" makes used 19 against a length of 20. Field ranges are not checked
    // here.
    if (std::sscanf(text.c_str(), "%d-%d-%d%c%d:%d:%d%n", &t.year, &t.month, &t.day, &sep, &t.hour, &t.minute,
                    &t.second, &used) != 7 ||
        (sep != ' ' && sep != 'T') || static_cast<size_t>(used) != text.size())
        return std::nullopt;
    return t;
}

int rtcVerb(Context& ctx, Args& args) {
    const auto& rest = args.rest();
    const bool show = rest.size() == 1 && rest[0] == "show";
    const bool setUtc = rest.size() == 1 && rest[0] == "set-utc";
    const bool set = rest.size() == 3 && rest[0] == "set";
    if (!show && !setUtc && !set)
        return usageError("usage: tarnix-cli rtc show | rtc set-utc | rtc set FIELD VALUE");

    // What a set would send, checked before the link is opened.
    std::optional<RtcDateTime> when;
    std::optional<double> value;
    if (set) {
        const std::string& field = rest[1];
        if (field == "datetime") {
            when = parseDateTime(rest[2]);
            if (!when)
                return usageError("rtc set datetime needs \"YYYY-MM-DD HH:MM:SS\" (UTC)");
            // Year and calendar errors end the verb with ExitUsage and their own texts before the
            // link is opened.
            switch (checkForSend(*when)) {
            case RtcSendCheck::YearOutOfRange:
                messages().error(RtcYearRangeText);
                return ExitUsage;
            case RtcSendCheck::InvalidDate:
                messages().error(RtcInvalidDateText);
                return ExitUsage;
            case RtcSendCheck::Ok:
                break;
            }
        } else if (field == "fout" || field == "trimming" || field == "aging" || field == "offset") {
            // fout is only bounded to a byte here. Its true limit depends on the clock's kind,
            // which is known only after the link is open.
            struct Range {
                const char* field;
                double lo, hi;
            } ranges[] = {{"fout", 0, 255},
                          {"trimming", AtrMin, AtrMax},
                          {"aging", AgingMin, AgingMax},
                          {"offset", OffsetMin, OffsetMax}};
            // Only the row whose name equals the field parses the value, so value is set exactly
            // once. A refusal quotes both bounds with two decimals.
            for (const Range& r : ranges)
                if (field == r.field && !(value = decimalArgument(rest[2], r.lo, r.hi)))
                    return usageError("rtc set " + field + ": " + rest[2] + " is outside " +
                                      rtcNumberText(r.lo, 2) + " to " + rtcNumberText(r.hi, 2));
        } else {
            return usageError("rtc set FIELD: datetime, fout, trimming, aging or offset");
        }
    }

    LinkSession link(ctx);

    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;
    // The kind is read for every form, because show, the clock check and the per-kind register
    // rules all depend on it.
    auto kind = readKind(usb);
    if (!kind)
        return ExitTransferFailed;
    if (show)
        return rtcShow(usb, *kind);

    // set-utc is handled as a datetime set. offset is the only field allowed on a kind without a
    // clock.
    const std::string field = set ? rest[1] : "datetime";
    const bool needsClock = field != "offset";
    if (needsClock && !rtcHasClock(*kind)) {
        messages().error(std::string("The controller has no clock to set (") + rtcKindText(*kind) + ")");
        return ExitTransferFailed;
    }
    // Uses the current PC time converted by pcClockAsUtc; no argument is involved.
    if (setUtc)
        return sendDateTime(usb, pcClockAsUtc(std::time(nullptr)));
    if (field == "datetime")
        return sendDateTime(usb, *when);
    if (field == "offset")
        return sendRegister(usb, *kind, RtcRegister::Offset, encodeOffset(*value));
    if (field == "fout") {
        const size_t lines = rtcFoutLines(*kind).size();
        // The value must be whole and below the kind's number of lines. With 8 lines, 7 is
        // accepted, while 7.5 and 8 are refused. This is a usage error even though the link is
        // already open.
        if (*value != std::floor(*value) || *value >= static_cast<double>(lines))
            return usageError("rtc set fout: a line number from 0 to " + std::to_string(lines - 1));
        return sendRegister(usb, *kind, RtcRegister::Fout, static_cast<uint8_t>(*value));
    }
    if (field == "trimming") {
        if (*kind != RtcIsl1220)
            return usageError("rtc set trimming: only an ISL1220 has analogue trimming");
        return sendRegister(usb, *kind, RtcRegister::Atr, encodeAtr(*value));
    }
    // Earlier validation admits only the fields handled here, so the field that remains at this
    // point is aging.
    if (*kind != RtcDs3231)
        return usageError("rtc set aging: only a DS3231 / DS3232 has an aging register");
    return sendRegister(usb, *kind, RtcRegister::Aging, encodeAging(*value));
}

} // namespace

// Registers the three verbs with their help texts. The help texts state the port bits forced to 0
// and the DAC range.
TARNIX_CLI_VERB("ports",
                "  ports read              the processor's port inputs (PINx), one PORTx=HH line per port\n"
                "  ports write HEX22       drive ports A..L as outputs with eleven bytes (22 hex digits);\n"
                "                          port D bits 2-6 (USB) and G bits 6-7 are written as 0",
                portsVerb);
TARNIX_CLI_VERB("dac",
                "  dac read                the mixer bias and squarer symmetry DAC values\n"
                "  dac set M|S VALUE       set the mixer (M) or squarer (S) DAC, 0..4095, then read both",
                dacVerb);
TARNIX_CLI_VERB("rtc",
                "  rtc show                the clock: kind, date, time (UTC), the chip's registers, offset\n"
                "  rtc set-utc             set the clock to UTC from the PC clock (true UTC, any season)\n"
                "  rtc set FIELD VALUE     datetime \"YYYY-MM-DD HH:MM:SS\" | fout LINE | trimming PF |\n"
                "                          aging PPM | offset HOURS; the value read back is printed",
                rtcVerb);

} // namespace tarnix::cli
