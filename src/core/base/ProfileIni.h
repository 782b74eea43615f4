#pragma once
// INI files with the behaviour of Windows private-profile files: section and key names are matched
// without regard to case, a missing key gives the caller's default, and writing a key changes only
// that key's line. Every other line (comments, blank lines, unknown keys, lines without "=", odd
// spacing, the line endings) is kept byte for byte. CR LF, LF and a lone CR all end a line; new lines
// take the file's own line ending (that of its first ended line). A new key goes at the end of its
// section, a new section at the end of the file. Saving is atomic.
//
// A UTF-8 byte order mark at the start (editors write one when told to save "UTF-8 with BOM") is not
// part of the first line: the first section reads whole. It is written back when the file had it, so
// that a save changes nothing but the keys set and the file stays in the encoding its editor chose.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

// A text as it goes into a value. A line break would split the line and let the rest be read as
// further keys or sections, so line breaks become blanks. Texts whose outer blanks or double quotes
// would be lost on reading are written inside a pair of double quotes, which reading removes again.
std::string iniValueText(std::string text);

// The line ending of INI files created in the Vantor folder, which the radio's Windows tools share.
constexpr const char* VantorIniLineEnd = "\r\n";

class ProfileIni {
public:
    ProfileIni() = default;
    static ProfileIni fromText(std::string_view text);

    // The line ending of new lines while the profile has no ended line yet (a new or one-line file):
    // "\n" unless set. Files shared with the radio's Windows tools use "\r\n". Kept by load().
    void setNewFileLineEnd(std::string eol) { newFileEol_ = std::move(eol); }

    // Reads the file; false (and an empty profile) when it cannot be read.
    bool load(const std::string& path);
    // Writes the profile atomically; false when that fails (the old file is then untouched).
    bool save(const std::string& path, std::string* error = nullptr) const;
    std::string text() const;

    // The value of the first matching key in the first matching section, blanks trimmed and one
    // pair of enclosing double quotes removed.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    std::string getString(std::string_view section, std::string_view key, std::string_view def) const;
    // A whole decimal number, else def.
    int getInt(std::string_view section, std::string_view key, int def) const;
    // Any non-zero number is true; a missing key or a non-number gives def.
    bool getBool(std::string_view section, std::string_view key, bool def) const;

    void set(std::string_view section, std::string_view key, std::string_view value);
    void setInt(std::string_view section, std::string_view key, long long value);
    void setBool(std::string_view section, std::string_view key, bool value);

    bool hasSection(std::string_view section) const;
    bool hasKey(std::string_view section, std::string_view key) const;
    // Section names in file order (first spelling of each), and the key names of one section.
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

private:
    struct Line {
        std::string text; // without its line ending
        std::string eol;  // "\n", "\r\n", "\r" or "" for a last line without one
    };
    std::vector<Line> lines_;
    bool byteOrderMark_ = false; // the text began with EF BB BF
    std::string newFileEol_ = "\n";

    static bool sectionName(const std::string& line, std::string* name);
    static bool keyName(const std::string& line, std::string* name, size_t* eqPos);
    // Index of the header line of the first matching section, or -1.
    long findSection(std::string_view section) const;
    // One past the last line of the section whose header is at index h.
    size_t sectionEnd(size_t h) const;
    long findKey(size_t header, std::string_view key) const;
    std::string newEol() const;
};

} // namespace tarnix
