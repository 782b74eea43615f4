#pragma once
// A plain model of a rich-text document, and Rich Text Format read into it and written from it. The
// reader takes any bytes: what our own builders write and what word processors write; whatever it does
// not know it skips, and it never fails, loops or recurses on malformed input.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

struct RtfColour {
    int r = 0, g = 0, b = 0;
    bool operator==(const RtfColour&) const = default;
};

struct RtfCharFormat {
    std::string font;    // font name; empty: the document's default
    int halfPoints = 24; // size in half-points
    bool bold = false, italic = false, underline = false, strike = false;
    std::optional<RtfColour> colour; // none: automatic (the default text colour)
    bool operator==(const RtfCharFormat&) const = default;
};

// For tables of formats.
struct RtfCharFormatHash {
    size_t operator()(const RtfCharFormat& f) const;
};

struct RtfRun {
    std::string text; // UTF-8; "\t" for a tab, "\n" for a line break inside the paragraph
    RtfCharFormat format;
    bool operator==(const RtfRun&) const = default;
};

enum class RtfAlign { Left, Centre, Right, Justify };

struct RtfParagraph {
    RtfAlign align = RtfAlign::Left;
    int leftTwips = 0, rightTwips = 0, firstTwips = 0; // indents; first line relative to the left
    std::vector<int> tabsTwips;                        // tab stops
    bool bullet = false;
    std::vector<RtfRun> runs;
    bool operator==(const RtfParagraph&) const = default;
};

struct RtfDocument {
    std::vector<RtfParagraph> paragraphs;
    int defaultTabTwips = 720; // the distance of the default tab stops (\deftab)
    // The paragraphs' text, paragraphs ended by "\n".
    std::string plainText() const;
};

// The most a document read from a file may hold. Each bound keeps the reader and the editor that shows
// the document within their budget of time and memory; reading stops at the first bound passed and
// says which, so that a file beyond them is refused with the reason rather than shown in part.
struct RtfLimits {
    size_t bytes = size_t(32) << 20; // the file
    size_t characters = 16'000'000;  // the text, tabs and line breaks counted
    size_t paragraphs = 200'000;     // table rows count as paragraphs
    size_t runs = 1'000'000;         // pieces of text in one character format, in all paragraphs
    size_t paragraphRuns = 100'000;  // the same in one paragraph, which is laid out as one piece
    size_t formats = 2'000;          // different character formats (font, size, style, colour) in use
    size_t fonts = 100'000;          // entries of the font table
    size_t colours = 100'000;        // entries of the colour table
};

struct RtfRead {
    RtfDocument document;
    // Empty when the bytes were read whole; else which limit they pass ("more than 200000
    // paragraphs"), and the document holds only what came before it.
    std::string beyondLimit;
};

// Reads RTF bytes. Text outside any "{\rtf" group is read as well, so plain text gives plain paragraphs.
// Time and memory are linear in the size of the input.
RtfDocument parseRtf(std::string_view bytes);
// The same within limits: reading stops at the first limit passed.
RtfRead parseRtf(std::string_view bytes, const RtfLimits& limits);
// Whether plain text (UTF-8, lines ended by "\n", "\r\n" or "\r") is within the limits: empty when it is,
// else which limit it passes, as parseRtf says it.
std::string plainTextBeyondLimit(std::string_view text, const RtfLimits& limits);
// Writes the document as RTF (code page 1252, other characters as \u with a "?" fallback).
std::string writeRtf(const RtfDocument& doc);

} // namespace tarnix
