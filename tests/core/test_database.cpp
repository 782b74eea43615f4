/*
 * Unit tests for the project database helpers: turning plain UTF-8 text into RTF paragraphs, the
 * preview text, the comment cache, the code-column texts, the browser password and id parsing, the
 * project printout, short dates, the database settings section and the link filter. The printout
 * tests share sampleProject and kHeader. Each printout test sets DateText so the header's date
 * line matches kHeader. The date and settings tests change an environment variable and restore it
 * afterwards, so later tests see the environment they started with.
 */
#include "base/Files.h"
#include "base/ProfileIni.h"
#include "database/ProjectDb.h"
#include "database/UDBRichText.h"
#include "shell/UIniData.h"
#include "summaries/RtfModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace tarnix;
namespace fs = std::filesystem;

namespace {

TEST(ProjectText, TextToRtfParagraphs) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", "\\par "},
        {"a\r\nb", "a\\par b\\par "},
        {"a\rb\r", "a\\par b\\par \\par "},
        // A line feed alone ends a line as CR LF does (texts typed on other systems).
        {"line1\nline2\nline3", "line1\\par line2\\par line3\\par "},
        {"\n\n", "\\par \\par \\par "},
        {"a\r\n\nb\r\rc", "a\\par \\par b\\par \\par c\\par "},
        // RTF's own characters print as themselves instead of opening groups or control words.
        {"C:\\radio\\{new}", "C:\\\\radio\\\\\\{new\\}\\par "},
        {"x\\par y", "x\\\\par y\\par "},
        // UTF-8 from the server: code page 1252 where it has the character, a Unicode escape where not.
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80\\par "},
        {"\xC5\x81ukasz Dvo\xC5\x99\xC3\xA1k", "\\u321?ukasz Dvo\\u345?\xE1k\\par "},
        {"\xD0\x9F\xD1\x80\xD0\xB8 {x}", "\\u1055?\\u1088?\\u1080? \\{x\\}\\par "},
        {"\xF0\x9F\x93\xBB", "\\u-10179?\\u-8965?\\par "},
    };
    // Streaming c.in names the failing case in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(TextToRtfParagraphs(c.in), c.out) << c.in;
}

