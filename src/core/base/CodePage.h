#pragma once
// Windows code pages, as RTF documents name them (\ansicpg, \fcharset, \cpg): code page 1252 by its own
// table, the others through the C library's converters.
#include <cstdint>
#include <optional>
#include <string>

namespace tarnix {

// The code point of a code page 1252 byte (the five unassigned bytes stand for themselves), and back
// (-1: not in the code page).
int cp1252ToUnicode(unsigned char c);
int unicodeToCp1252(int codePoint);

// The code page of an RTF font character set (\fcharsetN): 0 for the document's own (ANSI and default),
// otherwise its Windows code page (204 Cyrillic: 1251, 238 Central European: 1250, 128 Japanese: 932,
// ...). A character set with no code page of its own (symbol fonts, unknown numbers) gives 0.
int codePageOfCharset(int charset);

// Turns the bytes of one code page into code points a byte at a time, as a reader meets them: the lead
// byte of a double-byte code page waits for the byte that completes it. A code page the C library does
// not know is read as 1252.
class CodePageDecoder {
public:
    explicit CodePageDecoder(int codePage);
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;

    // The code page the bytes are read in (1252 for one the C library does not know).
    int codePage() const { return codePage_; }
    // The code point the byte completes; nullopt while it waits for more. A byte or sequence the code
    // page does not assign gives U+FFFD.
    std::optional<uint32_t> feed(unsigned char b);
    // Drops a byte that waits (something else came between it and the rest of its character).
    void reset() { pending_.clear(); }

private:
    int codePage_;
    void* converter_ = nullptr; // the C library's converter; none for 1252
    std::string pending_;
};

} // namespace tarnix
