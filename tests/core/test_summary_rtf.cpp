// The calibration summary's RTF (byte for byte), and RTF read into the document model and written back.
#include "summaries/RtfModel.h"
#include "summaries/URichText.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace tarnix;

namespace {

// Two records as the calibration windows save them: entered points and their normalised table.
SwrCalRecord forwardRecord() {
    // Every value grows linearly with i, so any row can be checked by hand. Row i holds ADC i*31
    // with i*250 hundredths of a watt, and normalised watts of i*1234 hundredths.
    SwrCalRecord r;
    r.FullScaleWatts = 150;
    r.MismatchSeconds = 0;
    r.MismatchWattsX10 = 0;
    for (int i = 0; i < SwrCalPoints; ++i) {
        r.Points[size_t(i)] = {i * 31, i * 250};
        r.NormalisedCentiWatts[size_t(i)] = i * 1234;
    }
    return r;
}

// Unlike the forward record this one has nonzero mismatch values, so the shut-down lines print
// them scaled: 300 tenths of a watt shows as 30.0.
SwrCalRecord reflectedRecord() {
    SwrCalRecord r;
    r.FullScaleWatts = 25;
    r.MismatchSeconds = 6;
    r.MismatchWattsX10 = 300;
    for (int i = 0; i < SwrCalPoints; ++i) {
        r.Points[size_t(i)] = {i * 29, i * 55};
        r.NormalisedCentiWatts[size_t(i)] = i * 101;
    }
    return r;
}

// Splits only on CR LF. The closing check catches text whose last line lacks CR LF, which the loop
// would otherwise drop without notice.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    // Each pass takes the text up to the next CR LF and moves start past its two bytes.
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        out.push_back(text.substr(start, at - start));
    EXPECT_EQ(start, text.size()) << "the text does not end with CR LF";
    return out;
}

// The date is fixed so the output is the same on every run and can be compared byte for byte.
std::string summary(bool colour, int tabUnit = 50) {
    TRichText rt;
    rt.TabUnit = tabUnit;
    rt.DateText = "23/12/2004";
    return BuildCalibrationSummaryText(rt, forwardRecord(), reflectedRecord(), colour);
}

} // namespace

