/*
 * Turns HTML help pages into plain, searchable text and ranks them for a query. readHelpPages
 * loads every .html file of one folder, sorted by file name. searchHelp splits the query into
 * lower-case words, keeps only pages whose text has each word, and scores them by occurrences in
 * text and title. helpPageText drops tags, comments and the contents of style and script, decodes
 * a few entities and collapses whitespace; helpPageTitle applies it to the title element.
 */
#include "update/HelpSearch.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarnix {

namespace {

// Lower-cases byte by byte with std::tolower, so the length never changes and the indices of the
// copy match the original's.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// UTF-8 of a code point (entities such as &#8594;).
void appendUtf8(std::string& out, unsigned long cp) {
    // Example: &#8594; is 0x2192 and takes the three-byte branch: 0xE0|2, 0x80|0x06, 0x80|0x12,
    // giving E2 86 92. Code points from 0x110000 up append nothing.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The entity starting at html[i] ('&'): its text and length, or nothing when it is none we know.
bool decodeEntity(std::string_view html, size_t i, std::string& out, size_t& length) {
    // The ';' must come within 10 characters of the '&', so a lone ampersand in running text is
    // not taken for a long entity.
    const size_t end = html.find(';', i);
    if (end == std::string_view::npos || end - i > 10)
        return false;
    const std::string_view name = html.substr(i + 1, end - i - 1);
    length = end - i + 1;
    static const std::pair<std::string_view, std::string_view> named[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    for (const auto& [n, text] : named)
        if (name == n) {
            out += text;
            return true;
        }
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string digits(name.substr(hex ? 2 : 1));
        if (digits.empty())
            return false;
        char* stop = nullptr;
        // The whole digit string must parse: "&#x2192;" decodes, while "&#12a;" or "&#x;" is not
        // an entity and stays as text.
        const unsigned long cp = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
        if (*stop != '\0')
            return false;
        appendUtf8(out, cp);
        return true;
    }
    return false;
}

// How often the word occurs in the (lower-case) text.
int occurrences(const std::string& text, const std::string& word) {
    // Counts matches without overlap, resuming after each one: "aa" in "aaaa" counts 2.
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++n;
    return n;
}

} // namespace

// put holds a pending space instead of writing whitespace, setting it only once something is out,
// so leading and trailing whitespace vanish and any run becomes one space: "  a \n b " gives "a
// b".
std::string helpPageText(std::string_view html) {
    std::string out;
    bool space = false;
    auto put = [&](std::string_view s) {
        for (char c : s) {
            if (std::isspace(static_cast<unsigned char>(c))) {
                space = !out.empty();
                continue;
            }
            if (space)
                out += ' ';
            space = false;
            out += c;
        }
    };
    const std::string low = lower(html);
    size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '<') {
            // What a style, a script or a comment holds is no text.
            if (low.compare(i, 4, "<!--") == 0) {
                const size_t end = low.find("-->", i + 4);
                i = end == std::string::npos ? html.size() : end + 3;
                continue;
            }
            // For style and script, i jumps to the closing tag, and the search below then skips
            // past that tag's '>'; with no closing tag the rest of the page is dropped.
            for (const char* skipped : {"style", "script"}) {
                const std::string open = std::string("<") + skipped;
                if (low.compare(i, open.size(), open) == 0) {
                    const size_t end = low.find(std::string("</") + skipped, i);
                    i = end == std::string::npos ? html.size() : end;
                    break;
                }
            }
            const size_t end = html.find('>', i);
            i = end == std::string_view::npos ? html.size() : end + 1;
            space = !out.empty(); // a tag parts words ("<td>a</td><td>b</td>")
            continue;
        }
        if (c == '&') {
            std::string text;
            size_t length = 0;
            if (decodeEntity(html, i, text, length)) {
                put(text);
                i += length;
                continue;
            }
        }
        // An '&' that starts no known entity falls through here and is kept as text.
        put(std::string_view(&html[i], 1));
        ++i;
    }
    return out;
}

// The title's inner HTML goes through helpPageText, so entities and whitespace are handled as in
// the body; empty when there is no complete title element.
std::string helpPageTitle(std::string_view html) {
    const std::string low = lower(html);
    const size_t open = low.find("<title");
    if (open == std::string::npos)
        return {};
    const size_t start = low.find('>', open);
    const size_t end = low.find("</title", open);
    if (start == std::string::npos || end == std::string::npos || end < start)
        return {};
    return helpPageText(html.substr(start + 1, end - start - 1));
}

// A directory error or any unreadable file gives an empty list with *error set, never a partial
// one. Only the exact extension ".html" counts, and the sort by file name makes the order
// independent of the directory's.
std::vector<HelpPage> readHelpPages(const std::string& folder, std::string* error) {
    std::vector<HelpPage> pages;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".html")
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in) {
            if (error)
                *error = "cannot read " + it->path().string();
            return {};
        }
        pages.push_back({it->path().filename().string(), text.str()});
    }
    if (ec) {
        if (error)
            *error = "cannot read the help folder " + folder + ": " + ec.message();
        return {};
    }
    std::sort(pages.begin(), pages.end(),
              [](const HelpPage& a, const HelpPage& b) { return a.name < b.name; });
    return pages;
}

// The title element's text is also part of the page text, so a title occurrence adds 10 in all.
// Example: "swr" 3 times in the text, "meter" once, title "SWR meter": 3 + 9 + 1 + 9 = 22.
std::vector<HelpHit> searchHelp(const std::vector<HelpPage>& pages, std::string_view query) {
    std::vector<std::string> words;
    std::istringstream in{lower(query)};
    for (std::string w; in >> w;)
        words.push_back(w);
    std::vector<HelpHit> hits;
    if (words.empty())
        return hits;
    for (const HelpPage& page : pages) {
        const std::string title = helpPageTitle(page.html);
        const std::string text = lower(helpPageText(page.html));
        const std::string lowTitle = lower(title);
        int score = 0;
        bool all = true;
        for (const std::string& w : words) {
            const int n = occurrences(text, w);
            if (n == 0) {
                all = false;
                break;
            }
            score += n + 9 * occurrences(lowTitle, w);
        }
        // A page lacking any query word is dropped; an untitled page shows its file name instead.
        if (all)
            hits.push_back({page.name, title.empty() ? page.name : title, score});
    }
    // Higher scores first, equal scores ordered by page name.
    std::sort(hits.begin(), hits.end(), [](const HelpHit& a, const HelpHit& b) {
        return a.score != b.score ? a.score > b.score : a.name < b.name;
    });
    return hits;
}

} // namespace tarnix
