/*
 * Turns one fault switch of the simulated DSP's serial line into a PtyDspFault, and supplies the
 * help text for the forms it accepts. The text is trimmed and lowered, split at its first '=' into
 * kind and argument, then handled by kind. Every failure goes through the fail lambda, which
 * writes the message to *error when a pointer is given and yields nullopt.
 */
#include "sim/PtyDspFault.h"

#include "base/Text.h"

#include <cstdlib>

namespace tarnix {

// This is only the help text; parsePtyDspFault alone decides what is accepted, so the two must be
// changed together.
std::string ptyDspFaultSyntax() {
    return "rx-lose=N[@SKIP] | rx-lose=P% | tx-lose=N[@SKIP] | tx-lose=P% | garbage[=N] | vanish[=N]\n"
           "  rx-lose     N bytes the PC writes are lost after SKIP more got through (default 0),\n"
           "              or each byte with a chance of P percent\n"
           "  tx-lose     the same for the bytes the simulated DSP sends\n"
           "  garbage=N   N random bytes before every telemetry frame (default 8)\n"
           "  vanish=N    the serial device disappears once the DSP has received N more bytes\n"
           "              (default 0)";
}

std::optional<PtyDspFault> parsePtyDspFault(std::string_view text, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<PtyDspFault> {
        if (error)
            *error = "bad DSP line fault '" + std::string(text) + "': " + why;
        return std::nullopt;
    };
    // A count that fails to parse or is negative is refused, so 0 is the smallest count accepted.
    auto count = [](const std::string& s) -> std::optional<size_t> {
        auto n = parseInt32(s);
        if (!n || *n < 0)
            return std::nullopt;
        return static_cast<size_t>(*n);
    };
    std::string kind = toLower(trim(text));
    std::string arg;
    bool hasArg = false;
    // Only the first '=' splits, so 'RX-Lose = 5@3' gives kind 'rx-lose' and argument '5@3'.
    // Without '=', hasArg stays false and garbage and vanish keep their defaults.
    if (size_t eq = kind.find('='); eq != std::string::npos) {
        arg = trim(kind.substr(eq + 1));
        kind = trim(kind.substr(0, eq));
        hasArg = true;
    }
    PtyDspFault f;
    if (kind == "rx-lose" || kind == "tx-lose") {
        f.kind = kind == "rx-lose" ? PtyDspFault::RxLose : PtyDspFault::TxLose;
        if (!hasArg || arg.empty())
            return fail("expected a count or a percentage");
        // A trailing '%' selects the per-byte chance and leaves count and skip at 0. strtod must
        // consume the whole number, and the negated range test also rejects NaN; '2.5%' gives
        // percent 2.5.
        if (arg.back() == '%') {
            const std::string number = trim(arg.substr(0, arg.size() - 1));
            char* end = nullptr;
            const double p = std::strtod(number.c_str(), &end);
            if (number.empty() || end != number.c_str() + number.size() || !(p >= 0 && p <= 100))
                return fail("'" + arg + "' is not a percentage from 0 to 100");
            f.percent = p;
            return f;
        }
        std::string lost = arg;
        std::optional<std::string> skip;
        // '3@10' means lose 3 bytes after 10 have passed: count 3, skip 10. Without '@', skip
        // stays 0.
        if (size_t at = arg.find('@'); at != std::string::npos) {
            lost = trim(arg.substr(0, at));
            skip = trim(arg.substr(at + 1));
        }
        auto n = count(lost);
        if (!n)
            return fail("'" + lost + "' is not a count");
        f.count = *n;
        if (skip) {
            auto s = count(*skip);
            if (!s)
                return fail("'" + *skip + "' is not a count");
            f.skip = *s;
        }
        return f;
    }
    if (kind == "garbage" || kind == "vanish") {
        f.kind = kind == "garbage" ? PtyDspFault::Garbage : PtyDspFault::Vanish;
        // Garbage defaults to DefaultGarbageBytes, vanish to 0 (at once); an '=N' replaces either
        // default.
        f.count = f.kind == PtyDspFault::Garbage ? PtyDspFault::DefaultGarbageBytes : 0;
        if (hasArg) {
            auto n = count(arg);
            if (!n)
                return fail("'" + arg + "' is not a count");
            f.count = *n;
        }
        return f;
    }
    return fail("unknown kind '" + kind + "'");
}

} // namespace tarnix