TEST(SummaryRtf, WholeDocumentLineByLine) {
    const std::vector<std::string> l = lines(summary(true));
    const std::vector<std::string> head = {
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang2057{\\fonttbl{\\f0\\fnil\\fcharset0 "
        "Ariel;}{\\f1\\fnil\\fcharset0 "
        "Courier New;}}",
        "{\\colortbl ;",
        "\\red210\\green0\\blue0;",
        "\\red0\\green135\\blue0;",
        "\\red0\\green0\\blue195;",
        "\\red0\\green120\\blue120;",
        "\\red150\\green75\\blue30;",
        "\\red180\\green0\\blue135;",
        "\\red0\\green150\\blue75;",
        "\\red0\\green0\\blue90;",
        "\\red0\\green0\\blue0;",
        "}",
        "\\viewkind4\\uc1\\pard\\f0 ",
        "\\cf0 \\fs26 \\b Kelvox SWR calibration summary\\b0",
        "\\fs22      23/12/2004\\fs18 \\par \\par",
        "\\cf8 \\b Power meter full scale watts.\\b0 \\par",
        " 40x2 or 20x4 character displays: Power meter scales will only be labelled if full scale range is "
        "130w "
        "or 25w.\\par ",
        " 320x240 graphics display: Available full scale ranges are 150w, 75w, 30w, 15w and 7.5w.\\par ",
        "    Kelvox-Vantor automatically selects next closest range above specified full scale watts.\\par "
        "\\par",
        "\\tab Forward full scale watts  =  \\b 150.00\\b0 \\par ",
        "\\tab Reflected full scale watts  =  \\b 25.00\\b0 \\par \\par",
        "\\b PA bias shut down settings.\\b0 \\par ",
        "\\tab Reflected mismatch watts  =  \\b 30.0\\b0 \\par ",
        "\\tab Reflected mismatch seconds  =  \\b 6.0\\b0 \\par ",
        "\\par ",
        "\\cf8 \\fs22 \\b ATmega2560 ADC level / forward & reflected watts calibration\\fs18 \\b0 \\par "
        "\\par ",
        "\\pard\\li100\\tx4060 \\cf4 \\b Data entered: \\tab Data normalised:\\b0 ",
        "\\par \\par",
        "\\pard\\li100\\tx1090\\tx2080\\tx3070\\tx4060\\tx5050\\tx6040 \\b \\cf6 fwd adc\\tab \\cf3 fwd "
        "w\\tab "
        "\\cf6 ref adc\\tab \\cf3 ref w\\tab \\cf6 adc \\tab \\cf3 fwd w\\tab ref w\\b0 ",
        "\\par \\par ",
    };
    // The document is the head, one line per calibration point (32 rows), then two closing lines.
    ASSERT_EQ(l.size(), head.size() + 32 + 2);
    for (size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(l[i], head[i]) << "line " << i + 1;
    const std::string T = "\\tab ";
    // Row 1, row 2 and row 32: entered points, then the normalised ADC and both normalised watts.
    EXPECT_EQ(l[head.size()], "\\cf6 0" + T + "\\cf3 0.0" + T + "\\cf6 0" + T + "\\cf3 0.0" + T + "\\cf6 0" +
                                  T + "\\cf3 0.0" + T + "\\cf3 0.0\\par ");
    // Row 1 traced: forward {31, 250} prints 31 and 2.5, and reflected {29, 55} prints 29 and 0.6,
    // with 0.55 rounded up. The normalised ADC is 32, forward 1234 hundredths is 12.3, and
    // reflected 101 is 1.0.
    EXPECT_EQ(l[head.size() + 1], "\\cf6 31" + T + "\\cf3 2.5" + T + "\\cf6 29" + T + "\\cf3 0.6" + T +
                                      "\\cf6 32" + T + "\\cf3 12.3" + T + "\\cf3 1.0\\par ");
    // Row 32 (index 31): 31*31=961 and 31*250=7750 gives 77.5. 31*29=899 and 31*55=1705 gives
    // 17.1. The normalised ADC is 31*32=992, 31*1234=38254 gives 382.5, and 31*101=3131 gives
    // 31.3.
    EXPECT_EQ(l[head.size() + 31], "\\cf6 961" + T + "\\cf3 77.5" + T + "\\cf6 899" + T + "\\cf3 17.1" + T +
                                       "\\cf6 992" + T + "\\cf3 382.5" + T + "\\cf3 31.3\\par ");
    EXPECT_EQ(l[l.size() - 2], "\\par  ");
    EXPECT_EQ(l.back(), "\\par }");
}

TEST(SummaryRtf, ColourModeAndTabUnit) {
    // The table's indent is two tab units and a column sixteen, within what the 9 point text needs and
    // what a page holds: 990 to 1170 twips a column, an indent of at most 180.
    struct Case {
        bool colour;
        int tabUnit;
        const char* format;
        const char* section;
    } cases[] = {
        {true, 50, "\\pard\\li100\\tx1090\\tx2080\\tx3070\\tx4060\\tx5050\\tx6040 \\b \\cf6 ",
         "\\pard\\li100\\tx4060 \\cf4 "},
        {false, 50, "\\pard\\li100\\tx1090\\tx2080\\tx3070\\tx4060\\tx5050\\tx6040 \\b \\cf0 ",
         "\\pard\\li100\\tx4060 \\cf0 "},
        {false, 70, "\\pard\\li140\\tx1260\\tx2380\\tx3500\\tx4620\\tx5740\\tx6860 ",
         "\\pard\\li140\\tx4620 "},
        {false, 0, "\\pard\\li0\\tx990\\tx1980\\tx2970\\tx3960\\tx4950\\tx5940 ", "\\pard\\li0\\tx3960 "},
        {false, 500, "\\pard\\li180\\tx1350\\tx2520\\tx3690\\tx4860\\tx6030\\tx7200 ",
         "\\pard\\li180\\tx4860 "},
    };
    // From these cases, a column is sixteen tab units held between 990 and 1170 twips, and the
    // indent is two units capped at 180. For 50, 16*50=800 is raised to 990, so the first stop is
    // 100+990=1090 and the section's single stop is 100+4*990=4060. For 70 a column is 1120 and
    // the first stop 140+1120=1260.
    for (const Case& c : cases) {
        const std::string text = summary(c.colour, c.tabUnit);
        EXPECT_NE(text.find(c.format), std::string::npos) << c.format;
        EXPECT_NE(text.find(c.section), std::string::npos) << c.section;
        // The colour table is written in both modes.
        EXPECT_NE(text.find("\\red180\\green0\\blue135;"), std::string::npos);
        // Monochrome output must use none of the colour indexes, though the table itself is still
        // written.
        if (!c.colour) {
            for (const char* code : {"\\cf3", "\\cf4", "\\cf6", "\\cf8"})
                EXPECT_EQ(text.find(code), std::string::npos) << code;
        }
    }
}

TEST(SummaryRtf, NumbersAndSizes) {
    // The value is num divided by 10^scale. Rounding goes half away from zero (1.25 to 1.3, -1.25
    // to -1.3), and a value rounding to zero loses its sign (-0.04 to 0.0). Six significant digits
    // are kept (12345.67 to 12345.7, 123456.78 to 123457.0), and larger values switch to exponent
    // form (21474836.47 to 2.14748E+7).
    struct Fixed {
        long long num;
        int scale, decimals;
        const char* text;
    } fixed[] = {
        {150, 0, 2, "150.00"},
        {300, 1, 1, "30.0"},
        {6, 0, 1, "6.0"},
        {0, 2, 1, "0.0"},
        {125, 2, 1, "1.3"},
        {-125, 2, 1, "-1.3"},
        {-4, 2, 1, "0.0"},
        {1234567, 2, 1, "12345.7"},
        {12345678, 2, 1, "123457.0"},
        {2147483647, 2, 1, "2.14748E+7"},
        {1000000000, 0, 2, "1E+9"},
    };
    for (const Fixed& f : fixed)
        EXPECT_EQ(formatFixed6(f.num, f.scale, f.decimals), f.text) << f.num << "/10^" << f.scale;

    TRichText rt;
    // E, L, N and S select 13, 11, 9 and 8 point, as \fs counts half points. Any other letter
    // falls back to N's size.
    for (auto [letter, code] :
         {std::pair{'E', "\\fs26 "}, {'L', "\\fs22 "}, {'N', "\\fs18 "}, {'S', "\\fs16 "}, {'x', "\\fs18 "}})
        EXPECT_EQ(rt.FontSizeCode(letter), code) << letter;
}

TEST(SummaryRtf, UnwritableFileThrowsAndZeroRecordsPrintZeros) {
    TRichText rt;
    // When the output path cannot be written, the builder throws instead of returning text.
    EXPECT_THROW(BuildCalibrationSummaryText(rt, {}, {}, true, "/nonexistent-folder/x/DATA.RTF"),
                 std::runtime_error);

    // Default-constructed records still produce the whole document, with each value printed as
    // zero in its usual format.
    const std::string text = BuildCalibrationSummaryText(rt, {}, {}, true);
    EXPECT_NE(text.find("Forward full scale watts  =  \\b 0.00\\b0"), std::string::npos);
    EXPECT_NE(text.find("mismatch seconds  =  \\b 0.0\\b0"), std::string::npos);
}

TEST(SummaryRtf, CodePage1252) {
    // Text converted to code page 1252 keeps what the page holds and writes '?' for a character it
    // lacks. The reverse maps upper bytes to their Unicode characters.
    EXPECT_EQ(utf8ToCp1252("Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xE2\x98\x83"), "Gr\xFC\xDF \x80 ?");
    EXPECT_EQ(cp1252ToUtf8("\x80\x96\xFC"), "\xE2\x82\xAC\xE2\x80\x93\xC3\xBC");
    // Every single byte must come back unchanged after a trip to UTF-8 and back, including the
    // five bytes that code page 1252 leaves unassigned.
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, char(b));
        EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(one)),
                  b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D ? std::string(1, char(b))
                                                                                : one);
    }
}

