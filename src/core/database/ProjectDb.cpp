/*
 * Holds the project database's plain-data helpers; none of them opens a connection or runs a
 * query. table() maps the integer codes of the six hardware columns to display texts, and
 * CodeText, CodeColumnName and ProjectRecord::code all switch over the same CodeColumn values. Bpf
 * is the fall-through case of each switch. The rest turn a record or typed text into what the
 * browser shows: the preview, the project id, the short date, a listing line, and whether a url
 * may open as a link.
 */
#include "database/ProjectDb.h"

#include "base/Text.h"

#include <clocale>
#include <cstdio>
#include <ctime>

namespace tarnix {

namespace {

// Index = code; entry 0 is the "not chosen" text of every table.
const std::vector<std::string>& table(CodeColumn c) {
    // Function-local statics are built on the first call and shared afterwards. A code is the
    // index into its table.
    static const std::vector<std::string> controller = {"  --  ", "Kelvox A", "Kelvox B", "Kelvox C",
                                                        "other"};
    static const std::vector<std::string> vantorpcbs = {"  --  ", "Home made", "Vantor kit", "Vantor kit v2",
                                                        "other"};
    static const std::vector<std::string> encoder = {"  --  ", "Optical 64", "Agilent", "Oak", "other"};
    static const std::vector<std::string> display = {"  --  ",         "Lumo TFT",     "Char 20x4",
                                                     "Char 40x2",      "Mono 320X240", "Mono 128x64",
                                                     "Colour 480x272", "other"};
    static const std::vector<std::string> encoders8 = {
        "  --  ",     "1 encoder",  "2 encoders", "3 encoders", "4 encoder",
        "5 encoders", "6 encoders", "7 encoder",  "8 encoders", "not installed"};
    static const std::vector<std::string> bpf = {"  --  ", "Vantor", "Tarn 7-band", "Welkin", "other"};
    // Bpf breaks out of the switch, so the bpf table also serves any value not listed.
    // CodeColumnName and code() end the same way.
    switch (c) {
    case CodeColumn::Controller:
        return controller;
    case CodeColumn::VantorPcbs:
        return vantorpcbs;
    case CodeColumn::Encoder:
        return encoder;
    case CodeColumn::Display:
        return display;
    case CodeColumn::Encoders8:
        return encoders8;
    case CodeColumn::Bpf:
        break;
    }
    return bpf;
}

} // namespace

bool BrowserPasswordOk(std::string_view typed) {
    return typed == BrowserPassword;
}

// Display code 4 gives "Mono 320X240". Code 8 gives "?" because the display table has entries 0 to
// 7 only.
std::string CodeText(CodeColumn column, int code) {
    if (code < 0)
        return {};
    const auto& t = table(column);
    if (size_t(code) >= t.size())
        return "?";
    return t[size_t(code)];
}

const char* CodeColumnName(CodeColumn column) {
    switch (column) {
    case CodeColumn::Controller:
        return "controller";
    case CodeColumn::VantorPcbs:
        return "vantorpcbs";
    case CodeColumn::Encoder:
        return "encoder";
    case CodeColumn::Display:
        return "display";
    case CodeColumn::Encoders8:
        return "encoders8";
    case CodeColumn::Bpf:
        break;
    }
    return "bpf";
}

std::optional<CodeColumn> CodeColumnByName(std::string_view name) {
    // Matches the exact, case-sensitive names from CodeColumnName, so "Display" gives nullopt.
    for (CodeColumn c : AllCodeColumns)
        if (name == CodeColumnName(c))
            return c;
    return std::nullopt;
}

int ProjectRecord::code(CodeColumn c) const {
    switch (c) {
    case CodeColumn::Controller:
        return controller;
    case CodeColumn::VantorPcbs:
        return vantorpcbs;
    case CodeColumn::Encoder:
        return encoder;
    case CodeColumn::Display:
        return display;
    case CodeColumn::Encoders8:
        return encoders8;
    case CodeColumn::Bpf:
        break;
    }
    return bpf;
}

std::string ProjectComments::lookup(long long id) const {
    // Stops at the shorter vector, so an Ids list longer than Comments never reads past Comments.
    for (size_t i = 0; i < Ids.size() && i < Comments.size(); ++i)
        if (Ids[i] == id)
            return Comments[i];
    return {};
}

std::string PreviewText(const std::string& description, const std::string& comments) {
    std::string s;
    // With both texts empty the result is "". With comments only, no separator precedes "
    // COMMENTS:".
    if (!description.empty()) {
        s += "  DESCRIPTION:\n\r" + description;
        if (!comments.empty())
            s += "\n\r";
    }
    if (!comments.empty())
        s += "  COMMENTS:\n\r" + comments;
    return s;
}

std::optional<long long> ParseProjectId(std::string_view text) {
    // Eighteen digits at most keep v below the range of long long, so the loop cannot overflow.
    // Leading zeros pass: "007" gives 7, while a sign or a blank is refused.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::string ShortDateText(const std::string& iso) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // With the size check, the count of 3 requires the text to end right after the day. A leftover
    // character is caught by %c and makes the count 4. Month and day are not range-checked.
    if (iso.size() != 10 || std::sscanf(iso.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3)
        return iso;
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    // The current LC_TIME name is copied into a std::string first, because the next setlocale call
    // may overwrite the text it points to. The locale is switched to the environment's only for
    // strftime and then restored.
    std::string old = std::setlocale(LC_TIME, nullptr) ? std::setlocale(LC_TIME, nullptr) : "C";
    std::setlocale(LC_TIME, "");
    char buf[64] = {};
    std::strftime(buf, sizeof buf, "%x", &t);
    std::setlocale(LC_TIME, old.c_str());
    return buf;
}

std::string ProjectListLine(const ProjectRecord& p) {
    std::string s = std::to_string(p.id);
    // Tabs and line breaks inside a value become spaces, so each project stays one line with the
    // same column count.
    auto add = [&s](const std::string& v) {
        s += '\t';
        for (char c : v)
            s += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    };
    add(p.username);
    add(p.name);
    add(p.callsign);
    add(p.title);
    add(p.startdate);
    add(p.qsodate);
    for (CodeColumn c : AllCodeColumns)
        add(CodeText(c, p.code(c)));
    add(p.touchpanel);
    add(p.mixer);
    add(p.roofer);
    add(p.url);
    return s;
}

bool OpensAsLink(std::string_view url) {
    // Without a colon there is no scheme and the text is never a link.
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view scheme = url.substr(0, colon);
    const std::string_view rest = url.substr(colon + 1);
    // No blanks or control characters anywhere: a browser would skip or cut at them.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return false;
    if (equalsNoCase(scheme, "http") || equalsNoCase(scheme, "https"))
        return rest.size() > 2 && rest.substr(0, 2) == "//";
    return equalsNoCase(scheme, "mailto") && !rest.empty();
}

} // namespace tarnix
