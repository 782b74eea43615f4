/*
 * Keeps an INI file as a list of lines, each with its own ending, and edits it in place. fromText
 * and load split the text into lines; text() and save join them back, adding the byte order mark
 * when the file had one. Lookups go through findSection (the first matching header), sectionEnd
 * (the next header) and findKey (the first matching key in between). These rest on sectionName and
 * keyName, which decide what a line is. set uses the same searches to replace, insert or append
 * lines.
 */
#include "base/ProfileIni.h"

#include "base/Files.h"
#include "base/Text.h"

#include <algorithm>

namespace tarnix {

std::string iniValueText(std::string v) {
    std::replace(v.begin(), v.end(), '\r', ' ');
    std::replace(v.begin(), v.end(), '\n', ' ');
    bool quoted = v.size() >= 2 && v.front() == '"' && v.back() == '"';
    // A value with an outer blank comes back inside quotes. A value already wrapped in quotes gets
    // a second pair, which get strips so the first pair survives.
    if (quoted || trim(v) != v)
        return "\"" + v + "\"";
    return v;
}

ProfileIni ProfileIni::fromText(std::string_view text) {
    // CR LF, LF and a lone CR each end a line (files from old Mac tools use CR alone); each line
    // keeps its own ending, so a write changes nothing but the keys it sets.
    ProfileIni ini;
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (text.substr(0, bom.size()) == bom) {
        ini.byteOrderMark_ = true;
        text.remove_prefix(bom.size());
    }
    size_t start = 0;
    // A text that ends with a line break gives no extra empty line, and an empty text gives no
    // lines, so text() returns the input exactly.
    while (start < text.size()) {
        size_t e = text.find_first_of("\r\n", start);
        Line l;
        if (e == std::string_view::npos) {
            l.text = std::string(text.substr(start));
            start = text.size();
        } else {
            l.text = std::string(text.substr(start, e - start));
            // A CR followed by an LF is one ending; a CR elsewhere, or an LF alone, is an ending
            // of one character.
            if (text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n')
                l.eol = "\r\n";
            else
                l.eol = std::string(1, text[e]);
            start = e + l.eol.size();
        }
        ini.lines_.push_back(std::move(l));
    }
    return ini;
}

bool ProfileIni::load(const std::string& path) {
    auto data = readFile(path);
    if (!data) {
        // newFileEol_ is left as set, so a profile whose load failed still writes new files with
        // the chosen ending.
        lines_.clear();
        byteOrderMark_ = false;
        return false;
    }
    ProfileIni read = fromText(*data);
    lines_ = std::move(read.lines_);
    byteOrderMark_ = read.byteOrderMark_;
    return true;
}

std::string ProfileIni::text() const {
    std::string out = byteOrderMark_ ? "\xEF\xBB\xBF" : "";
    for (const auto& l : lines_) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

bool ProfileIni::save(const std::string& path, std::string* error) const {
    return writeFileAtomic(path, text(), error);
}

bool ProfileIni::sectionName(const std::string& line, std::string* name) {
    std::string t = trim(line);
    // Text after the closing bracket is ignored: "[ Radio ] ; note" names the section "Radio".
    if (t.size() < 2 || t.front() != '[')
        return false;
    size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    if (name)
        *name = trim(std::string_view(t).substr(1, close - 1));
    return true;
}

bool ProfileIni::keyName(const std::string& line, std::string* name, size_t* eqPos) {
    // Splits at the first "=", so a value may itself contain "=".
    size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    std::string k = trim(std::string_view(line).substr(0, eq));
    // Comment lines starting with ";", headers containing "=" and lines with nothing before the
    // "=" are not keys.
    if (k.empty() || k.front() == ';' || k.front() == '[')
        return false;
    if (name)
        *name = k;
    if (eqPos)
        *eqPos = eq;
    return true;
}

long ProfileIni::findSection(std::string_view section) const {
    std::string name;
    for (size_t i = 0; i < lines_.size(); ++i)
        if (sectionName(lines_[i].text, &name) && equalsNoCase(name, section))
            return static_cast<long>(i);
    return -1;
}

size_t ProfileIni::sectionEnd(size_t h) const {
    size_t i = h + 1;
    // A section runs to the next header line or to the end of the file.
    while (i < lines_.size() && !sectionName(lines_[i].text, nullptr))
        ++i;
    return i;
}

long ProfileIni::findKey(size_t header, std::string_view key) const {
    std::string name;
    size_t end = sectionEnd(header);
    for (size_t i = header + 1; i < end; ++i)
        if (keyName(lines_[i].text, &name, nullptr) && equalsNoCase(name, key))
            return static_cast<long>(i);
    return -1;
}

std::optional<std::string> ProfileIni::get(std::string_view section, std::string_view key) const {
    long h = findSection(section);
    if (h < 0)
        return std::nullopt;
    long k = findKey(static_cast<size_t>(h), key);
    if (k < 0)
        return std::nullopt;
    size_t eq = 0;
    keyName(lines_[k].text, nullptr, &eq);
    std::string v = trim(std::string_view(lines_[k].text).substr(eq + 1));
    // Example: Name = "  A " gives "  A ", with the blanks inside the quotes kept.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    return v;
}

std::string ProfileIni::getString(std::string_view section, std::string_view key,
                                  std::string_view def) const {
    auto v = get(section, key);
    return v ? *v : std::string(def);
}

int ProfileIni::getInt(std::string_view section, std::string_view key, int def) const {
    auto v = get(section, key);
    if (!v)
        return def;
    auto n = parseInt32(*v);
    return n ? *n : def;
}

bool ProfileIni::getBool(std::string_view section, std::string_view key, bool def) const {
    auto v = get(section, key);
    if (!v)
        return def;
    // Uses parseInt rather than parseInt32, so any number parseInt accepts counts, and only zero
    // is false.
    auto n = parseInt(*v);
    return n ? *n != 0 : def;
}

std::string ProfileIni::newEol() const {
    for (const auto& l : lines_)
        if (!l.eol.empty())
            return l.eol;
    return newFileEol_;
}

void ProfileIni::set(std::string_view section, std::string_view key, std::string_view value) {
    long h = findSection(section);
    if (h >= 0) {
        long k = findKey(static_cast<size_t>(h), key);
        if (k >= 0) {
            size_t eq = 0;
            keyName(lines_[k].text, nullptr, &eq);
            // Keeps everything up to and including the "=", so the key's spelling and spacing
            // stay, and the line's own ending is kept too. The value goes in exactly as given;
            // free text should come through iniValueText.
            lines_[k].text = lines_[k].text.substr(0, eq + 1) + std::string(value);
            return;
        }
        // After the last non-blank line of the section, so trailing blank lines stay between sections.
        size_t end = sectionEnd(static_cast<size_t>(h));
        size_t at = end;
        // Example: for "[A]", "x=1", "", "[B]", end is 3 and at backs up to 2, so the new key
        // lands after "x=1" and the blank line stays before "[B]". at never drops below h+1, so
        // lines_[at - 1] is at worst the header.
        while (at > static_cast<size_t>(h) + 1 && trim(lines_[at - 1].text).empty())
            --at;
        std::string eol = newEol();
        // The line the new key follows may be the file's last line, with no ending; without one
        // the two lines would run together.
        if (lines_[at - 1].eol.empty())
            lines_[at - 1].eol = eol;
        lines_.insert(lines_.begin() + static_cast<long>(at),
                      Line{std::string(key) + "=" + std::string(value), eol});
        return;
    }
    std::string eol = newEol();
    // The same holds when a new section follows a last line that has no ending.
    if (!lines_.empty() && lines_.back().eol.empty())
        lines_.back().eol = eol;
    // The header is written with the section name spelled as the caller gave it.
    lines_.push_back(Line{"[" + std::string(section) + "]", eol});
    lines_.push_back(Line{std::string(key) + "=" + std::string(value), eol});
}

void ProfileIni::setInt(std::string_view section, std::string_view key, long long value) {
    set(section, key, std::to_string(value));
}

void ProfileIni::setBool(std::string_view section, std::string_view key, bool value) {
    set(section, key, value ? "1" : "0");
}

bool ProfileIni::hasSection(std::string_view section) const {
    return findSection(section) >= 0;
}

bool ProfileIni::hasKey(std::string_view section, std::string_view key) const {
    long h = findSection(section);
    return h >= 0 && findKey(static_cast<size_t>(h), key) >= 0;
}

std::vector<std::string> ProfileIni::sections() const {
    std::vector<std::string> out;
    std::string name;
    for (const auto& l : lines_) {
        if (!sectionName(l.text, &name))
            continue;
        bool seen = false;
        // Names are compared without regard to case, and the first spelling found is the one kept.
        for (const auto& s : out)
            seen = seen || equalsNoCase(s, name);
        if (!seen)
            out.push_back(name);
    }
    return out;
}

std::vector<std::string> ProfileIni::keys(std::string_view section) const {
    std::vector<std::string> out;
    long h = findSection(section);
    if (h < 0)
        return out;
    std::string name;
    size_t end = sectionEnd(static_cast<size_t>(h));
    // Every key line is listed in file order, duplicates included.
    for (size_t i = static_cast<size_t>(h) + 1; i < end; ++i)
        if (keyName(lines_[i].text, &name, nullptr))
            out.push_back(name);
    return out;
}

} // namespace tarnix
