/*
 * Writes the calibration summary as an RTF document in code page 1252, along with UTF-8
 * conversion, fixed-point number formatting and the saving of the file. TRichText collects the
 * document in one string. BuildFormats and SetColourMode prepare the paragraph and colour codes
 * that the write methods append, and OpenDocument clears the string and starts it with the header.
 * The Write methods then add the title, the full-scale block and the table, and CloseDocument ends
 * the document and saves it. BuildCalibrationSummaryText runs these steps in that order; anything
 * appended before OpenDocument is discarded by it.
 */
#include "summaries/URichText.h"

#include "base/Files.h"
#include "base/Text.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace tarnix {

// RtfDocumentHead writes these after an empty entry 0, so entry k becomes \cf(k+1) and \cf0 stays
// the reader's default colour. Each component is scaled by 3/2 there, so 140 becomes 210.
const RtfRgb SummaryColours[9] = {{140, 0, 0},  {0, 90, 0},   {0, 0, 130}, {0, 80, 80}, {100, 50, 20},
                                  {120, 0, 90}, {0, 100, 50}, {0, 0, 60},  {0, 0, 0}};

namespace {

std::string num(long long v) {
    return std::to_string(v);
}

} // namespace

std::string cp1252ToUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s)
        appendUtf8(out, static_cast<uint32_t>(cp1252ToUnicode(c)));
    return out;
}

std::string utf8ToCp1252(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    // The loop has no increment of its own: decodeUtf8 moves i past each character it reads.
    for (size_t i = 0; i < s.size();) {
        const uint32_t cp = decodeUtf8(s, i);
        // U+FFFD is treated as unmappable, so it and any character without a code-page byte become
        // '?'.
        const int b = cp == 0xFFFD ? -1 : unicodeToCp1252(int(cp));
        out += b < 0 ? '?' : char(b);
    }
    return out;
}