TEST(SummaryRtf, TextOutsideCodePage1252AsUnicodeEscapes) {
    const struct {
        const char* utf8;
        bool escapeSyntax;
        const char* rtf;
    } cases[] = {
        {"plain {x}", false, "plain {x}"},
        {"plain {x} \\", true, "plain \\{x\\} \\\\"},
        {"caf\xC3\xA9 \xE2\x82\xAC", false, "caf\xE9 \x80"},
        {"\xC5\x81ukasz Dvo\xC5\x99\xC3\xA1k", false, "\\u321?ukasz Dvo\\u345?\xE1k"},
        {"\xD0\x9F\xD1\x8F", false, "\\u1055?\\u1103?"},
        {"\xEF\xBF\xBF", false, "\\u-1?"},                  // U+FFFF: above 32767, written negative
        {"\xF0\x9F\x98\x80", false, "\\u-10179?\\u-8704?"}, // beyond 16 bits: two halves
        {"bad \xC3 byte", false, "bad \\u-3? byte"},        // a broken sequence: U+FFFD
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8ToRtfText(c.utf8, c.escapeSyntax), c.rtf) << c.utf8;
    // The summary's own texts go the same way.
    TRichText rt;
    // A date outside code page 1252 must reach the summary as an escape and read back as the same
    // UTF-8.
    rt.DateText = "23.12.2004 \xD0\xB3.";
    const std::string text = BuildCalibrationSummaryText(rt, {}, {}, true);
    EXPECT_NE(text.find("23.12.2004 \\u1075?."), std::string::npos);
    EXPECT_NE(parseRtf(text).plainText().find("23.12.2004 \xD0\xB3."), std::string::npos);
}

// ---- reading ----

