/*
 * Reads command-line numbers strictly. whole checks the sign, the optional 0x prefix and every
 * digit by hand before from_chars converts. inRange then applies the caller's inclusive bounds.
 * wholeOrHexArgument tries the hexadecimal form first and falls back to decimal. decimalArgument
 * checks the digits-point-digits shape itself, then lets from_chars convert in fixed format.
 */
#include "CliNumbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tarnix::cli {

namespace {

// An empty string is refused, which is what makes "5." and ".5" fail in decimalArgument. Letters a
// to f count only in base 16.
bool isDigits(std::string_view s, int base) {
    if (s.empty())
        return false;
    for (char c : s) {
        const bool dec = c >= '0' && c <= '9';
        const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!dec && !(base == 16 && hex))
            return false;
    }
    return true;
}

// Sign and digits of the given base; out-of-range of long long counts as no number.
std::optional<long long> whole(std::string_view text, int base) {
    // The sign comes before the 0x prefix, so "-0x10" gives -16 and "0x-10" is refused.
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    if (base == 16) {
        if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
            return std::nullopt;
        text.remove_prefix(2);
    }
    if (!isDigits(text, base))
        return std::nullopt;
    unsigned long long v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    // Magnitudes above 2^63−1 are refused, including overflow reported by from_chars, so negation
    // cannot overflow.
    if (ec != std::errc() || ptr != text.data() + text.size() || v > 0x7FFFFFFFFFFFFFFFull)
        return std::nullopt;
    return negative ? -static_cast<long long>(v) : static_cast<long long>(v);
}

std::optional<long long> inRange(std::optional<long long> v, long long lo, long long hi) {
    if (!v || *v < lo || *v > hi)
        return std::nullopt;
    return v;
}

} // namespace

std::optional<long long> wholeArgument(std::string_view text, long long lo, long long hi) {
    return inRange(whole(text, 10), lo, hi);
}

// "0x1F" gives 31. "12" has no prefix, so it falls through to decimal. A hexadecimal value out of
// range is refused without a decimal retry, which could not succeed anyway.
std::optional<long long> wholeOrHexArgument(std::string_view text, long long lo, long long hi) {
    if (auto hex = whole(text, 16))
        return inRange(hex, lo, hi);
    return wholeArgument(text, lo, hi);
}

// Example: "-3.5" splits into "3" and "5", both all digits. "1e5" fails on the 'e', so exponents
// never reach from_chars.
std::optional<double> decimalArgument(std::string_view text, double lo, double hi) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
        digits.remove_prefix(1);
    const size_t point = digits.find('.');
    const std::string_view before = digits.substr(0, point);
    const std::string_view after =
        point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
    // Digits before the point, and after it when there is one ("5." and ".5" are not typed numbers).
    if (!isDigits(before, 10) || (point != std::string_view::npos && !isDigits(after, 10)))
        return std::nullopt;
    // from_chars takes no "+" of its own.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(v) || v < lo || v > hi)
        return std::nullopt;
    return v;
}

} // namespace tarnix::cli
