/*
 * Turns findings into reports: a plain warning goes to messages(), and a logged error goes to
 * LogError, which warns with the formatted text and appends it with a local time stamp to the
 * error log. reportDiagnostics hands each Diagnostic to reportDiagnostic in order.
 */
#include "base/LogError.h"

#include "base/Files.h"
#include "base/Messages.h"

#include <ctime>

namespace tarnix {

std::string_view loggedErrorMeaning(int number) {
    // A linear scan of the small table; the first entry with the number wins.
    for (const LoggedErrorInfo& e : kLoggedErrors)
        if (e.number == number)
            return e.meaning;
    return {};
}

std::string logErrorText(int number, const std::string& u, const std::string& V, long long a, long long b,
                         long long c, long long d) {
    return "Tarnix logged error no " + std::to_string(number) + "     u=" + u + "    V=" + V +
           "    a=" + std::to_string(a) + "  b=" + std::to_string(b) + "  c=" + std::to_string(c) +
           "  d=" + std::to_string(d) + "  ";
}

std::string errorLogPath() {
    return programFolder() + "tarnix_error.log";
}

void LogError(int number, const std::string& u, const std::string& V, long long a, long long b, long long c,
              long long d) {
    std::string text = logErrorText(number, u, V, a, b, c, d);
    messages().warning(text);
    std::time_t now = std::time(nullptr);
    char stamp[32];
    // Local time, "YYYY-MM-DD HH:MM:SS", 19 characters, which fits the 32-byte buffer.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    // appendLine does not create folders, so the program folder is made first; a failure of either
    // is ignored.
    makeFolders(programFolder());
    appendLine(errorLogPath(), std::string(stamp) + "   " + text);
}

Diagnostic Diagnostic::warning(std::string text) {
    Diagnostic d;
    d.text = std::move(text);
    return d;
}

Diagnostic Diagnostic::logged(int number, std::string where, std::string what, long long a, long long b,
                              long long c, long long d) {
    Diagnostic x;
    x.loggedError = number;
    x.where = std::move(where);
    x.text = std::move(what);
    x.a = a;
    x.b = b;
    x.c = c;
    x.d = d;
    return x;
}

// A nonzero loggedError wins; a plain warning with empty text shows nothing.
void reportDiagnostic(const Diagnostic& found) {
    if (found.loggedError != 0)
        LogError(found.loggedError, found.where, found.text, found.a, found.b, found.c, found.d);
    else if (!found.text.empty())
        messages().warning(found.text);
}

void reportDiagnostics(const Diagnostics& found) {
    for (const Diagnostic& d : found)
        reportDiagnostic(d);
}

} // namespace tarnix
