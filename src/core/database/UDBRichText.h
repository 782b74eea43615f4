#pragma once
// The printout of one project of the users' database as a Rich Text Format document, built with the
// same control words as the calibration summary (code page 1252 and Unicode escapes, lines ended by
// CR LF).
#include "database/ProjectDb.h"

#include <optional>
#include <string>

namespace tarnix {

class TDBRichText {
public:
    std::string FontName = "Ariel";
    int BaseFontSize = 9;
    int TabUnit = 0;
    // The date of the title line; empty: today's date in the system's short format.
    std::string DateText;
    std::string TitleColour = "\\cf0 ";

    void SetColourMode(bool inColour);
    // Starts a new document for the file (written by CloseDocument) and writes the header.
    void OpenDocument(const std::string& fileName);
    void WriteTitle(const std::string& title);
    // The project's fields; nothing is written when there is no project.
    void WriteProjectRecord(const std::optional<ProjectRecord>& project);
    // Writes the closing line and the file (atomically); throws std::runtime_error when the file cannot
    // be written. With no file name the document is only kept in text().
    void CloseDocument();

    std::string FontSizeCode(char letter) const;
    const std::string& text() const { return out_; }

private:
    void line(const std::string& s);
    std::string fileName_;
    std::string out_;
};

constexpr const char* ProjectPrintoutTitle = "TARNIX database - project printout";

// A database text as RTF: "\par " for every line break (CR LF, a CR alone or an LF alone) and one
// more at the end; backslashes and braces escaped so they print as themselves; UTF-8 written as code
// page 1252 and Unicode escapes (utf8ToRtfText).
std::string TextToRtfParagraphs(const std::string& text);
// A one-line database text as RTF: backslashes and braces escaped, code page 1252 and Unicode escapes.
std::string RtfPlainText(const std::string& text);

// The whole printout: colour mode, header, title, the project's record, close.
std::string BuildProjectPrintoutText(TDBRichText& rt, const std::optional<ProjectRecord>& project,
                                     bool inColour, const std::string& fileName = {});

} // namespace tarnix
