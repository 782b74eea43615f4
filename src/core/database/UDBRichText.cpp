/*
 * Builds a project printout as RTF text in out_. OpenDocument clears the buffer and writes the
 * header, WriteTitle and WriteProjectRecord append CR LF-ended lines through line(), and
 * CloseDocument appends the closing line and writes the file when a name was given. Database texts
 * pass through RtfPlainText or TextToRtfParagraphs so that their characters print as themselves.
 * BuildProjectPrintoutText makes these calls in the order they need, since OpenDocument throws
 * away whatever came before.
 */
#include "database/UDBRichText.h"

#include "summaries/URichText.h"

namespace tarnix {

std::string RtfPlainText(const std::string& text) {
    return utf8ToRtfText(text, true);
}

// Each break flushes the pending line with one "\par ", and the text after the last break is
// flushed at the end as well. So "a\r\nb" gives "a\par b\par ", "a\n" gives "a\par \par ", and an
// empty text gives a single "\par ".
std::string TextToRtfParagraphs(const std::string& text) {
    // A line ends at CR LF, at a CR alone and at an LF alone: texts come from every kind of system.
    std::string out;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        // A CR directly followed by LF counts as one break, so the LF is skipped rather than
        // adding an empty paragraph.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        out += utf8ToRtfText(line, true) + "\\par ";
        line.clear();
    }
    return out + utf8ToRtfText(line, true) + "\\par ";
}

void TDBRichText::line(const std::string& s) {
    out_ += s;
    out_ += "\r\n";
}

std::string TDBRichText::FontSizeCode(char letter) const {
    return RtfFontSizeCode(BaseFontSize, letter);
}

void TDBRichText::SetColourMode(bool) {
    TitleColour = "\\cf0 "; // the title is in the text colour in both modes
}

// Clearing the buffer lets one object build several documents in turn. The file name is only kept
// here and is used by CloseDocument.
void TDBRichText::OpenDocument(const std::string& fileName) {
    fileName_ = fileName;
    out_.clear();
    out_ += RtfDocumentHead(FontName);
    line("\\viewkind4\\uc1\\f0");
}

void TDBRichText::WriteTitle(const std::string& title) {
    line(TitleColour + FontSizeCode('L') + "\\b " + utf8ToRtfText(title) + "\\b0");
    const std::string date = DateText.empty() ? todayShortDate() : DateText;
    line(FontSizeCode('N') + "     " + utf8ToRtfText(date, true) + FontSizeCode('N') + "\\par \\par");
}

void TDBRichText::WriteProjectRecord(const std::optional<ProjectRecord>& project) {
    if (!project)
        return;
    const ProjectRecord& p = *project;
    auto code = [&p](CodeColumn c) { return RtfPlainText(CodeText(c, p.code(c))); };
    const auto t = RtfPlainText;
    line("Project title:  \\b " + t(p.title) + "\\b0");
    line("\\par \\par");
    // Each \pard resets the paragraph formatting before a new set of tab stops, so each block of
    // fields lines up on its own columns.
    line("\\pard\\tx2000 \\tx5200 \\tx9200");
    line("Username:  \\b " + t(p.username) + "\\b0 \\tab Name:  \\b " + t(p.name) + "\\b0" +
         "\\tab Callsign:  \\b " + t(p.callsign) + "\\b0 ");
    line("\\par \\par");
    line("\\pard\\tx200\\tx2800 \\tx5600");
    line("\\tab Build start date:  \\b " + t(ShortDateText(p.startdate)) + "\\b0 ");
    line("\\tab First qso date:  \\b " + t(ShortDateText(p.qsodate)) + "\\b0 ");
    line("\\par \\par ");
    line("\\pard\\tx200\\tx3200 \\tx6200 \\tx9200");
    line("\\tab Controller:  \\b " + code(CodeColumn::Controller) + "\\b0 ");
    line("\\tab Vantor PCBs:  \\b " + code(CodeColumn::VantorPcbs) + "\\b0 ");
    line("\\tab Display:  \\b " + code(CodeColumn::Display) + "\\b0 ");
    line("\\par ");
    line("\\tab BPF:  \\b " + code(CodeColumn::Bpf) + "\\b0 ");
    line("\\tab Encoder:  \\b " + code(CodeColumn::Encoder) + "\\b0 ");
    line("\\tab Encoders8:  \\b " + code(CodeColumn::Encoders8) + "\\b0 ");
    line("\\par ");
    line("\\tab Roofer:  \\b " + t(p.roofer) + "\\b0 ");
    line("\\tab Mixer:  \\b " + t(p.mixer) + "\\b0 ");
    line("\\par \\par \\pard ");
    // Description and comments are left out when empty. Otherwise they are set bold with a
    // first-line indent, one RTF paragraph per line break of the text.
    if (!p.description.empty()) {
        line("Description \\par ");
        line("\\pard \\fi280 \\b ");
        line(TextToRtfParagraphs(p.description));
        line("\\par \\pard \\b0 ");
    }
    if (!p.comments.empty()) {
        line("Comments \\par ");
        line("\\pard \\fi280 \\b ");
        line(TextToRtfParagraphs(p.comments));
        line("\\par \\pard \\b0 ");
    }
    if (!p.url.empty())
        line("\\par URL:  \\b " + t(p.url) + "\\b0 \\par ");
}

// The closing line is added even without a file name, so text() holds a complete document in both
// cases.
void TDBRichText::CloseDocument() {
    line("\\par }");
    if (fileName_.empty())
        return;
    WriteRtfFile(fileName_, out_);
}

std::string BuildProjectPrintoutText(TDBRichText& rt, const std::optional<ProjectRecord>& project,
                                     bool inColour, const std::string& fileName) {
    rt.SetColourMode(inColour);
    rt.OpenDocument(fileName);
    rt.WriteTitle(ProjectPrintoutTitle);
    rt.WriteProjectRecord(project);
    rt.CloseDocument();
    return rt.text();
}

} // namespace tarnix
