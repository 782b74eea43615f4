#pragma once
// A plain model of a rich-text document, and Rich Text Format read into it and written from it. The
// reader takes any bytes: what our own builders write and what word processors write; whatever it does
// not know it skips, and it never fails, loops or recurses on malformed input.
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

// Reads RTF bytes. Text outside any "{\rtf" group is read as well, so plain text gives plain paragraphs.
RtfDocument parseRtf(std::string_view bytes);
// Writes the document as RTF (code page 1252, other characters as \u with a "?" fallback).
std::string writeRtf(const RtfDocument& doc);

} // namespace tarnix