std::string utf8ToRtfText(const std::string& s, bool escapeSyntax) {
    std::string out;
    out.reserve(s.size());
    auto unit = [&out](uint32_t u) {
        out += "\\u" + std::to_string(u > 0x7FFF ? int(u) - 65536 : int(u)) + "?";
    };
    for (size_t i = 0; i < s.size();) {
        const uint32_t cp = decodeUtf8(s, i);
        const int b = cp == 0xFFFD ? -1 : unicodeToCp1252(int(cp));
        // Without escapeSyntax, backslashes and braces pass through and are read as RTF syntax.
        if (escapeSyntax && (cp == '\\' || cp == '{' || cp == '}')) {
            out += '\\';
            out += char(cp);
        } else if (b >= 0) {
            out += char(b);
        } else if (cp >= 0x10000) { // beyond 16 bits: its two UTF-16 halves
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

std::string formatFixed6(long long n, int scale, int decimals) {
    const bool neg = n < 0;
    // Negating in unsigned arithmetic keeps even the most negative long long representable.
    unsigned long long a =
        neg ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    unsigned long long pow = 1;
    for (int i = 0; i < scale; ++i)
        pow *= 10;
    const std::string intText = std::to_string(a / pow);
    // A zero integer part counts as no digits, so small values keep all their decimals.
    const int intDigits = a / pow == 0 ? 0 : int(intText.size());
    if (intDigits > 6) {
        // Scientific: six significant digits, trailing zeros dropped, as "1.23457E+7".
        std::string digits = std::to_string(a);
        // For 12345678 at scale 0 there are 8 digits, so the exponent is 7, and the first seven
        // digits 1234567 round to 123457, giving "1.23457E+7".
        const int exponent = int(digits.size()) - scale - 1;
        std::string mant = digits.substr(0, 7);
        unsigned long long m = std::stoull(mant);
        m = (m + 5) / 10; // six digits, half away from zero
        std::string md = std::to_string(m);
        int e = exponent;
        // Rounding can carry to seven digits: 9999996 gives 1000000, which is cut to 100000 with e
        // raised, and after dropping zeros prints "1E+7".
        if (md.size() > 6) {
            md = md.substr(0, 6);
            ++e;
        }
        while (md.size() > 1 && md.back() == '0')
            md.pop_back();
        std::string s = neg ? "-" : "";
        s += md.substr(0, 1);
        if (md.size() > 1)
            s += "." + md.substr(1);
        return s + "E+" + std::to_string(e);
    }
    // Keep at most six significant digits: fewer decimals when the integer part is long.
    int keep = decimals;
    // For 12345.67 stored at scale 2 and asked for two decimals, the five integer digits leave
    // keep 1.
    if (intDigits > 0 && intDigits + keep > 6)
        keep = 6 - intDigits;
    if (keep > scale)
        keep = scale;
    unsigned long long drop = 1;
    for (int i = keep; i < scale; ++i)
        drop *= 10;
    // For centiwatts 1234 at scale 2 with one decimal, drop is 10 and r = (1234 + 5) / 10 = 123,
    // printed "12.3".
    unsigned long long r = (a + drop / 2) / drop; // in units of 10^-keep
    unsigned long long kpow = 1;
    for (int i = 0; i < keep; ++i)
        kpow *= 10;
    // The sign is left off when the value rounds to zero, so -4 at scale 2 with one decimal prints
    // "0.0".
    std::string s = (neg && r != 0) ? "-" : "";
    s += std::to_string(r / kpow);
    if (decimals > 0) {
        std::string frac = std::to_string(r % kpow);
        if (keep > 0)
            frac = std::string(size_t(keep) - frac.size(), '0') + frac;
        else
            frac.clear();
        // Decimals removed by keep return as zeros: 123456 at scale 0 with two decimals prints
        // "123456.00".
        frac.append(size_t(decimals - keep), '0');
        s += "." + frac;
    }
    return s;
}

std::string todayShortDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The environment's date format (LC_TIME / LANG), as a program started there would show it.
    std::string old = std::setlocale(LC_TIME, nullptr) ? std::setlocale(LC_TIME, nullptr) : "C";
    std::setlocale(LC_TIME, "");
    char buf[64] = {};
    std::strftime(buf, sizeof buf, "%x", &local);
    std::setlocale(LC_TIME, old.c_str());
    return buf;
}

void TRichText::line(const std::string& s) {
    out_ += s;
    out_ += "\r\n";
}

void TRichText::append(const std::string& s) {
    out_ += s;
}

std::string RtfFontSizeCode(int baseFontSize, char letter) {
    const int d = letter == 'E' ? 4 : letter == 'L' ? 2 : letter == 'S' ? -1 : 0;
    // \fs counts half-points: base 10 with 'E' gives "\fs28 ".
    return "\\fs" + num(2LL * (baseFontSize + d)) + " ";
}

std::string TRichText::FontSizeCode(char letter) const {
    return RtfFontSizeCode(BaseFontSize, letter);
}

std::string RtfDocumentHead(const std::string& fontName) {
    // \ansicpg1252 declares the code page of the bytes that utf8ToRtfText writes. The group opened
    // by "{\rtf1" is closed by CloseDocument.
    std::string head = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang2057{\\fonttbl{\\f0\\fnil\\fcharset0 " +
                       utf8ToRtfText(fontName, true) + ";}{\\f1\\fnil\\fcharset0 Courier New;}}\r\n";
    head += "{\\colortbl ;\r\n";
    for (const RtfRgb& c : SummaryColours)
        head +=
            "\\red" + num(c.r * 3 / 2) + "\\green" + num(c.g * 3 / 2) + "\\blue" + num(c.b * 3 / 2) + ";\r\n";
    head += "}\r\n";
    return head;
}

void WriteRtfFile(const std::string& fileName, const std::string& text) {
    std::string error;
    if (!writeFileAtomic(fileName, text, &error))
        throw std::runtime_error("Cannot write " + fileName + ": " + error);
}

void TRichText::BuildFormats() {
    // Every line of the table starts at the same indent, and each of the seven columns has a tab stop
    // of its own, so that a number of any width stays under its heading. A column is 16 tab units wide,
    // but never narrower than its widest cell (a bold heading in a font wider than the one named) nor
    // so wide that seven columns leave an A4 or Letter page with ordinary margins.
    const long long w = TabUnit;
    // At least 1, so the column clamp's lower bound never exceeds its upper one, as std::clamp
    // requires.
    const long long points = std::max(BaseFontSize, 1);
    const long long indent = std::clamp(2 * w, 0LL, 20 * points);
    // With base size 10 and TabUnit 100: indent = min(200, 200) = 200 and column = clamp(1600,
    // 1100, 1300) = 1300, giving tab stops at 1500, 2800 and so on.
    const long long column = std::clamp(16 * w, 110 * points, 130 * points);
    TableFormat = "\\pard\\li" + num(indent);
    // The first column starts at the indent, so the loop adds one stop fewer than there are
    // columns.
    for (int k = 1; k < SummaryTableColumns; ++k)
        TableFormat += "\\tx" + num(indent + k * column);
    TableFormat += " ";
    // The headings' line: "Data normalised:" over the fifth column, where the normalised table starts.
    SectionFormat = "\\pard\\li" + num(indent) + "\\tx" + num(indent + 4 * column) + " ";
}

void TRichText::SetColourMode(bool inColour) {
    TitleColour = "\\cf0 ";
    // \cfN picks SummaryColours[N-1]: notes use entry 7, sections entry 3, adc cells entry 5 and
    // watts cells entry 2. The title stays \cf0 in both modes.
    NoteColour = inColour ? "\\cf8 " : "\\cf0 ";
    SectionColour = inColour ? "\\cf4 " : "\\cf0 ";
    AdcColour = inColour ? "\\cf6 " : "\\cf0 ";
    WattsColour = inColour ? "\\cf3 " : "\\cf0 ";
}

void TRichText::OpenDocument(const std::string& fileName) {
    fileName_ = fileName;
    out_.clear();
    out_ += RtfDocumentHead(FontName);
    line("\\viewkind4\\uc1\\pard\\f0 ");
}

void TRichText::WriteTitle(const std::string& title) {
    line(TitleColour + FontSizeCode('E') + "\\b " + utf8ToRtfText(title) + "\\b0");
    // A non-empty DateText replaces today's date, so the text is the same on every run.
    const std::string date = DateText.empty() ? todayShortDate() : DateText;
    line(FontSizeCode('L') + "     " + utf8ToRtfText(date, true) + FontSizeCode('N') + "\\par \\par");
}

void TRichText::WriteFullScaleBlock(const SwrCalRecord& fwd, const SwrCalRecord& ref) {
    append(NoteColour);
    line("\\b Power meter full scale watts.\\b0 \\par");
    line(" 40x2 or 20x4 character displays: Power meter scales will only be labelled if full scale range is "
         "130w or 25w.\\par ");
    line(" 320x240 graphics display: Available full scale ranges are 150w, 75w, 30w, 15w and 7.5w.\\par ");
    line("    Kelvox-Vantor automatically selects next closest range above specified full scale watts.\\par "
         "\\par");
    line("\\tab Forward full scale watts  =  \\b " + formatFixed6(fwd.FullScaleWatts, 0, 2) + "\\b0 \\par ");
    line("\\tab Reflected full scale watts  =  \\b " + formatFixed6(ref.FullScaleWatts, 0, 2) +
         "\\b0 \\par \\par");
    line("\\b PA bias shut down settings.\\b0 \\par ");
    // The value is stored in tenths, so 25 prints "2.5".
    line("\\tab Reflected mismatch watts  =  \\b " + formatFixed6(ref.MismatchWattsX10, 1, 1) +
         "\\b0 \\par ");
    line("\\tab Reflected mismatch seconds  =  \\b " + formatFixed6(ref.MismatchSeconds, 0, 1) +
         "\\b0 \\par ");
    line("\\par ");
}

void TRichText::WriteSubtitle(const std::string& text) {
    line(NoteColour + FontSizeCode('L') + "\\b " + utf8ToRtfText(text) + FontSizeCode('N') +
         "\\b0 \\par \\par ");
}

void TRichText::WriteCalibrationTable(const SwrCalRecord& fwd, const SwrCalRecord& ref) {
    append(SectionFormat);
    line(SectionColour + "\\b Data entered: \\tab Data normalised:\\b0 ");
    line("\\par \\par");
    append(TableFormat);
    line("\\b " + AdcColour + "fwd adc\\tab " + WattsColour + "fwd w\\tab " + AdcColour + "ref adc\\tab " +
         WattsColour + "ref w" + "\\tab " + AdcColour + "adc \\tab " + WattsColour + "fwd w\\tab ref w\\b0 ");
    line("\\par \\par ");
    // Every one of the 32 rows, those of points without data too.
    const std::string T = "\\tab ";
    for (int i = 1; i <= SwrCalPoints; ++i) {
        const SwrCalPoint& f = fwd.Points[size_t(i - 1)];
        const SwrCalPoint& r = ref.Points[size_t(i - 1)];
        // Row i's normalised adc is 32*(i-1), and centiwatts 50 print "0.5".
        line(AdcColour + num(f.Adc) + T + WattsColour + formatFixed6(f.CentiWatts, 2, 1) + T + AdcColour +
             num(r.Adc) + T + WattsColour + formatFixed6(r.CentiWatts, 2, 1) + T + AdcColour +
             num(32LL * (i - 1)) + T + WattsColour +
             formatFixed6(fwd.NormalisedCentiWatts[size_t(i - 1)], 2, 1) + T + WattsColour +
             formatFixed6(ref.NormalisedCentiWatts[size_t(i - 1)], 2, 1) + "\\par ");
    }
    line("\\par  ");
}

void TRichText::CloseDocument() {
    line("\\par }");
    // With no file name the document is built but not written; WriteRtfFile throws when writing
    // fails.
    if (fileName_.empty())
        return;
    WriteRtfFile(fileName_, out_);
}

std::string BuildCalibrationSummaryText(TRichText& rt, const SwrCalRecord& forward,
                                        const SwrCalRecord& reflected, bool inColour,
                                        const std::string& fileName) {
    // The formats and colours are set first because the write methods append them, and
    // OpenDocument comes before the writes since it clears the buffer.
    rt.BuildFormats();
    rt.SetColourMode(inColour);
    rt.OpenDocument(fileName);
    rt.WriteTitle(SummaryTitle);
    rt.WriteFullScaleBlock(forward, reflected);
    rt.WriteSubtitle(SummarySubtitle);
    rt.WriteCalibrationTable(forward, reflected);
    rt.CloseDocument();
    return rt.text();
}

} // namespace tarnix
