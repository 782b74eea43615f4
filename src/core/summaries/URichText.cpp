#include "summaries/URichText.h"

#include "base/Files.h"
#include "base/Text.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace tarnix {

const RtfRgb SummaryColours[9] = {{140, 0, 0},  {0, 90, 0},   {0, 0, 130}, {0, 80, 80}, {100, 50, 20},
                                  {120, 0, 90}, {0, 100, 50}, {0, 0, 60},  {0, 0, 0}};

namespace {

const int kCp1252High[32] = {0x20AC, -1,     0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, -1,     0x017D, -1,
                             -1,     0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                             0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, -1,     0x017E, 0x0178};

std::string num(long long v) {
    return std::to_string(v);
}

} // namespace

int cp1252ToUnicode(unsigned char c) {
    if (c >= 0x80 && c < 0xA0) {
        const int u = kCp1252High[c - 0x80];
        return u < 0 ? c : u;
    }
    return c;
}

int unicodeToCp1252(int cp) {
    if (cp < 0)
        return -1;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return cp;
    if (cp < 0xA0 && kCp1252High[cp - 0x80] < 0)
        return cp; // the five bytes the code page leaves unassigned stand for themselves
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp)
            return 0x80 + i;
    return -1;
}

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
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out += '?';
            ++i;
            continue;
        }
        int cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool bad = false;
        for (int k = 1; k < len; ++k) {
            const unsigned char d = s[i + k];
            if ((d & 0xC0) != 0x80)
                bad = true;
            cp = (cp << 6) | (d & 0x3F);
        }
        i += bad ? 1 : len;
        const int b = bad ? -1 : unicodeToCp1252(cp);
        out += b < 0 ? '?' : char(b);
    }
    return out;
}

std::string formatFixed6(long long n, int scale, int decimals) {
    const bool neg = n < 0;
    unsigned long long a =
        neg ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    unsigned long long pow = 1;
    for (int i = 0; i < scale; ++i)
        pow *= 10;
    const std::string intText = std::to_string(a / pow);
    const int intDigits = a / pow == 0 ? 0 : int(intText.size());
    if (intDigits > 6) {
        // Scientific: six significant digits, trailing zeros dropped, as "1.23457E+7".
        std::string digits = std::to_string(a);
        const int exponent = int(digits.size()) - scale - 1;
        std::string mant = digits.substr(0, 7);
        unsigned long long m = std::stoull(mant);
        m = (m + 5) / 10; // six digits, half away from zero
        std::string md = std::to_string(m);
        int e = exponent;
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
    if (intDigits > 0 && intDigits + keep > 6)
        keep = 6 - intDigits;
    if (keep > scale)
        keep = scale;
    unsigned long long drop = 1;
    for (int i = keep; i < scale; ++i)
        drop *= 10;
    unsigned long long r = (a + drop / 2) / drop; // in units of 10^-keep
    unsigned long long kpow = 1;
    for (int i = 0; i < keep; ++i)
        kpow *= 10;
    std::string s = (neg && r != 0) ? "-" : "";
    s += std::to_string(r / kpow);
    if (decimals > 0) {
        std::string frac = std::to_string(r % kpow);
        if (keep > 0)
            frac = std::string(size_t(keep) - frac.size(), '0') + frac;
        else
            frac.clear();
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
    return "\\fs" + num(2LL * (baseFontSize + d)) + " ";
}

std::string TRichText::FontSizeCode(char letter) const {
    return RtfFontSizeCode(BaseFontSize, letter);
}

std::string RtfDocumentHead(const std::string& fontName) {
    std::string head = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang2057{\\fonttbl{\\f0\\fnil\\fcharset0 " +
                       utf8ToCp1252(fontName) + ";}{\\f1\\fnil\\fcharset0 Courier New;}}\r\n";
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
    const long long w = TabUnit;
    TableFormat = "\\pard\\tx" + num(20 * w) + " \\li" + num(20 * w) + " \\fi-" + num(18 * w) + " ";
}

void TRichText::SetColourMode(bool inColour) {
    TitleColour = "\\cf0 ";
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
    line(TitleColour + FontSizeCode('E') + "\\b " + utf8ToCp1252(title) + "\\b0");
    const std::string date = DateText.empty() ? todayShortDate() : DateText;
    line(FontSizeCode('L') + "     " + utf8ToCp1252(date) + FontSizeCode('N') + "\\par \\par");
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
    line("\\tab Reflected mismatch watts  =  \\b " + formatFixed6(ref.MismatchWattsX10, 1, 1) +
         "\\b0 \\par ");
    line("\\tab Reflected mismatch seconds  =  \\b " + formatFixed6(ref.MismatchSeconds, 0, 1) +
         "\\b0 \\par ");
    line("\\par ");
}

void TRichText::WriteSubtitle(const std::string& text) {
    line(NoteColour + FontSizeCode('L') + "\\b " + utf8ToCp1252(text) + FontSizeCode('N') +
         "\\b0 \\par \\par ");
}

void TRichText::WriteCalibrationTable(const SwrCalRecord& fwd, const SwrCalRecord& ref) {
    append(TableFormat);
    line(SectionColour + "\\b Data entered: \\tab \\tab \\tab \\tab \\tab \\tab \\tab Data normalised:\\b0 ");
    line("\\par \\par");
    line("\\b " + AdcColour + "fwd adc\\tab \\tab " + WattsColour + "fwd w\\tab \\tab " + AdcColour +
         "ref adc\\tab \\tab " + WattsColour + "ref w" + "\\tab \\tab " + AdcColour + "adc \\tab \\tab " +
         WattsColour + "fwd w\\tab \\tab ref w\\b0 ");
    line("\\par \\par ");
    const std::string T = "    \\tab \\tab ";
    for (int i = 1; i <= SwrCalPoints; ++i) {
        const SwrCalPoint& f = fwd.Points[size_t(i - 1)];
        const SwrCalPoint& r = ref.Points[size_t(i - 1)];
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
    if (fileName_.empty())
        return;
    WriteRtfFile(fileName_, out_);
}

std::string BuildCalibrationSummaryText(TRichText& rt, const SwrCalRecord& forward,
                                        const SwrCalRecord& reflected, bool inColour,
                                        const std::string& fileName) {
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
