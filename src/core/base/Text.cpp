/*
 * Locale-independent ASCII text helpers: trimming, case folding and comparison, strict integer
 * parsing, line splitting, hexadecimal byte texts, and UTF-8 encoding and decoding. Bytes outside
 * ASCII pass through the case and blank functions unchanged, so UTF-8 text survives them.
 */
#include "base/Text.h"

#include <cctype>
#include <charconv>
#include <climits>

namespace tarnix {

// The six C-locale blank characters, tested directly so the result never depends on the current
// locale or on whether char is signed.
static bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

// Only ASCII letters move, by the 32 that separates their cases; any byte at or above 0x80 stays
// as it is.
static char up(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
static char low(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string toUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = up(c);
    return r;
}

std::string toLower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = low(c);
    return r;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (low(a[i]) != low(b[i]))
            return false;
    return true;
}

// Both sides are upper-cased, and an empty needle always matches.
bool containsNoCase(std::string_view haystack, std::string_view needle) {
    return toUpper(haystack).find(toUpper(needle)) != std::string::npos;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

std::optional<long long> parseInt(std::string_view s) {
    std::string t = trim(s);
    std::string_view v(t);
    // The '+' is stripped here because from_chars accepts only a leading '-'. Values beyond 64
    // bits give result_out_of_range and so nullopt, and trailing text such as "12x" fails the end
    // check.
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    if (v.empty())
        return std::nullopt;
    long long out = 0;
    auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    if (ec != std::errc() || ptr != v.data() + v.size())
        return std::nullopt;
    return out;
}

std::optional<int> parseInt32(std::string_view s) {
    auto v = parseInt(s);
    if (!v || *v < INT_MIN || *v > INT_MAX)
        return std::nullopt;
    return static_cast<int>(*v);
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Empty text gives no lines, and a final LF starts no empty line: "a\r\n\nb" gives "a", "" and
    // "b", and "a\n" gives just "a".
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        size_t e = end;
        if (e > start && text[e - 1] == '\r')
            --e;
        lines.emplace_back(text.substr(start, e - start));
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

std::string hexBytes(const void* data, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    const auto* p = static_cast<const unsigned char*>(data);
    std::string r;
    // Three characters a byte is one more than needed, since the last byte has no separator.
    r.reserve(n * 3);
    for (size_t i = 0; i < n; ++i) {
        if (i)
            r += ' ';
        r += digits[p[i] >> 4];
        r += digits[p[i] & 15];
    }
    return r;
}

int hexDigitValue(char c, bool upperOnly) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (!upperOnly && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<std::string> parseHexBytes(std::string_view s) {
    std::string out;
    int pending = -1;
    for (char c : s) {
        // Separators may lead, trail or repeat, but one between the two digits of a pair fails:
        // "24 24" and "2424" both give two bytes, while "2 424" gives nullopt.
        if (c == ' ' || c == '\t' || c == ',' || c == ':') {
            if (pending >= 0)
                return std::nullopt;
            continue;
        }
        int d = hexDigitValue(c);
        if (d < 0)
            return std::nullopt;
        if (pending < 0)
            pending = d;
        else {
            out += static_cast<char>(pending * 16 + d);
            pending = -1;
        }
    }
    if (pending >= 0)
        return std::nullopt;
    return out;
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    // Example: U+00E9 needs two bytes, 0xC0 | (0xE9 >> 6) = C3 and 0x80 | (0xE9 & 0x3F) = A9.
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

uint32_t decodeUtf8(std::string_view s, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx
    // three and 11110xxx four. A stray continuation byte, or a byte from 0xF8 up, gives 0 and
    // decodes as U+FFFD.
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (size_t k = 1; k < len; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        // A byte that is not 10xxxxxx ends the sequence early. Moving i by only one lets the
        // following bytes be decoded on their own.
        if ((d & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (d & 0x3Fu);
    }
    i += len;
    return cp;
}

} // namespace tarnix