// Each non-empty part gets a label with two leading spaces followed by "\n\r" (LF before CR). The
// two sections are also joined by "\n\r", while the description's own CR LF passes through
// unchanged. When both parts are empty the preview is empty.
TEST(ProjectText, PreviewText) {
    const struct {
        const char *description, *comments, *preview;
    } cases[] = {
        {"", "", ""},
        {"", "C1", "  COMMENTS:\n\rC1"},
        {"D1", "", "  DESCRIPTION:\n\rD1"},
        {"D1\r\nD2", "C1", "  DESCRIPTION:\n\rD1\r\nD2\n\r  COMMENTS:\n\rC1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewText(c.description, c.comments), c.preview) << c.description << "|" << c.comments;
}

// lookup scans the parallel Ids and Comments vectors and returns the comment of the first matching
// id, so the second 7 is never reached. An unknown id gives the same empty string as id 5, whose
// stored comment is empty.
TEST(ProjectText, CommentsCacheFindsTheFirstEntryOfAnId) {
    ProjectComments cache;
    cache.Comments = {"first", "", "second of 7", "again 7"};
    // Ids[i] names Comments[i]; both vectors must stay the same length.
    cache.Ids = {3, 5, 7, 7};
    EXPECT_EQ(cache.lookup(3), "first");
    EXPECT_EQ(cache.lookup(5), "");
    EXPECT_EQ(cache.lookup(7), "second of 7");
    EXPECT_EQ(cache.lookup(99), "");
}

// Codes past a table's end give "?" (Display 8, Controller 5, Encoders8 10), while a negative code
// gives an empty text.
TEST(ProjectCodes, Texts) {
    const struct {
        CodeColumn column;
        int code;
        const char* text;
    } cases[] = {
        {CodeColumn::Encoders8, 9, "not installed"},
        {CodeColumn::Encoders8, 4, "4 encoder"},
        {CodeColumn::Encoders8, 10, "?"},
        {CodeColumn::Display, 4, "Mono 320X240"},
        {CodeColumn::Display, 7, "other"},
        {CodeColumn::Display, 8, "?"},
        {CodeColumn::Encoder, 2, "Agilent"},
        {CodeColumn::Encoder, 3, "Oak"},
        {CodeColumn::VantorPcbs, 1, "Home made"},
        {CodeColumn::Bpf, 1, "Vantor"},
        {CodeColumn::Bpf, 3, "Welkin"},
        {CodeColumn::Controller, 4, "other"},
        {CodeColumn::Controller, 5, "?"},
        {CodeColumn::Bpf, -1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodeText(c.column, c.code), c.text) << CodeColumnName(c.column) << " " << c.code;
    // Every table: 0 is "  --  ", texts fit their column (10 characters for controller and encoder,
    // 18 for the others), and the column names read back.
    for (CodeColumn c : AllCodeColumns) {
        // Code 0 means "not set" in every table.
        EXPECT_EQ(CodeText(c, 0), "  --  ");
        const size_t limit = (c == CodeColumn::Controller || c == CodeColumn::Encoder) ? 10 : 18;
        // The loop walks codes from 0 up to the first "?", which is one past the last text of that
        // table.
        for (int code = 0; CodeText(c, code) != "?"; ++code)
            EXPECT_LE(CodeText(c, code).size(), limit) << CodeColumnName(c) << " " << code;
        // A column name must map back to the same column. An unknown name such as "touchpanel"
        // gives an empty result.
        EXPECT_EQ(CodeColumnByName(CodeColumnName(c)), c);
    }
    EXPECT_FALSE(CodeColumnByName("touchpanel"));
}

TEST(ProjectAccess, PasswordAndId) {
    // Only an exact match is accepted: a change of case, surrounding spaces, a shorter prefix or
    // an extra letter are all refused.
    EXPECT_TRUE(BrowserPasswordOk(BrowserPassword));
    for (const char* wrong : {"", "TARNX", "Tarnx", "tarnx ", " tarnx", "tarn", "tarnxx"})
        EXPECT_FALSE(BrowserPasswordOk(wrong)) << wrong;
    // Only plain decimal digits parse, and leading zeros are dropped ("007" is 7). A sign, spaces,
    // hex, quotes, other text or a value too large for the id type all give an empty result.
    EXPECT_EQ(ParseProjectId("12"), 12);
    EXPECT_EQ(ParseProjectId("007"), 7);
    for (const char* notId : {"", "1 OR 1=1", "1'", "-1", " 1", "1 ", "0x10", "99999999999999999999"})
        EXPECT_FALSE(ParseProjectId(notId)) << notId;
}

// The fields are chosen to exercise the printout. The title has braces and the comments a
// backslash, both to be escaped. The description has CR LF to become paragraphs. The dates are
// empty. The codes trace to: controller 4 "other", vantorpcbs 1 "Home made", display 9 "?" (past
// the table, as 8 already is), bpf 3 "Welkin", encoder -2 "" (negative) and encoders8 9 "not
// installed".
ProjectRecord sampleProject() {
    ProjectRecord p;
    p.id = 5;
    p.username = "elsted";
    p.title = "Paths and {braces}";
    p.name = "Ruth Elsted";
    p.callsign = "ZX5RE";
    p.startdate = "";
    p.qsodate = "";
    p.description = "a\r\nb";
    p.comments = "c\\d";
    p.controller = 4;
    p.vantorpcbs = 1;
    p.display = 9;
    p.bpf = 3;
    p.encoder = -2;
    p.encoders8 = 9;
    p.roofer = "12 MHz";
    p.mixer = "Tayloe";
    p.url = "https://example.org/e";
    return p;
}

const char* const kHeader =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang2057{\\fonttbl{\\f0\\fnil\\fcharset0 "
    "Ariel;}{\\f1\\fnil\\fcharset0 Courier New;}}\r\n"
    "{\\colortbl ;\r\n"
    "\\red210\\green0\\blue0;\r\n\\red0\\green135\\blue0;\r\n\\red0\\green0\\blue195;\r\n"
    "\\red0\\green120\\blue120;\r\n\\red150\\green75\\blue30;\r\n"
    "\\red180\\green0\\blue135;\r\n\\red0\\green150\\blue75;\r\n"
    "\\red0\\green0\\blue90;\r\n\\red0\\green0\\blue0;\r\n"
    "}\r\n"
    "\\viewkind4\\uc1\\f0\r\n"
    "\\cf0 \\fs22 \\b TARNIX database - project printout\\b0\r\n"
    "\\fs18      1/2/2025\\fs18 \\par \\par\r\n";

// The whole document is kHeader, then the record block, then the closing "\par }" with CR LF.
TEST(ProjectPrintout, WholeDocument) {
    TDBRichText rt;
    rt.DateText = "1/2/2025";
    const std::string text = BuildProjectPrintoutText(rt, sampleProject(), true);
    // Each value sits in bold between \b and \b0, and each row starts a paragraph with its own tab
    // stops. The description and comments go through the same conversion as TextToRtfParagraphs:
    // "a\r\nb" becomes "a\par b\par ", and "c\d" gets its backslash doubled.
    const std::string record =
        "Project title:  \\b Paths and \\{braces\\}\\b0\r\n"
        "\\par \\par\r\n"
        "\\pard\\tx2000 \\tx5200 \\tx9200\r\n"
        "Username:  \\b elsted\\b0 \\tab Name:  \\b Ruth Elsted\\b0\\tab Callsign:  \\b "
        "ZX5RE\\b0 \r\n"
        "\\par \\par\r\n"
        "\\pard\\tx200\\tx2800 \\tx5600\r\n"
        "\\tab Build start date:  \\b \\b0 \r\n"
        "\\tab First qso date:  \\b \\b0 \r\n"
        "\\par \\par \r\n"
        "\\pard\\tx200\\tx3200 \\tx6200 \\tx9200\r\n"
        "\\tab Controller:  \\b other\\b0 \r\n"
        "\\tab Vantor PCBs:  \\b Home made\\b0 \r\n"
        "\\tab Display:  \\b ?\\b0 \r\n"
        "\\par \r\n"
        "\\tab BPF:  \\b Welkin\\b0 \r\n"
        "\\tab Encoder:  \\b \\b0 \r\n"
        "\\tab Encoders8:  \\b not installed\\b0 \r\n"
        "\\par \r\n"
        "\\tab Roofer:  \\b 12 MHz\\b0 \r\n"
        "\\tab Mixer:  \\b Tayloe\\b0 \r\n"
        "\\par \\par \\pard \r\n"
        "Description \\par \r\n"
        "\\pard \\fi280 \\b \r\n"
        "a\\par b\\par \r\n"
        "\\par \\pard \\b0 \r\n"
        "Comments \\par \r\n"
        "\\pard \\fi280 \\b \r\n"
        "c\\\\d\\par \r\n"
        "\\par \\pard \\b0 \r\n"
        "\\par URL:  \\b https://example.org/e\\b0 \\par \r\n";
    EXPECT_EQ(text, std::string(kHeader) + record + "\\par }\r\n");
}

// Names and texts outside code page 1252 read back as they were, in our reader as in the editor.
TEST(ProjectPrintout, TextOutsideCodePage1252ReadsBack) {
    ProjectRecord p = sampleProject();
    p.name = "\xC5\x81ukasz Dvo\xC5\x99\xC3\xA1k";
    p.title = "\xD0\xA2\xD1\x80\xD0\xB0\xD0\xBD\xD1\x81\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x80 {40 m}";
    p.description = "\xCE\xB1\xCE\xB2\xCE\xB3\nline two \xE2\x82\xAC";
    TDBRichText rt;
    rt.DateText = "1/2/2025";
    const std::string text = BuildProjectPrintoutText(rt, p, true);
    EXPECT_NE(text.find("Name:  \\b \\u321?ukasz Dvo\\u345?\xE1k\\b0"), std::string::npos);
    // parseRtf reads the printout back, and plainText must give the UTF-8 strings again, with the
    // lone LF in the description restored as a newline.
    const std::string plain = parseRtf(text).plainText();
    for (const std::string& shown :
         {p.name, p.title, std::string("\xCE\xB1\xCE\xB2\xCE\xB3\nline two \xE2\x82\xAC")})
        EXPECT_NE(plain.find(shown), std::string::npos) << shown;
    EXPECT_EQ(std::count(plain.begin(), plain.end(), '?'), 1); // display 9's code text, no lost letter
}

// With no project the record block is absent, so the header is followed directly by the closing
// group.
TEST(ProjectPrintout, EmptyPartsAndNoProject) {
    TDBRichText rt;
    rt.DateText = "1/2/2025";
    // No project: the document holds the header and title only.
    EXPECT_EQ(BuildProjectPrintoutText(rt, std::nullopt, false), std::string(kHeader) + "\\par }\r\n");
    // Without description, comments and URL their blocks are left out.
    ProjectRecord p = sampleProject();
    p.description.clear();
    p.comments.clear();
    p.url.clear();
    const std::string text = BuildProjectPrintoutText(rt, p, true);
    EXPECT_EQ(text.find("Description"), std::string::npos);
    EXPECT_EQ(text.find("Comments"), std::string::npos);
    EXPECT_EQ(text.find("URL:"), std::string::npos);
    // The code block's closing "\par \par \pard" runs straight into the document's closing, with
    // no empty description, comments or URL blocks between them.
    EXPECT_NE(text.find("\\par \\par \\pard \r\n\\par }\r\n"), std::string::npos);
}

TEST(ProjectPrintout, FileWrittenAtCloseAndRefusedFolderThrows) {
    // mkdtemp replaces the XXXXXX in place, so the template has to be a writable char array rather
    // than a string literal.
    char tmpl[] = "/tmp/tarnix-dbrtf-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    TDBRichText rt;
    // With a path given, the returned text must equal what was written to the file. A folder that
    // does not exist makes the call throw std::runtime_error instead of returning.
    const std::string text = BuildProjectPrintoutText(rt, sampleProject(), true, dir + "/p.rtf");
    EXPECT_EQ(readFile(dir + "/p.rtf").value_or(""), text);
    EXPECT_THROW(BuildProjectPrintoutText(rt, sampleProject(), true, dir + "/missing/p.rtf"),
                 std::runtime_error);
    fs::remove_all(dir);
}

TEST(ProjectDates, ShortDateOfIsoDates) {
    // getenv's pointer may not survive setenv, so the old value is copied into saved before LC_ALL
    // changes.
    const char* old = std::getenv("LC_ALL");
    const std::string saved = old ? old : "";
    // The C locale fixes the short date layout, which gives "09/09/21" for the ISO date. An empty
    // text stays empty and an unparsable text comes back unchanged.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(ShortDateText("2021-09-09"), "09/09/21");
    EXPECT_EQ(ShortDateText(""), "");
    EXPECT_EQ(ShortDateText("not a date"), "not a date");
    if (old)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(ProjectSettings, DatabaseSectionReadAndWritten) {
    char tmpl[] = "/tmp/tarnix-dbset-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    // Pointing XDG_CONFIG_HOME at the temporary folder makes Settings read and write
    // dir/ornwerks/Tarnix.ini instead of the user's real file.
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    Settings settings;
    fs::create_directories(dir + "/ornwerks");
    // Names without regard to case; missing keys keep their defaults.
    ASSERT_TRUE(
        writeFileAtomic(dir + "/ornwerks/Tarnix.ini", "[database]\r\nhost=db.example\r\nPORT=4406\r\n"));
    // "PORT" is matched case-insensitively to Port. Name and User are missing from the file, so
    // they keep the DatabaseSettings defaults.
    settings.LoadDatabaseSettings();
    const DatabaseSettings defaults;
    EXPECT_EQ(settings.reg().Database.Host, "db.example");
    EXPECT_EQ(settings.reg().Database.Port, 4406);
    EXPECT_EQ(settings.reg().Database.Name, defaults.Name);
    EXPECT_EQ(settings.reg().Database.User, defaults.User);
    settings.reg().Database.User = "group";
    // The save and a fresh Settings reload must keep both the changed User and the Host loaded
    // earlier.
    ASSERT_TRUE(settings.SaveDatabaseSettings());
    settings = Settings();
    settings.LoadDatabaseSettings();
    EXPECT_EQ(settings.reg().Database.User, "group");
    EXPECT_EQ(settings.reg().Database.Host, "db.example");
    // GetSetting finds the section under a differently cased name and returns the stored text
    // "4406".
    EXPECT_EQ(settings.GetSetting("Database", "Port"), "4406");
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir);
}

} // namespace

// Only http, https (with the scheme in any case, followed by "//" and a host) and mailto with an
// address open as links. Query characters such as & and <> are allowed.
TEST(ProjectLinks, OnlyWebAndMailAddressesOpen) {
    for (const char* url : {"http://example.org/a", "HTTPS://example.org", "mailto:builder@example.org",
                            "https://example.org/p?x=1&y=<2>"})
        EXPECT_TRUE(OpensAsLink(url)) << url;
    // Every other scheme is refused, as are a bare host, a scheme with nothing after it or with a
    // single slash, and any space, tab or newline anywhere in the text.
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "FILE:/home", "ftp://example.org",
                            "http:", "http:/x", "mailto:", "example.org", "", "vbscript:x", "https://a b",
                            "https://a\tb", "java\nscript:alert(1)", "smb://host/share"})
        EXPECT_FALSE(OpensAsLink(url)) << url;
}
