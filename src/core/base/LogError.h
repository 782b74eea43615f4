#pragma once
// The logged-error report: a warning to the user and the same text appended, with the date and time,
// to the error log in the program folder. Parsers and image builders never report themselves: they
// return Diagnostics, and their caller hands them to reportDiagnostics (or shows them its own way).
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

// The numbers of the logged errors, each with what it means.
constexpr int kLogMultiplierNotNumber = 6; // a parameter file's multiplier field does not convert
constexpr int kLogMultiplierNotScaled = 7; // a parameter file's multiplier cannot be scaled to hundredths
constexpr int kLogNumberOutOfRange = 8;   // a multiplier that cannot be truncated; a code file's address line
constexpr int kLogFieldNotNumber = 9;     // a parameter file's whole-number field does not convert
constexpr int kLogAD603Table = 12;        // "Filters/AD603.dat" missing, short or not hexadecimal
constexpr int kLogCodeFileUnended = 17;   // the DSP code file ends before its ESC line
constexpr int kLogFilterListLine = 35;    // a filter list line without three fields
constexpr int kLogFilterListEntry = 44;   // a filter list entry without name or with a bad address
constexpr int kLogFilterFileMissing = 45; // a listed filter file cannot be opened
constexpr int kLogKvqIniUnreadable = 51;  // kvq.ini exists but cannot be read

struct LoggedErrorInfo {
    int number;
    std::string_view meaning;
};
inline constexpr std::array<LoggedErrorInfo, 10> kLoggedErrors{{
    {kLogMultiplierNotNumber, "a parameter file's multiplier is not a number"},
    {kLogMultiplierNotScaled, "a parameter file's multiplier cannot be scaled to hundredths"},
    {kLogNumberOutOfRange, "a number out of range: a multiplier, or a DSP code file's address line"},
    {kLogFieldNotNumber, "a parameter file's field is not a whole number"},
    {kLogAD603Table, "the AD603 table is missing, short or not hexadecimal"},
    {kLogCodeFileUnended, "the DSP code file ends before its ESC line"},
    {kLogFilterListLine, "a filter list line does not have three fields"},
    {kLogFilterListEntry, "a filter list entry has no file name or a bad load address"},
    {kLogFilterFileMissing, "a listed filter file cannot be opened"},
    {kLogKvqIniUnreadable, "kvq.ini cannot be read"},
}};
// What a logged-error number means; empty for a number not in the table.
std::string_view loggedErrorMeaning(int number);

// "Tarnix logged error no 6     u=...    V=...    a=1  b=2  c=3  d=4  "
std::string logErrorText(int number, const std::string& u, const std::string& V, long long a, long long b,
                         long long c, long long d);

// The error log: program folder + "tarnix_error.log".
std::string errorLogPath();

void LogError(int number, const std::string& u, const std::string& V, long long a, long long b, long long c,
              long long d);

// One thing a parser or builder found: a warning for the user, or a logged error with its number,
// where (u: the file and line, or the field), what was found (V) and its values (a..d: line, limit
// and the like, as the number has them).
struct Diagnostic {
    int loggedError = 0; // 0: a plain warning
    std::string text;    // the warning; for a logged error its V
    std::string where;   // a logged error's u
    long long a = 0, b = 0, c = 0, d = 0;

    static Diagnostic warning(std::string text);
    static Diagnostic logged(int number, std::string where, std::string what, long long a = 0,
                             long long b = 0, long long c = 0, long long d = 0);
    bool operator==(const Diagnostic&) const = default;
};
using Diagnostics = std::vector<Diagnostic>;

// Reports each in order: a warning through messages(), a logged error through LogError.
void reportDiagnostics(const Diagnostics& found);
void reportDiagnostic(const Diagnostic& found);

} // namespace tarnix
