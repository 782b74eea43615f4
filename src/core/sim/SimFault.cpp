/*
 * Turns a --sim-fault switch into a SimFault and supplies its help text. parseSimFault splits the
 * text at its last colon, normalises the command part, and checks it against the command catalogue
 * unless it is "*". A "rate=" kind goes to parseRate with its own P[,seed=S] syntax. Any other
 * kind first has an optional "=N" count split off, then its word is mapped to a Kind. Every
 * rejection goes through one lambda, which quotes the whole switch in *error when a pointer is
 * given.
 */
#include "sim/SimFault.h"

#include "base/Text.h"
#include "link/CommandCatalogue.h"

#include <charconv>

namespace tarnix {

std::string simFaultSyntax() {
    return "CMD:noreply | CMD:short[=N] | CMD:garbage[=N] | CMD:delay[=MS] | CMD:vanish[=N] |\n"
           "CMD:writefail[=N] | CMD:rate=P[,seed=S]\n"
           "  noreply     the command gets no reply\n"
           "  short=N     the reply comes N bytes short (default 1)\n"
           "  garbage=N   N random bytes instead of the reply (default: the reply's size)\n"
           "  delay=MS    the reply comes MS ms late (default 5000)\n"
           "  vanish=N    the controller leaves the bus after N bytes of the command's\n"
           "              transaction are written (default 0)\n"
           "  writefail=N the Nth write of the command's transaction fails (default 1: the\n"
           "              command itself); the controller stays\n"
           "  rate=P      each command gets a random one of these faults with P % chance\n"
           "              (a delay just past the reply's time-out; vanish rarer, the controller\n"
           "              comes back after a moment); seed=S replays a run (default 1)\n"
           "  CMD is a command with or without its \"$$$\" (DSP_A, $$$DSP_A) or * for every command";
}

namespace {

// A whole number without sign, for the seed.
std::optional<uint64_t> parseSeed(const std::string& s) {
    uint64_t v = 0;
    const char* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, v);
    // An empty string, a sign, or trailing text such as "12x" (ptr stops short of end) all give
    // nullopt.
    if (s.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return v;
}

// "P[,seed=S]" after "rate=" into f; the reason when it is malformed, else "".
std::string parseRate(const std::string& text, SimFault& f) {
    // Without a comma the whole text is the rate and the seed keeps its default.
    std::string rate = text, seed;
    if (size_t comma = text.find(','); comma != std::string::npos) {
        rate = trim(text.substr(0, comma));
        std::string rest = trim(text.substr(comma + 1));
        // "seed=" is matched in any case, and its five characters are cut off before the number.
        if (!startsWith(toLower(rest), "seed="))
            return "expected seed=S after the rate";
        seed = trim(rest.substr(5));
        auto s = parseSeed(seed);
        if (!s)
            return "'" + seed + "' is not a seed";
        f.seed = *s;
    }
    // A percentage, 0 to 100, read with a decimal point whatever the locale.
    double p = -1;
    const char* end = rate.data() + rate.size();
    // Allowing only digits and '.' keeps out signs, exponents, "inf" and "nan", so a parsed value
    // cannot be negative. For example "12.5" passes, while "1e2" and "-3" are rejected.
    const bool plain = !rate.empty() && rate.find_first_not_of("0123456789.") == std::string::npos;
    if (!plain || std::from_chars(rate.data(), end, p).ptr != end || p > 100)
        return "'" + rate + "' is not a percentage from 0 to 100";
    f.kind = SimFault::Random;
    f.ratePercent = p;
    return {};
}

} // namespace

std::optional<SimFault> parseSimFault(std::string_view text, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<SimFault> {
        if (error)
            *error = "bad --sim-fault '" + std::string(text) + "': " + why;
        return std::nullopt;
    };
    // The last colon is used, so "DSP_A:short=3" gives the command "DSP_A" and the kind "short=3".
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return fail("expected CMD:KIND[=N]");
    SimFault f;
    std::string cmd = trim(text.substr(0, colon));
    std::string kind = trim(text.substr(colon + 1));
    // "dsp_a" becomes "$$$DSP_A": the prefix is added first and then everything is upper-cased
    // before the catalogue lookup.
    if (cmd != "*") {
        if (!startsWith(cmd, "$$$"))
            cmd = "$$$" + cmd;
        cmd = toUpper(cmd);
        if (!findCommand(cmd))
            return fail("unknown command " + cmd);
    }
    f.command = cmd;
    // Rate is handled before the "=N" split because its text after '=' is not a single count.
    if (startsWith(toLower(kind), "rate=")) {
        std::string why = parseRate(kind.substr(5), f);
        if (!why.empty())
            return fail(why);
        return f;
    }
    std::string number;
    if (size_t eq = kind.find('='); eq != std::string::npos) {
        number = kind.substr(eq + 1);
        kind = kind.substr(0, eq);
        auto n = parseInt32(number);
        // A negative count is refused, so n is -1 only when no number was given.
        if (!n || *n < 0)
            return fail("'" + number + "' is not a count");
        f.n = *n;
    }
    kind = toLower(kind);
    if (kind == "noreply")
        f.kind = SimFault::NoReply;
    else if (kind == "short")
        f.kind = SimFault::Short;
    else if (kind == "garbage")
        f.kind = SimFault::Garbage;
    else if (kind == "delay")
        f.kind = SimFault::Delay;
    else if (kind == "vanish")
        f.kind = SimFault::Vanish;
    else if (kind == "writefail")
        f.kind = SimFault::WriteFail;
    else
        return fail("unknown kind '" + kind + "'");
    // Because a given n is never negative, even "noreply=0" is rejected here.
    if (f.kind == SimFault::NoReply && f.n >= 0)
        return fail("noreply takes no number");
    return f;
}

} // namespace tarnix
