// The RTF writer: one font table and one colour table for what the document uses, then every
// paragraph with its own format, each ended by \par. The tables are hashed, so writing is linear in the
// document however many fonts and colours it uses.
#include "base/Text.h"
#include "summaries/RtfModel.h"
#include "summaries/URichText.h"

#include <unordered_map>

namespace tarnix {

namespace {

// A table of distinct values in the order first used, each with its index.
template <class T, class Hash = std::hash<T>> class Table {
public:
    // emplace proposes the next free index. If the value is already present, nothing is inserted
    // and the existing index comes back, so first use fixes each position. Fonts "Arial", "Times",
    // "Arial" give 0, 1, 0.
    int indexOf(const T& v) {
        const auto [it, added] = index_.emplace(v, int(list_.size()));
        if (added)
            list_.push_back(v);
        return it->second;
    }
    const std::vector<T>& list() const { return list_; }

private:
    std::vector<T> list_;
    std::unordered_map<T, int, Hash> index_;
};

// Each channel is shifted into its own bit range (r by 40, g by 20). Channels of 0..255 therefore
// never overlap in the key.
struct ColourHash {
    size_t operator()(const RtfColour& c) const {
        return std::hash<uint64_t>{}((uint64_t(uint32_t(c.r)) << 40) ^ (uint64_t(uint32_t(c.g)) << 20) ^
                                     uint64_t(uint32_t(c.b)));
    }
};

// Writes an RTF \'hh escape with two lower-case hex digits taken from the low 8 bits of b.
void hexByte(std::string& out, int b) {
    static const char* digits = "0123456789abcdef";
    out += "\\'";
    out += digits[(b >> 4) & 15];
    out += digits[b & 15];
}

void unicodeUnit(std::string& out, uint32_t unit) {
    const int v = unit > 0x7FFF ? int(unit) - 65536 : int(unit);
    out += "\\u" + std::to_string(v) + "?";
}

void escapeText(std::string& out, const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = decodeUtf8(text, i);
        if (cp == '\\' || cp == '{' || cp == '}') {
            out += '\\';
            out += char(cp);
        } else if (cp == '\t') {
            out += "\\tab ";
        } else if (cp == '\n') {
            out += "\\line ";
        } else if (cp >= 0x20 && cp < 0x7F) {
            out += char(cp);
        } else if (cp < 0x20 || cp == 0x7F) {
            // other control characters carry nothing
        } else if (const int b = unicodeToCp1252(int(cp)); b >= 0 && cp != 0xFFFD) {
            hexByte(out, b);
        } else if (cp >= 0x10000) {
            const uint32_t v = cp - 0x10000;
            unicodeUnit(out, 0xD800 + (v >> 10));
            unicodeUnit(out, 0xDC00 + (v & 0x3FF));
        } else {
            unicodeUnit(out, cp);
        }
    }
}

// Runs without a font name are given "Arial" both in the font table and in the runs, so the table
// and the run indices agree.
std::string fontName(const RtfCharFormat& f) {
    return f.font.empty() ? std::string("Arial") : f.font;
}

} // namespace

// The first pass fills both tables in first-use order. The second pass's indexOf calls then only
// find entries that already exist, so the tables written in the header are complete.
std::string writeRtf(const RtfDocument& doc) {
    Table<std::string> fontTable;
    Table<RtfColour, ColourHash> colourTable;
    for (const RtfParagraph& p : doc.paragraphs)
        for (const RtfRun& r : p.runs) {
            fontTable.indexOf(fontName(r.format));
            if (r.format.colour)
                colourTable.indexOf(*r.format.colour);
        }
    // A document with no runs still gets one font, so \deff0 names an existing entry.
    if (fontTable.list().empty())
        fontTable.indexOf("Arial");
    const std::vector<std::string>& fonts = fontTable.list();
    const std::vector<RtfColour>& colours = colourTable.list();

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1";
    // 720 twips is RTF's default tab distance, so \deftab is written only when the value differs.
    if (doc.defaultTabTwips != 720)
        out += "\\deftab" + std::to_string(doc.defaultTabTwips);
    out += "{\\fonttbl";
    for (size_t i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
        escapeText(out, fonts[i]);
        out += ";}";
    }
    // The colour table starts with an empty entry, which stands for automatic colour. This is why
    // run colours are written as their index plus one.
    out += "}\r\n{\\colortbl ;";
    for (const RtfColour& c : colours)
        out += "\\red" + std::to_string(c.r) + "\\green" + std::to_string(c.g) + "\\blue" +
               std::to_string(c.b) + ";";
    out += "}\r\n\\viewkind4\r\n";

    for (const RtfParagraph& p : doc.paragraphs) {
        out += "\\pard";
        switch (p.align) {
        case RtfAlign::Centre:
            out += "\\qc";
            break;
        case RtfAlign::Right:
            out += "\\qr";
            break;
        case RtfAlign::Justify:
            out += "\\qj";
            break;
        case RtfAlign::Left:
            break;
        }
        if (p.leftTwips)
            out += "\\li" + std::to_string(p.leftTwips);
        if (p.rightTwips)
            out += "\\ri" + std::to_string(p.rightTwips);
        if (p.firstTwips)
            out += "\\fi" + std::to_string(p.firstTwips);
        for (int t : p.tabsTwips)
            out += "\\tx" + std::to_string(t);
        // After the bullet's groups the next control word needs no delimiter (a blank would be text).
        if (p.bullet)
            out += "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\'b7}}";
        else
            out += ' ';
        // Each run starts with \plain, so no formatting carries over from the previous run. After
        // that, only what differs from the plain defaults is written.
        for (const RtfRun& r : p.runs) {
            const RtfCharFormat& f = r.format;
            out += "\\plain\\f" + std::to_string(fontTable.indexOf(fontName(f))) + "\\fs" +
                   std::to_string(f.halfPoints);
            if (f.bold)
                out += "\\b";
            if (f.italic)
                out += "\\i";
            if (f.underline)
                out += "\\ul";
            if (f.strike)
                out += "\\strike";
            if (f.colour) {
                out += "\\cf" + std::to_string(colourTable.indexOf(*f.colour) + 1);
            }
            // The blank ends the last control word, and a reader consumes it as a delimiter rather
            // than text.
            out += ' ';
            escapeText(out, r.text);
        }
        out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}

} // namespace tarnix
