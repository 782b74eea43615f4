#pragma once
// Numbers from the command line that go to the radio. The whole argument is read, strictly, and then
// held against its range: a blank, a fraction where none belongs, an exponent, a trailing letter or a
// leading zero never slip through as some other number than the one typed.
#include <optional>
#include <string_view>

namespace tarnix::cli {

// A whole decimal number (an optional sign, then digits, nothing else) from lo to hi; "010" is ten.
std::optional<long long> wholeArgument(std::string_view text, long long lo, long long hi);
// The same, or "0x" (or "0X") and hexadecimal digits.
std::optional<long long> wholeOrHexArgument(std::string_view text, long long lo, long long hi);
// A decimal number with an optional fraction ("12", "-3.5", "0.25", an optional sign, no exponent)
// from lo to hi.
std::optional<double> decimalArgument(std::string_view text, double lo, double hi);

} // namespace tarnix::cli