TEST(RtfRead, TheSummaryReadsAsItsTextWithColoursSizesAndIndents) {
    const RtfDocument d = parseRtf(summary(true));
    const std::string text = d.plainText();
    EXPECT_NE(text.find("Kelvox SWR calibration summary     23/12/2004\n\n"), std::string::npos);
    EXPECT_NE(text.find("\tForward full scale watts  =  150.00\n"), std::string::npos);
    EXPECT_NE(text.find("31\t2.5\t29\t0.6\t32\t12.3\t1.0\n"), std::string::npos);

    const RtfParagraph& title = d.paragraphs.at(0);
    // The trailing space in "summary     23/12/2004" comes from the date's own leading spaces, and
    // the \par \par after it gives the two line ends.
    ASSERT_EQ(title.runs.size(), 2u); // the title, then the date (the size after it carries no text)
    EXPECT_EQ(title.runs[0].text, "Kelvox SWR calibration summary");
    EXPECT_TRUE(title.runs[0].format.bold);
    EXPECT_EQ(title.runs[0].format.halfPoints, 26);
    EXPECT_EQ(title.runs[0].format.font, "Ariel");
    EXPECT_FALSE(title.runs[0].format.colour); // \cf0 of a table that starts with ";": automatic
    EXPECT_EQ(title.runs[1].format.halfPoints, 22);

    // A table row: the ADC columns in colour 6, the watts in colour 3, the table's tab stops and indent.
    auto row = std::find_if(d.paragraphs.begin(), d.paragraphs.end(), [](const RtfParagraph& p) {
        return !p.runs.empty() && p.runs[0].text.rfind("31\t", 0) == 0;
    });
    ASSERT_NE(row, d.paragraphs.end());
    // \cf indexes the colour table after its empty first entry, so 6 is the sixth listed colour
    // {180, 0, 135} and 3 the third {0, 0, 195}.
    EXPECT_EQ(row->runs[0].format.colour, (RtfColour{180, 0, 135}));
    EXPECT_EQ(row->runs[1].format.colour, (RtfColour{0, 0, 195}));
    // These stops and this indent are the ones written for tab unit 50.
    EXPECT_EQ(row->tabsTwips, (std::vector<int>{1090, 2080, 3070, 4060, 5050, 6040}));
    EXPECT_EQ(row->leftTwips, 100);
    EXPECT_EQ(row->firstTwips, 0);
}

