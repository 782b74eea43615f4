#pragma once
// The SWR calibration summary as a Rich Text Format document: RTF control words written line by line
// (code page 1252 and Unicode escapes for what it lacks, lines ended by CR LF), in the fixed order of
// BuildCalibrationSummary.
#include "base/CodePage.h"
#include "calibration/SwrCal.h"

#include <string>

namespace tarnix {

class TRichText {
public:
    std::string FontName = "Ariel"; // font 0 of the font table
    int BaseFontSize = 9;           // points
    int TabUnit = 0;                // pixel width of "23/12/2004" in the summary window's font
    std::string TableFormat;        // the data table's paragraph format: its indent and tab stops
    std::string SectionFormat;      // the format of the line above the table's headings
    // The date of the title line; empty: today's date in the system's short format.
    std::string DateText;

    std::string TitleColour = "\\cf0 ", NoteColour = "\\cf8 ", SectionColour = "\\cf4 ", AdcColour = "\\cf6 ",
                WattsColour = "\\cf3 ";

    void BuildFormats();
    void SetColourMode(bool inColour);
    // Starts a new document for the file (written by CloseDocument) and writes the header.
    void OpenDocument(const std::string& fileName);
    void WriteTitle(const std::string& title);
    void WriteFullScaleBlock(const SwrCalRecord& forward, const SwrCalRecord& reflected);
    void WriteSubtitle(const std::string& text);
    void WriteCalibrationTable(const SwrCalRecord& forward, const SwrCalRecord& reflected);
    // Writes the closing line and the file (atomically); throws std::runtime_error when the file
    // cannot be written. With no file name the document is only kept in text().
    void CloseDocument();

    // "\fs" + half-points + " " for a size letter: E(xtra large), L(arge), N(ormal), S(mall).
    std::string FontSizeCode(char letter) const;
    // The document so far, as it goes into the file.
    const std::string& text() const { return out_; }

private:
    void line(const std::string& s);
    void append(const std::string& s); // continues the current line
    std::string fileName_;
    std::string out_;
};

// The stored colour table (red, green, blue of entries 1..9); written as value * 3 / 2.
struct RtfRgb {
    int r, g, b;
};
extern const RtfRgb SummaryColours[9];

constexpr const char* SummaryTitle = "Kelvox SWR calibration summary";
// The data table: entered forward ADC and watts, reflected ADC and watts, normalised ADC, forward and
// reflected watts.
constexpr int SummaryTableColumns = 7;
constexpr const char* SummarySubtitle = "ATmega2560 ADC level / forward & reflected watts calibration";

// The whole summary in the window's order: formats, colour mode, header, title, full-scale block,
// subtitle, table, close. fileName empty: nothing is written, the text is returned.
std::string BuildCalibrationSummaryText(TRichText& rt, const SwrCalRecord& forward,
                                        const SwrCalRecord& reflected, bool inColour,
                                        const std::string& fileName = {});

// num / 10^scale with the given decimals, at most 6 significant digits (more integer digits than that
// give the scientific form), rounded half away from zero.
std::string formatFixed6(long long num, int scale, int decimals);
// The font size control word of a size letter: "E" base + 4, "L" base + 2, "S" base - 1, else the base.
std::string RtfFontSizeCode(int baseFontSize, char letter);
// The document's opening lines shared by the summary and the project printout: the header with the
// font table (FontName, then Courier New) and the colour table, each line ending CR LF.
std::string RtfDocumentHead(const std::string& fontName);
// Writes a finished document atomically; throws std::runtime_error naming the file when it cannot.
void WriteRtfFile(const std::string& fileName, const std::string& text);
// Today's date in the short format of the environment's locale.
std::string todayShortDate();
// UTF-8 to code page 1252; characters it lacks become "?".
std::string utf8ToCp1252(const std::string& s);
// UTF-8 as text of a document whose header says \ansicpg1252 and \uc1: characters of code page 1252
// as its bytes, every other one as a Unicode escape ("\u321?" for U+0141; beyond 16 bits its two UTF-16
// halves) with "?" for readers that know no Unicode. escapeSyntax: backslashes and braces escaped too,
// so that a text from elsewhere prints as itself.
std::string utf8ToRtfText(const std::string& s, bool escapeSyntax = false);
// Code page 1252 to UTF-8 (the five unassigned bytes map to their control code points).
std::string cp1252ToUtf8(const std::string& s);

} // namespace tarnix
