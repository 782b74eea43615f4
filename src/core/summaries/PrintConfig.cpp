/*
 * Converts the print settings' stored form (token strings such as "taTop" and style letters such
 * as "BI") into the integer and struct form of PrintLayout, and back again.
 * ApplyPrintConfiguration reads every field of TPrintSettings into the layout: token fields go
 * through printTokenValue and font styles through printStyleFromLetters. CapturePrintConfiguration
 * is the reverse and uses printTokenText and printStyleLetters. Both token functions look up one
 * static list per PrintToken kind, chosen by the enumerator's position. pageNumberText and
 * pageFooterText write page numbers as numerals, letters or roman numerals.
 */
#include "summaries/PrintConfig.h"

#include <vector>

namespace tarnix {

namespace {

// A token's position in names is its value. fallback is the value given for unknown text, and it
// is the value whose token is written for an out-of-range number.
struct TokenList {
    std::vector<const char*> names;
    int fallback;
};

// The array is indexed by the PrintToken enumerator, so the entries must stay in PrintToken order.
// Each name list must follow its value enum in the header; for example "taTop" sits at 0 because
// taTop is 0.
const TokenList& tokens(PrintToken kind) {
    static const TokenList lists[] = {
        {{"muDefault", "muInches", "muMillimeters"}, muDefault},
        {{"taTop", "taCenterY", "taBottom"}, taCenterY},
        {{"fpDefault", "fpVariable", "fpFixed"}, fpDefault},
        {{"poOverThenDown", "poDownThenOver"}, poOverThenDown},
        {{"smAdjust", "smFit"}, smAdjust},
        {{"tmNone", "tmOnFirstPage", "tmOnEveryTopPage"}, tmNone},
        {{"poPortrait", "poLandscape"}, poPortrait},
        {{"pnfNumeral", "pnfChars", "pnfUpperChars", "pnfRoman", "pnfUpperRoman"}, pnfNumeral},
    };
    // There is no range check, so kind must be one of the declared enumerators.
    return lists[static_cast<int>(kind)];
}

// Equality that ignores case for ASCII only, so "TACENTERY" matches "taCenterY". Bytes outside A–Z
// are compared unchanged.
bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Numeric fields are copied as they are. An unknown pitch token becomes fpDefault through the
// Pitch list's fallback.
void applyFont(PrintFont& f, int charset, int colour, int height, int size, const std::string& name,
               const std::string& pitch, const std::string& style) {
    f.charset = charset;
    f.colour = colour;
    f.height = height;
    f.size = size;
    f.name = name;
    f.pitch = printTokenValue(PrintToken::Pitch, pitch);
    f.style = printStyleFromLetters(style);
}

// Greedy conversion over a table that includes the subtractive pairs. For 1994: "m" leaves 994,
// "cm" leaves 94, "xc" leaves 4, "iv" leaves 0, giving "mcmxciv". Values outside 1..3999 fall back
// to decimal digits.
std::string roman(int n, bool upper) {
    if (n <= 0 || n >= 4000)
        return std::to_string(n);
    static const int values[] = {1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1};
    static const char* const letters[] = {"m",  "cm", "d",  "cd", "c",  "xc", "l",
                                          "xl", "x",  "ix", "v",  "iv", "i"};
    std::string s;
    for (int i = 0; i < 13; ++i)
        while (n >= values[i]) {
            s += letters[i];
            n -= values[i];
        }
    // Every letter in the table is lower-case a–z, so the same shift turns each one upper-case.
    if (upper)
        for (char& c : s)
            c = char(c - 'a' + 'A');
    return s;
}

// Bijective base 26: 1→"a", 26→"z", 27→"aa". Decrementing before each digit removes the zero
// digit. For 28: n becomes 27, 27%26=1 gives 'b', n becomes 1; then n becomes 0 gives 'a', so the
// result is "ab". Zero and negative values are written as decimal.
std::string letters(int n, bool upper) {
    if (n <= 0)
        return std::to_string(n);
    std::string s;
    while (n > 0) {
        --n;
        s.insert(s.begin(), char((upper ? 'A' : 'a') + n % 26));
        n /= 26;
    }
    return s;
}

} // namespace

// The lists are short, so a linear scan is used. The first match, compared without case, gives the
// value.
int printTokenValue(PrintToken kind, std::string_view text) {
    const TokenList& l = tokens(kind);
    for (size_t i = 0; i < l.names.size(); ++i)
        if (sameText(text, l.names[i]))
            return int(i);
    return l.fallback;
}

// An out-of-range value is replaced by the fallback before lookup, so printTokenText(AlignY, 7)
// gives "taCenterY".
std::string printTokenText(PrintToken kind, int value) {
    const TokenList& l = tokens(kind);
    if (value < 0 || size_t(value) >= l.names.size())
        value = l.fallback;
    return l.names[size_t(value)];
}

// Only the upper-case letters count, and each may appear anywhere in the string. A lower-case "b"
// does not set bold, and other characters are ignored.
PrintFontStyle printStyleFromLetters(std::string_view s) {
    PrintFontStyle st;
    st.bold = s.find('B') != std::string_view::npos;
    st.italic = s.find('I') != std::string_view::npos;
    st.underline = s.find('U') != std::string_view::npos;
    st.strike = s.find('S') != std::string_view::npos;
    return st;
}

// The fixed order makes a round trip canonical: "UB" read by printStyleFromLetters comes back as
// "BU".
std::string printStyleLetters(const PrintFontStyle& s) {
    std::string out;
    if (s.bold)
        out += 'B';
    if (s.italic)
        out += 'I';
    if (s.underline)
        out += 'U';
    if (s.strike)
        out += 'S';
    return out;
}

// Plain fields are copied. Token fields are converted, and text that is no known token gets its
// kind's fallback instead of failing.
void ApplyPrintConfiguration(const TPrintSettings& s, PrintLayout& l) {
    l.centerOnPageH = s.CenterOnPageH;
    l.centerOnPageV = s.CenterOnPageV;
    l.paper = s.DMPaper;
    l.fitToPagesByTall = s.FitToPagesByTall;
    l.fitToPagesByWide = s.FitToPagesByWide;
    l.footer = s.Footer;
    l.header = s.Header;
    l.grayShading = s.GrayShading;
    l.marginLeft = s.MarginsLeft;
    l.marginTop = s.MarginsTop;
    l.marginRight = s.MarginsRight;
    l.marginBottom = s.MarginsBottom;
    l.measurementUnits = printTokenValue(PrintToken::MeasurementUnits, s.MeasurementUnits);
    // The array order is centre, left, right. CapturePrintConfiguration reads indices 0..2 in the
    // same order.
    l.footerAlignY = {printTokenValue(PrintToken::AlignY, s.PageFooterCenterTextAlignY),
                      printTokenValue(PrintToken::AlignY, s.PageFooterLeftTextAlignY),
                      printTokenValue(PrintToken::AlignY, s.PageFooterRightTextAlignY)};
    applyFont(l.footerFont, s.PageFooterFontCharset, s.PageFooterFontColor, s.PageFooterFontHeight,
              s.PageFooterFontSize, s.PageFooterFontName, s.PageFooterPitch, s.PageFooterFontStyle);
    l.headerAlignY = {printTokenValue(PrintToken::AlignY, s.PageHeaderCenterTextAlignY),
                      printTokenValue(PrintToken::AlignY, s.PageHeaderLeftTextAlignY),
                      printTokenValue(PrintToken::AlignY, s.PageHeaderRightTextAlignY)};
    applyFont(l.headerFont, s.PageHeaderFontCharset, s.PageHeaderFontColor, s.PageHeaderFontHeight,
              s.PageHeaderFontSize, s.PageHeaderFontName, s.PageHeaderPitch, s.PageHeaderFontStyle);
    l.pageOrder = printTokenValue(PrintToken::PageOrder, s.PageOrder);
    l.pageWidth = s.PageSizeX;
    l.pageHeight = s.PageSizeY;
    l.reverseTitlesOnEvenPages = s.ReverseTitlesOnEvenPages;
    l.titleMode = printTokenValue(PrintToken::TitleMode, s.ReportTitleMode);
    l.scaleFactor = s.ScaleFactor;
    l.scaleMode = printTokenValue(PrintToken::ScaleMode, s.ScaleMode);
    l.showPageFooter = s.ShowPageFooter;
    l.showPageHeader = s.ShowPageHeader;
    l.shrinkToPageWidth = s.ShrinkToPageWidth;
    l.pageNumberFormat = printTokenValue(PrintToken::PageNumberFormat, s.PageNumberFormat);
    l.orientation = printTokenValue(PrintToken::Orientation, s.Orientation);
}

// For in-range values this is the exact inverse of ApplyPrintConfiguration. Integers outside a
// kind's range are written as the fallback's token.
void CapturePrintConfiguration(const PrintLayout& l, TPrintSettings& s) {
    s.CenterOnPageH = l.centerOnPageH;
    s.CenterOnPageV = l.centerOnPageV;
    s.DMPaper = l.paper;
    s.FitToPagesByTall = l.fitToPagesByTall;
    s.FitToPagesByWide = l.fitToPagesByWide;
    s.Footer = l.footer;
    s.Header = l.header;
    s.GrayShading = l.grayShading;
    s.MarginsLeft = l.marginLeft;
    s.MarginsTop = l.marginTop;
    s.MarginsRight = l.marginRight;
    s.MarginsBottom = l.marginBottom;
    s.MeasurementUnits = printTokenText(PrintToken::MeasurementUnits, l.measurementUnits);
    s.PageFooterCenterTextAlignY = printTokenText(PrintToken::AlignY, l.footerAlignY[0]);
    s.PageFooterLeftTextAlignY = printTokenText(PrintToken::AlignY, l.footerAlignY[1]);
    s.PageFooterRightTextAlignY = printTokenText(PrintToken::AlignY, l.footerAlignY[2]);
    s.PageFooterFontCharset = l.footerFont.charset;
    s.PageFooterFontColor = l.footerFont.colour;
    s.PageFooterFontHeight = l.footerFont.height;
    s.PageFooterFontSize = l.footerFont.size;
    s.PageFooterFontName = l.footerFont.name;
    s.PageFooterPitch = printTokenText(PrintToken::Pitch, l.footerFont.pitch);
    s.PageFooterFontStyle = printStyleLetters(l.footerFont.style);
    s.PageHeaderCenterTextAlignY = printTokenText(PrintToken::AlignY, l.headerAlignY[0]);
    s.PageHeaderLeftTextAlignY = printTokenText(PrintToken::AlignY, l.headerAlignY[1]);
    s.PageHeaderRightTextAlignY = printTokenText(PrintToken::AlignY, l.headerAlignY[2]);
    s.PageHeaderFontCharset = l.headerFont.charset;
    s.PageHeaderFontColor = l.headerFont.colour;
    s.PageHeaderFontHeight = l.headerFont.height;
    s.PageHeaderFontSize = l.headerFont.size;
    s.PageHeaderFontName = l.headerFont.name;
    s.PageHeaderPitch = printTokenText(PrintToken::Pitch, l.headerFont.pitch);
    s.PageHeaderFontStyle = printStyleLetters(l.headerFont.style);
    s.PageOrder = printTokenText(PrintToken::PageOrder, l.pageOrder);
    s.PageSizeX = l.pageWidth;
    s.PageSizeY = l.pageHeight;
    s.ReverseTitlesOnEvenPages = l.reverseTitlesOnEvenPages;
    s.ReportTitleMode = printTokenText(PrintToken::TitleMode, l.titleMode);
    s.ScaleFactor = l.scaleFactor;
    s.ScaleMode = printTokenText(PrintToken::ScaleMode, l.scaleMode);
    s.ShowPageFooter = l.showPageFooter;
    s.ShowPageHeader = l.showPageHeader;
    s.ShrinkToPageWidth = l.shrinkToPageWidth;
    s.PageNumberFormat = printTokenText(PrintToken::PageNumberFormat, l.pageNumberFormat);
    s.Orientation = printTokenText(PrintToken::Orientation, l.orientation);
}

// Any format not handled below, pnfNumeral or an unknown number, gives plain decimal digits.
std::string pageNumberText(int format, int page) {
    switch (format) {
    case pnfChars:
        return letters(page, false);
    case pnfUpperChars:
        return letters(page, true);
    case pnfRoman:
        return roman(page, false);
    case pnfUpperRoman:
        return roman(page, true);
    default:
        return std::to_string(page);
    }
}

// For example, pnfUpperRoman with page 4 of 12 gives "Page IV of XII". Both numbers use the same
// format.
std::string pageFooterText(int format, int page, int pages) {
    return "Page " + pageNumberText(format, page) + " of " + pageNumberText(format, pages);
}

} // namespace tarnix