TEST(RtfRead, ControlWordsAndDestinations) {
    struct Case {
        const char* rtf;
        const char* text;
    } cases[] = {
        {"{\\rtf1 a\\'80b\\'fc}", "a\xE2\x82\xAC"
                                  "b\xC3\xBC\n"},
        {"{\\rtf1\\uc1 x\\u8364?y}", "x\xE2\x82\xAC"
                                     "y\n"},
        {"{\\rtf1\\uc2 x\\u-3913\\'3f\\'3fy}", "x\xEF\x82\xB7y\n"},
        {"{\\rtf1\\uc0 \\u945 b}", "\xCE\xB1"
                                   "b\n"},
        {"{\\rtf1 \\u55357?\\u56832?!}", "\xF0\x9F\x98\x80!\n"},
        {"{\\rtf1 {\\uc1 \\u233}a}", "\xC3\xA9"
                                     "a\n"}, // the skip ends with the group
        {"{\\rtf1 a{\\*\\generator Foo;}b{\\*\\unknown {x}y}c}", "abc\n"},
        {"{\\rtf1{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}a\\madeupword12 b}", "ab\n"},
        {"{\\rtf1 one\\par two\\line three\\tab four}", "one\ntwo\nthree\tfour\n"},
        {"{\\rtf1 \\{\\}\\\\ \\~\\emdash \\ldblquote q\\rdblquote}",
         "{}\\ \xC2\xA0\xE2\x80\x94\xE2\x80\x9Cq\xE2\x80\x9D\n"},
        {"{\\rtf1 a{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}b}", "alinkb\n"},
        {"{\\rtf1 a\\bin3 {}}b}", "ab\n"},
        {"{\\rtf1 {\\pict\\pngblip 89504e47}pic}", "pic\n"},
        {"plain text, no header", "plain text, no header\n"},
        {"{\\rtf1\\uc0 a\\u3 b\x01"
         "c\x7f}",
         "abc\n"}, // control characters carry no text
        {"{\\rtf1 \\par \\par }", "\n\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseRtf(c.rtf).plainText(), c.text) << c.rtf;
}

// Bytes are read in the document's code page (\ansicpg), or in that of the font's character set
// (\fcharset, \cpg); \uc says how many of them stand in for each \u.
TEST(RtfRead, CodePagesOfTheDocumentAndItsFonts) {
    struct Case {
        const char* rtf;
        const char* text;
    } cases[] = {
        {"{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n"},
        {"{\\rtf1\\ansi\\ansicpg1251 raw \xcf\xf0}", "raw \xD0\x9F\xD1\x80\n"},
        {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fnil\\fcharset238 Arial CE;}{\\f1\\fnil\\fcharset0 "
         "Arial;}}"
         "\\f0 \\'a3ukasz Dvo\\'f8\\'e1k \\f1 \\'a3}",
         "\xC5\x81ukasz Dvo\xC5\x99\xC3\xA1k \xC2\xA3\n"},
        {"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\cpg1253 Greek;}}\\'e1\\'e2}", "\xCE\xB1\xCE\xB2\n"},
        {"{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0x}", "\xE3\x81\x82x\n"}, // a double-byte character
        {"{\\rtf1\\ansi\\ansicpg932\\uc2 \\u12354\\'82\\'a0x}", "\xE3\x81\x82x\n"},
        {"{\\rtf1\\ansi\\ansicpg1251\\uc1 \\u1046\\'c6!}", "\xD0\x96!\n"},
        {"{\\rtf1\\ansi\\ansicpg1251\\uc0 \\u1046\\'c6!}", "\xD0\x96\xD0\x96!\n"},
        {"{\\rtf1\\ansi\\ansicpg99999 \\'e9}", "\xC3\xA9\n"},      // a code page nobody knows: 1252
        {"{\\rtf1\\ansi\\ansicpg1251 \\'98x}", "\xEF\xBF\xBDx\n"}, // a byte it leaves unassigned
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseRtf(c.rtf).plainText(), c.text) << c.rtf;
    // The font's name in its own code page.
    const RtfDocument d = parseRtf("{\\rtf1{\\fonttbl{\\f0\\fcharset204 \\'c0\\'f0\\'e8\\'e0\\'eb;}}\\f0 x}");
    ASSERT_EQ(d.paragraphs.size(), 1u);
    EXPECT_EQ(d.paragraphs[0].runs.at(0).format.font, "\xD0\x90\xD1\x80\xD0\xB8\xD0\xB0\xD0\xBB");
}

// A Cyrillic document of another word processor opens as Cyrillic, and saving it keeps it: our writer
// puts what code page 1252 lacks into Unicode escapes, and reads them back.
TEST(RtfWrite, ACyrillicDocumentSavedKeepsItsText) {
    const char* cyrillic = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}"
                           "\\f0\\fs24 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2, \\'ec\\'e8\\'f0\\par 40 \\'ec\\par}";
    const RtfDocument d = parseRtf(cyrillic);
    const std::string text =
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80\n40 \xD0\xBC\n";
    EXPECT_EQ(d.plainText(), text);
    const std::string saved = writeRtf(d);
    EXPECT_NE(saved.find("\\u1055?\\u1088?"), std::string::npos);
    EXPECT_EQ(parseRtf(saved).plainText(), text);
    // Whole paragraphs, formats and paragraph settings included, must match after saving and
    // reading again.
    EXPECT_EQ(parseRtf(saved).paragraphs, d.paragraphs);
}

TEST(RtfRead, CharacterAndParagraphFormats) {
    // \deff1 makes the second font the default, so text before any \f uses it. Its name's \' byte
    // is read in code page 1252, and the \*\panose group inside the entry stays out of the name.
    const RtfDocument d =
        parseRtf("{\\rtf1\\deff1{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss{\\*\\panose 0}Ar\\'efal;}}"
                 "{\\colortbl;\\red255\\green0\\blue0;}"
                 "\\pard\\qc\\li720\\ri360\\fi-360\\tx1440\\tx2880 plain "
                 "{\\b\\i\\ul\\strike\\f0\\fs40\\cf1 all}\\b0 back\\par "
                 "\\qr right\\par\\pard left {\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}\\ul x\\ulnone y\\par}");
    ASSERT_EQ(d.paragraphs.size(), 3u);
    const RtfParagraph& p = d.paragraphs[0];
    EXPECT_EQ(p.align, RtfAlign::Centre);
    EXPECT_EQ(p.leftTwips, 720);
    EXPECT_EQ(p.rightTwips, 360);
    EXPECT_EQ(p.firstTwips, -360);
    EXPECT_EQ(p.tabsTwips, (std::vector<int>{1440, 2880}));
    ASSERT_EQ(p.runs.size(), 3u);
    EXPECT_EQ(p.runs[0].format.font, "Ar\xC3\xAF"
                                     "al");
    // This group sets every character format at once: \fs40 is 20 point and \cf1 is the first real
    // colour table entry.
    EXPECT_EQ(p.runs[1].format, (RtfCharFormat{"Times", 40, true, true, true, true, RtfColour{255, 0, 0}}));
    // After the group closes and \b0, the run falls back to the default font, 24 half points with
    // no \fs given, no flags and no colour.
    EXPECT_EQ(p.runs[2].format, (RtfCharFormat{"Ar\xC3\xAF"
                                               "al",
                                               24,
                                               false,
                                               false,
                                               false,
                                               false,
                                               {}}));
    EXPECT_EQ(d.paragraphs[1].align, RtfAlign::Right); // paragraph formats carry on until \pard
    EXPECT_EQ(d.paragraphs[2].align, RtfAlign::Left);
    EXPECT_EQ(d.paragraphs[2].leftTwips, 0);
    // The \*\pn group marks the paragraph as a bullet without adding its text.
    EXPECT_TRUE(d.paragraphs[2].bullet);
    EXPECT_EQ(d.paragraphs[2].runs[1].text, "x");
    EXPECT_TRUE(d.paragraphs[2].runs[1].format.underline);
    EXPECT_FALSE(d.paragraphs[2].runs[2].format.underline);
}

TEST(RtfRead, MalformedInputNeverFailsOrHangs) {
    // 200,000 open groups with no close push nesting far beyond any real document.
    const std::string deep(200000, '{');
    const std::string cases[] = {
        "",
        "}}}}}",
        deep + "x",
        deep + "x" + std::string(200000, '}') + "y",
        "{\\rtf1 \\",
        "{\\rtf1 \\'",
        "{\\rtf1 \\'4",
        "{\\rtf1 \\'zz ok",
        "{\\rtf1 \\u",
        "{\\rtf1 \\u-99999999999999999999 \\fs99999999999999999 x",
        "{\\rtf1 \\uc9999999 \\u65 abc",
        "{\\rtf1 \\bin999999999",
        "{\\rtf1 \\bin-5 x}",
        "{\\colortbl\\red999\\green-5;}{\\rtf1\\cf1 \\cf-3 \\cf99999 x}",
        "{\\fonttbl{\\f-1 a;}\\f99999999999 x",
        std::string("{\\rtf1 \0\0 nul}", 15),
        "{\\" + std::string(100000, 'a') + "1 x}",
        "{\\*",
        "{\\*}\\*\\*\\* x",
    };
    for (const std::string& c : cases)
        parseRtf(c); // no crash, no hang: the test finishing is the check
    // A \' with no hex digits is dropped, and the letters after it are kept as text.
    EXPECT_EQ(parseRtf("{\\rtf1 \\'zz ok").plainText(), "zz ok\n");
    // Closing braces beyond the open groups are ignored, and text after them is still read.
    EXPECT_EQ(parseRtf(deep + "x" + std::string(200000, '}') + "y").plainText(), "xy\n");

    // Random damage to real documents: every result is a document, and the reader is deterministic.
    std::mt19937 rng(1234);
    // The base joins the generated summary and the writer's own output, so damage lands in text
    // from both.
    const std::string base = summary(true) + writeRtf(parseRtf(summary(false)));
    const char alphabet[] = "{}\\'*;0123456789-uclbinfsparx \r\n\xff";
    for (int round = 0; round < 3000; ++round) {
        // A prefix of 1 to base.size() bytes, then eight bytes overwritten from characters that
        // matter to RTF syntax. sizeof alphabet - 1 leaves out the terminating NUL.
        std::string s = base.substr(0, 1 + rng() % base.size());
        for (int k = 0; k < 8; ++k)
            s[rng() % s.size()] = alphabet[rng() % (sizeof alphabet - 1)];
        // Two reads of the same damaged input must give the same text.
        EXPECT_EQ(parseRtf(s).plainText(), parseRtf(s).plainText());
    }
}

// ---- writing ----

TEST(RtfWrite, WhatIsWrittenReadsBackTheSame) {
    RtfDocument d;
    RtfParagraph a;
    a.align = RtfAlign::Centre;
    a.leftTwips = 567;
    a.rightTwips = 283;
    a.firstTwips = -200;
    a.tabsTwips = {720, 1440};
    // Braces, backslashes, a tab and a newline inside runs must be escaped on writing and restored
    // on reading.
    a.runs = {{"Title {with} \\braces\\", {"Arial", 32, true, false, false, false, {}}},
              {"\tred\nline", {"Courier New", 20, false, true, true, true, RtfColour{200, 10, 0}}}};
    RtfParagraph b;
    b.bullet = true;
    b.align = RtfAlign::Justify;
    b.runs = {{"caf\xC3\xA9 \xE2\x82\xAC \xCE\xB1\xCE\xB2 \xF0\x9F\x98\x80 \xE2\x98\x83",
               {"Arial", 24, false, false, false, false, RtfColour{0, 0, 195}}}};
    RtfParagraph empty;
    RtfParagraph c;
    c.align = RtfAlign::Right;
    c.runs = {{"end", {"Dej\xC3\xA0 Sans", 18, false, false, true, false, RtfColour{0, 0, 195}}}};
    // The empty paragraphs, one between others and one at the end, must each come back as a
    // paragraph of its own.
    d.paragraphs = {a, b, empty, c, empty};

    const std::string rtf = writeRtf(d);
    // Every byte must be below 0x80, so anything else has to be written as an escape.
    for (unsigned char ch : rtf)
        EXPECT_LT(ch, 0x80) << "RTF is 7-bit text";
    const RtfDocument back = parseRtf(rtf);
    ASSERT_EQ(back.paragraphs.size(), d.paragraphs.size());
    for (size_t i = 0; i < d.paragraphs.size(); ++i) {
        // Runs are compared first, so a failure shows whether the text and format or only the
        // paragraph settings differ.
        EXPECT_EQ(back.paragraphs[i].runs, d.paragraphs[i].runs) << "paragraph " << i;
        EXPECT_EQ(back.paragraphs[i], d.paragraphs[i]) << "paragraph " << i;
    }
}

TEST(RtfWrite, TheSummaryRewrittenKeepsItsText) {
    const RtfDocument d = parseRtf(summary(true));
    const RtfDocument again = parseRtf(writeRtf(d));
    EXPECT_EQ(again.plainText(), d.plainText());
    EXPECT_EQ(again.paragraphs, d.paragraphs);
}

// ---- limits ----

namespace {

// Total runs across all paragraphs, the count used for the run-based limits.
size_t runCount(const RtfDocument& d) {
    size_t n = 0;
    for (const RtfParagraph& p : d.paragraphs)
        n += p.runs.size();
    return n;
}

std::string repeated(const std::string& piece, size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += piece;
    return out;
}

} // namespace

// Every construct up to its limit is read whole; one more and reading stops with the limit named,
// having kept no more than the limit.
TEST(RtfLimit, EachConstructReadsWholeToItsLimitAndIsNamedBeyondIt) {
    constexpr size_t L = 50;
    struct Case {
        const char* construct;
        // A pointer to a member lets each case set only the one limit it checks, leaving the
        // others at their defaults.
        size_t RtfLimits::*limit;
        const char* named;
        std::function<std::string(size_t)> make;         // input with n of the construct
        std::function<size_t(const RtfDocument&)> count; // how many the document holds
    };
    auto paragraphs = [](const RtfDocument& d) { return d.paragraphs.size(); };
    const Case cases[] = {
        {"alternating bold and italic runs", &RtfLimits::runs, "runs of text in one format",
         [](size_t n) {
             // n/2 pairs plus one extra when n is odd make exactly n runs, with neighbouring runs
             // in different formats.
             return "{\\rtf1 " + repeated("{\\b a}{\\i b}", n / 2) + (n % 2 ? "{\\b a}" : "") + "}";
         },
         runCount},
        {"alternating runs in one paragraph", &RtfLimits::paragraphRuns,
         "runs of text in one format in one paragraph",
         [](size_t n) {
             // The leading "x" paragraph puts the counted runs in paragraph 1.
             return "{\\rtf1 x\\par " + repeated("{\\b a}{\\i b}", n / 2) + (n % 2 ? "{\\b a}" : "") + "}";
         },
         [](const RtfDocument& d) {
             return d.paragraphs.size() < 2 ? size_t(0) : d.paragraphs[1].runs.size();
         }},
        {"paragraphs", &RtfLimits::paragraphs, "paragraphs",
         [](size_t n) { return "{\\rtf1 " + repeated("\\par", n) + "}"; }, paragraphs},
        {"bullet paragraphs", &RtfLimits::paragraphs, "paragraphs",
         [](size_t n) {
             return "{\\rtf1 " +
                    repeated("{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}item\\par ", n) + "}";
         },
         paragraphs},
        {"table rows", &RtfLimits::paragraphs, "paragraphs",
         [](size_t n) {
             // Each \row must read as one paragraph for L rows to meet the limit exactly.
             return "{\\rtf1 " + repeated("\\trowd\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row ", n) +
                    "}";
         },
         paragraphs},
        {"characters", &RtfLimits::characters, "characters",
         // n - 1 letters and the paragraph's end
         [](size_t n) { return "{\\rtf1 " + std::string(n - 1, 'x') + "}"; },
         [](const RtfDocument& d) { return d.plainText().size(); }},
        {"character formats", &RtfLimits::formats, "different character formats",
         [](size_t n) {
             std::string s = "{\\rtf1 ";
             for (size_t i = 0; i < n; ++i)
                 s += "{\\fs" + std::to_string(2 + i) + " a}";
             return s + "}";
         },
         runCount},
        {"font table", &RtfLimits::fonts, "fonts in the font table",
         [](size_t n) {
             std::string s = "{\\rtf1{\\fonttbl";
             for (size_t i = 0; i < n; ++i)
                 s += "{\\f" + std::to_string(i) + " Font" + std::to_string(i) + ";}";
             // The text uses the last font, so count reads its number back from the name: "Font49"
             // gives 49+1 = 50.
             return s + "}\\f" + std::to_string(n - 1) + " x}";
         },
         [](const RtfDocument& d) {
             return d.paragraphs.empty()
                        ? size_t(0)
                        : size_t(std::stoul(d.paragraphs[0].runs[0].format.font.substr(4)) + 1);
         }},
        {"colour table", &RtfLimits::colours, "colours in the colour table",
         [](size_t n) {
             // The text uses the last colour, \cf(n-1).
             return "{\\rtf1{\\colortbl" + repeated("\\red1;", n) + "}\\cf" + std::to_string(n - 1) + " x}";
         },
         [](const RtfDocument& d) {
             // Only whether that colour was applied can be seen, so L stands for yes and 0 for no.
             return d.paragraphs.empty() || !d.paragraphs[0].runs[0].format.colour ? size_t(0) : L;
         }},
        {"bytes", &RtfLimits::bytes, "bytes",
         [](size_t n) { return "{\\rtf1 " + std::string(n - 9, ' ') + "x}"; },
         [](const RtfDocument& d) { return d.paragraphs.size() == 1 ? L : size_t(0); }},
    };
    for (const Case& c : cases) {
        RtfLimits limits;
        limits.*c.limit = L;
        const RtfRead atLimit = parseRtf(c.make(L), limits);
        EXPECT_EQ(atLimit.beyondLimit, "") << c.construct;
        EXPECT_EQ(c.count(atLimit.document), L) << c.construct;
        const RtfRead beyond = parseRtf(c.make(L + 1), limits);
        // The message is "more than", the limit, then the construct's name.
        EXPECT_EQ(beyond.beyondLimit, "more than 50 " + std::string(c.named)) << c.construct;
        EXPECT_LE(c.count(beyond.document), L) << c.construct;
        // Without limits the same input is read whole.
        EXPECT_EQ(parseRtf(c.make(L + 1)).plainText(),
                  parseRtf(c.make(L + 1), RtfLimits{}).document.plainText())
            << c.construct;
    }
}

TEST(RtfLimit, TheStatedLimits) {
    const RtfLimits l;
    // 32 << 20 is 33,554,432 bytes.
    EXPECT_EQ(l.bytes, size_t(32) << 20);
    EXPECT_EQ(l.characters, 16'000'000u);
    EXPECT_EQ(l.paragraphs, 200'000u);
    EXPECT_EQ(l.runs, 1'000'000u);
    EXPECT_EQ(l.formats, 2'000u);
    EXPECT_EQ(l.paragraphRuns, 100'000u);
    EXPECT_EQ(l.fonts, 100'000u);
    EXPECT_EQ(l.colours, 100'000u);
    // The file the editor froze on: 25,000 alternating runs, well within them.
    const RtfRead read = parseRtf("{\\rtf1 " + repeated("{\\b a}{\\i b}", 12500) + "}", l);
    EXPECT_EQ(read.beyondLimit, "");
    EXPECT_EQ(runCount(read.document), 25000u);
}

TEST(RtfLimit, PlainTextIsHeldToTheSameLimits) {
    RtfLimits limits;
    limits.paragraphs = 3;
    limits.characters = 10;
    limits.bytes = 20;
    const struct {
        std::string text;
        std::string beyond;
    } cases[] = {
        {"a\nb\nc", ""},
        {"a\r\nb\r\nc", ""},
        {"a\nb\nc\n", "more than 3 paragraphs"},
        {"a\rb\rc\rd", "more than 3 paragraphs"},
        {"0123456789", ""},
        {"01234567890", "more than 10 characters"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", ""}, // 6 characters in 12 bytes
        {std::string(21, '\xC3'), "more than 20 bytes"},
    };
    // "a\nb\nc" has three paragraphs, and CR LF counts as one break. A trailing break opens a
    // fourth, and a lone CR also breaks. Characters are counted as code points, so 12 bytes hold
    // 6. 21 bytes exceed 20 whatever they hold.
    for (const auto& c : cases)
        EXPECT_EQ(plainTextBeyondLimit(c.text, limits), c.beyond) << c.text;
}

// Fonts and colours are numbered through tables: with thousands of each, every run still names its own.
TEST(RtfWrite, ManyFontsAndColoursKeepTheirRuns) {
    RtfDocument d;
    RtfParagraph p;
    // Font names repeat every 1000 runs. The colour pairs i % 256 and i / 256 never repeat over
    // 0..2999, so every run has its own colour, and blue is always 7.
    for (int i = 0; i < 3000; ++i)
        p.runs.push_back({"r" + std::to_string(i),
                          {"Font " + std::to_string(i % 1000), 24, i % 2 == 0, false, false, false,
                           RtfColour{i % 256, (i / 256) % 256, 7}}});
    d.paragraphs = {p};
    const RtfDocument back = parseRtf(writeRtf(d));
    ASSERT_EQ(back.paragraphs.size(), 1u);
    // Every run must keep its text, font, size, bold flag and colour after the round trip.
    EXPECT_EQ(back.paragraphs[0].runs, p.runs);
}
