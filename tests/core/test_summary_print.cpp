// The print configuration's tokens and style letters, and the summary export's names and launch.
#include "summaries/PrintConfig.h"
#include "summaries/SummaryExport.h"

#include <gtest/gtest.h>

using namespace tarnix;

TEST(PrintConfig, TokensAndTheirFallbacks) {
    struct Case {
        PrintToken kind;
        const char* text;
        int value;
    } cases[] = {
        {PrintToken::PageNumberFormat, "pnfRoman", pnfRoman},
        {PrintToken::PageNumberFormat, "poNumeral", pnfNumeral}, // the stored default is no token
        {PrintToken::PageNumberFormat, "", pnfNumeral},
        {PrintToken::MeasurementUnits, "muMillimeters", muMillimeters},
        {PrintToken::MeasurementUnits, "cubits", muDefault},
        {PrintToken::AlignY, "taBottom", taBottom},
        {PrintToken::AlignY, "tabottom", taBottom},
        {PrintToken::AlignY, "middle", taCenterY},
        {PrintToken::Pitch, "fpFixed", fpFixed},
        {PrintToken::Pitch, "x", fpDefault},
        {PrintToken::PageOrder, "poDownThenOver", poDownThenOver},
        {PrintToken::PageOrder, "x", poOverThenDown},
        {PrintToken::ScaleMode, "smFit", smFit},
        {PrintToken::ScaleMode, "x", smAdjust},
        {PrintToken::TitleMode, "tmOnEveryTopPage", tmOnEveryTopPage},
        {PrintToken::TitleMode, "x", tmNone},
        {PrintToken::Orientation, "poLandscape", poLandscape},
        {PrintToken::Orientation, "landscape", poPortrait},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printTokenValue(c.kind, c.text), c.value) << c.text;
    EXPECT_EQ(printTokenText(PrintToken::Orientation, 7), "poPortrait");
}

TEST(PrintConfig, StyleLetters) {
    struct Case {
        const char* in;
        PrintFontStyle style;
        const char* out;
    } cases[] = {
        {"", {}, ""},
        {"BU", {true, false, true, false}, "BU"},
        {"SB", {true, false, false, true}, "BS"},
        {"xxIxx", {false, true, false, false}, "I"},
        {"USIB", {true, true, true, true}, "BIUS"},
        {"b", {}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printStyleFromLetters(c.in), c.style) << c.in;
        EXPECT_EQ(printStyleLetters(printStyleFromLetters(c.in)), c.out) << c.in;
    }
}

TEST(PrintConfig, CaptureAfterApplyGivesTheSameSettings) {
    TPrintSettings changed;
    changed.CenterOnPageH = true;
    changed.DMPaper = 1;
    changed.MarginsLeft = 5000;
    changed.MeasurementUnits = "muInches";
    changed.PageFooterLeftTextAlignY = "taTop";
    changed.PageFooterRightTextAlignY = "taCenterY";
    changed.PageHeaderCenterTextAlignY = "taBottom";
    changed.PageFooterFontStyle = "IU";
    changed.PageHeaderPitch = "fpFixed";
    changed.PageHeaderFontName = "Courier";
    changed.PageOrder = "poDownThenOver";
    changed.ReportTitleMode = "tmOnEveryTopPage";
    changed.ScaleMode = "smAdjust";
    changed.ScaleFactor = 80;
    changed.PageNumberFormat = "pnfUpperRoman";
    changed.Orientation = "poLandscape";

    TPrintSettings defaults; // its "poNumeral" is no token and comes back as the numeral token
    TPrintSettings defaultsCaptured = defaults;
    defaultsCaptured.PageNumberFormat = "pnfNumeral";

    for (auto [in, expected] : {std::pair{changed, changed}, {defaults, defaultsCaptured}}) {
        PrintLayout layout;
        ApplyPrintConfiguration(in, layout);
        TPrintSettings out;
        out.PageFooterFontName = "something else";
        CapturePrintConfiguration(layout, out);
        TRegIniData got, want;
        got.Print = out;
        want.Print = expected;
        EXPECT_EQ(DumpSettings(got), DumpSettings(want));
    }

    PrintLayout l;
    ApplyPrintConfiguration(changed, l);
    EXPECT_EQ(l.footerAlignY, (std::array<int, 3>{taBottom, taTop, taCenterY})); // centre, left, right
    EXPECT_EQ(l.headerAlignY, (std::array<int, 3>{taBottom, taTop, taTop}));
    EXPECT_EQ(l.pageNumberFormat, pnfUpperRoman);
    EXPECT_EQ(l.orientation, poLandscape);
}

TEST(PrintConfig, PageFooterNumbers) {
    EXPECT_EQ(pageFooterText(pnfNumeral, 2, 12), "Page 2 of 12");
    EXPECT_EQ(pageFooterText(pnfRoman, 4, 14), "Page iv of xiv");
    EXPECT_EQ(pageFooterText(pnfUpperRoman, 9, 1994), "Page IX of MCMXCIV");
    EXPECT_EQ(pageFooterText(pnfChars, 1, 28), "Page a of ab");
    EXPECT_EQ(pageFooterText(pnfUpperChars, 26, 27), "Page Z of AA");
}

TEST(SummaryExport, FileNameAlwaysEndsInRtf) {
    struct Case {
        const char* typed;
        const char* name;
        int caret;
    } cases[] = {
        {"report.doc", "report.rtf", 6},
        {"report", "report.rtf", 6},
        {"a.b.c", "a.rtf", 1},
        {"", ".rtf", 0},
        {".doc", ".rtf", 0},
        {"abcdefghijklmnopqrstuvwxyz0123456789XYZ.doc", "abcdefghijklmnopqrstuvwxyz0123456789.rtf", 36},
    };
    for (const Case& c : cases) {
        int caret = -1;
        EXPECT_EQ(exportFileName(c.typed, &caret), c.name) << c.typed;
        EXPECT_EQ(caret, c.caret) << c.typed;
        EXPECT_LE(exportFileName(c.typed).size(), 40u);
    }
}

TEST(SummaryExport, CommandLineAndLaunch) {
    EXPECT_EQ(exportCommandLine("writer", "/tmp", "s.rtf", "/p"), "writer /tmp/s.rtf /p");
    EXPECT_EQ(exportCommandLine("", "/tmp/", "s.rtf", ""), " /tmp/s.rtf ");

    struct Case {
        const char *before, *after, *program, *parameters;
    } cases[] = {
        {"", "", "/x/s.rtf", ""},
        {"", "-p", "/x/s.rtf", "-p"},
        {"writer", "", "writer", "\"/x/s.rtf\""},
        {"writer", "/p", "writer", "\"/x/s.rtf\" /p"},
    };
    for (const Case& c : cases) {
        const ExportLaunch l = exportLaunch("/x", "s.rtf", c.before, c.after);
        EXPECT_EQ(l.path, "/x/s.rtf");
        EXPECT_EQ(l.program, c.program);
        EXPECT_EQ(l.parameters, c.parameters);
        EXPECT_EQ(l.opensDocument(), std::string(c.before).empty());
    }
}
