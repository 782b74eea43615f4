#pragma once
// The print configuration store's pure half: the page-layout values of the settings (kept as readable
// tokens and style letters) turned into the values a report printer works with, and back.
#include "shell/UIniData.h"

#include <array>
#include <string>
#include <string_view>

namespace tarnix {

// The enumerated printer properties, each stored as one of its tokens.
enum class PrintToken {
    MeasurementUnits,
    AlignY,
    Pitch,
    PageOrder,
    ScaleMode,
    TitleMode,
    Orientation,
    PageNumberFormat
};

// The value of a token (its position in the kind's list); a text that is no token (compared without
// regard to case) gives the kind's fallback.
int printTokenValue(PrintToken kind, std::string_view text);
// The token of a value; an out-of-range value gives the fallback's token.
std::string printTokenText(PrintToken kind, int value);

// Values of the kinds, in token order.
enum MeasurementUnits { muDefault, muInches, muMillimeters };
enum AlignY { taTop, taCenterY, taBottom };
enum Pitch { fpDefault, fpVariable, fpFixed };
enum PageOrder { poOverThenDown, poDownThenOver };
enum ScaleMode { smAdjust, smFit };
enum TitleMode { tmNone, tmOnFirstPage, tmOnEveryTopPage };
enum Orientation { poPortrait, poLandscape };
enum PageNumberFormat { pnfNumeral, pnfChars, pnfUpperChars, pnfRoman, pnfUpperRoman };

struct PrintFontStyle {
    bool bold = false, italic = false, underline = false, strike = false;
    bool operator==(const PrintFontStyle&) const = default;
};
// "B" bold, "I" italic, "U" underline, "S" strike-out, each applied when it occurs anywhere.
PrintFontStyle printStyleFromLetters(std::string_view letters);
// The letters in the order B, I, U, S.
std::string printStyleLetters(const PrintFontStyle& s);

struct PrintFont {
    int charset = 1, colour = 0, height = -11, size = 8;
    std::string name;
    int pitch = fpDefault;
    PrintFontStyle style;
    bool operator==(const PrintFont&) const = default;
};

// The page layout as the report printer holds it (the print link and its page).
struct PrintLayout {
    bool centerOnPageH = false, centerOnPageV = false;
    int paper = 9; // paper size code (9 is A4)
    int fitToPagesByTall = 1, fitToPagesByWide = 1;
    int header = 0, footer = 0; // heights, thousandths of a millimetre
    bool grayShading = false;
    int marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0; // thousandths of a millimetre
    int measurementUnits = muDefault;
    std::array<int, 3> footerAlignY{taBottom, taBottom, taBottom}; // centre, left, right part
    PrintFont footerFont;
    std::array<int, 3> headerAlignY{taTop, taTop, taTop};
    PrintFont headerFont;
    int pageOrder = poOverThenDown;
    int pageWidth = 210000, pageHeight = 297000; // thousandths of a millimetre
    bool reverseTitlesOnEvenPages = false;
    int titleMode = tmNone;
    int scaleFactor = 100;
    int scaleMode = smAdjust;
    bool showPageFooter = true, showPageHeader = false, shrinkToPageWidth = true;
    int pageNumberFormat = pnfNumeral;
    int orientation = poPortrait;
    bool operator==(const PrintLayout&) const = default;
};

// Every field of the settings into the layout, tokens and style letters converted.
void ApplyPrintConfiguration(const TPrintSettings& settings, PrintLayout& layout);
// Every field back from the layout, values turned into tokens and letters.
void CapturePrintConfiguration(const PrintLayout& layout, TPrintSettings& settings);

// "Page [Page #] of [Total Pages]" with its fields filled in, the numbers in the given format.
std::string pageNumberText(int format, int page);
std::string pageFooterText(int format, int page, int pages);

} // namespace tarnix
