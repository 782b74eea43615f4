// The print configuration's tokens and style letters, and the summary export's names and launch.
#include "base/Files.h"
#include "summaries/PrintConfig.h"
#include "summaries/SummaryExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace tarnix;

// Each case reads a token string with printTokenValue and expects the enum value. The misses show
// the fallbacks: case is ignored ("tabottom" still gives taBottom), and a word without its prefix
// ("landscape") or an unknown word ("x", "cubits") gives that kind's default. The empty string
// gives pnfNumeral.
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
    // The message names the failing text, because several cases share one kind.
    for (const Case& c : cases)
        EXPECT_EQ(printTokenValue(c.kind, c.text), c.value) << c.text;
    // The number 7 must write back as "poPortrait", the same token that an unrecognised
    // orientation text reads as.
    EXPECT_EQ(printTokenText(PrintToken::Orientation, 7), "poPortrait");
}

// Letters set the four PrintFontStyle flags in the order bold, italic, underline, strike, as the
// "BU" case shows ({true, false, true, false}). Only upper-case B, I, U and S count, and anything
// else is skipped. Writing back always uses the order BIUS, so "SB" becomes "BS" and "USIB"
// becomes "BIUS".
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
        // This goes through the flags and back, so the out column is the canonical spelling of the
        // in column, not a copy of it.
        EXPECT_EQ(printStyleLetters(printStyleFromLetters(c.in)), c.out) << c.in;
    }
}

TEST(PrintConfig, CaptureAfterApplyGivesTheSameSettings) {
    // Only these fields differ from a default TPrintSettings. The rest keep their defaults and
    // must still survive the apply and capture.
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
    // The defaults are expected back unchanged, except that PageNumberFormat comes back spelled as
    // the token it was read as.
    defaultsCaptured.PageNumberFormat = "pnfNumeral";

    // Each pair is the input and the settings expected after capture. The loop runs once for the
    // changed settings and once for the defaults.
    for (auto [in, expected] : {std::pair{changed, changed}, {defaults, defaultsCaptured}}) {
        PrintLayout layout;
        ApplyPrintConfiguration(in, layout);
        TPrintSettings out;
        // This field is filled with a value no case uses, so the comparison fails if
        // CapturePrintConfiguration leaves any field unwritten.
        out.PageFooterFontName = "something else";
        CapturePrintConfiguration(layout, out);
        // Wrapping both in TRegIniData lets DumpSettings turn every field into text. One string
        // comparison then covers all fields and shows which one differs.
        TRegIniData got, want;
        got.Print = out;
        want.Print = expected;
        EXPECT_EQ(DumpSettings(got), DumpSettings(want));
    }

    PrintLayout l;
    ApplyPrintConfiguration(changed, l);
    // The footer's left (index 1) and right (index 2) take the values set above, and its centre
    // keeps the default taBottom. In the header only the centre was set, and the left and right
    // keep taTop.
    EXPECT_EQ(l.footerAlignY, (std::array<int, 3>{taBottom, taTop, taCenterY})); // centre, left, right
    EXPECT_EQ(l.headerAlignY, (std::array<int, 3>{taBottom, taTop, taTop}));
    EXPECT_EQ(l.pageNumberFormat, pnfUpperRoman);
    EXPECT_EQ(l.orientation, poLandscape);
}

// pnfChars counts a to z, then aa, ab, so 27 is "aa" and 28 is "ab". The upper-case form gives 26
// as "Z" and 27 as "AA". The Roman forms build 1994 as M, CM, XC, IV.
TEST(PrintConfig, PageFooterNumbers) {
    EXPECT_EQ(pageFooterText(pnfNumeral, 2, 12), "Page 2 of 12");
    EXPECT_EQ(pageFooterText(pnfRoman, 4, 14), "Page iv of xiv");
    EXPECT_EQ(pageFooterText(pnfUpperRoman, 9, 1994), "Page IX of MCMXCIV");
    EXPECT_EQ(pageFooterText(pnfChars, 1, 28), "Page a of ab");
    EXPECT_EQ(pageFooterText(pnfUpperChars, 26, 27), "Page Z of AA");
}

// The typed name is cut at its first dot, so "a.b.c" keeps only "a", and ".rtf" replaces any
// extension. The stem is held to 36 characters so the name stays within 40. The last case has 39
// characters before its dot and is cut to 36. The caret is set to the stem's length.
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
        // The caret starts at -1, so the check proves the call always writes it, even for the
        // empty name, where it becomes 0.
        int caret = -1;
        EXPECT_EQ(exportFileName(c.typed, &caret), c.name) << c.typed;
        EXPECT_EQ(caret, c.caret) << c.typed;
        // The overload without a caret pointer must keep to the same length limit.
        EXPECT_LE(exportFileName(c.typed).size(), 40u);
    }
}

TEST(SummaryExport, CommandLineAndLaunch) {
    // The program, folder plus file, and parameters are joined with single spaces and no quoting.
    // A folder that already ends in a slash gets no second one, and empty program or parameters
    // still leave their spaces.
    EXPECT_EQ(exportCommandLine("writer", "/tmp", "s.rtf", "/p"), "writer /tmp/s.rtf /p");
    EXPECT_EQ(exportCommandLine("", "/tmp/", "s.rtf", ""), " /tmp/s.rtf ");

    // before is the program and after the parameters. With no program the document itself is
    // launched and after becomes its parameters. With a program, the quoted path comes first and
    // after follows it.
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
        // opensDocument must be true exactly when no program was given.
        EXPECT_EQ(l.opensDocument(), std::string(c.before).empty());
    }
}

// Without a program but with parameters the document goes to the desktop's program for its type, as
// that program's desktop entry starts it, with the parameters after it.
TEST(SummaryExport, DesktopEntryCommand) {
    // exec is a desktop entry's Exec value, and command is the argument vector expected after its
    // field codes are expanded.
    struct Case {
        const char* exec;
        std::vector<std::string> command;
    } cases[] = {
        {"libreoffice --writer %U",
         {"libreoffice", "--writer", "file:///x/my%20summary.rtf", "/p", "two words"}},
        {"lowriter %f", {"lowriter", "/x/my summary.rtf", "/p", "two words"}},
        {"abiword", {"abiword", "/x/my summary.rtf", "/p", "two words"}},
        {"\"/opt/Word Pad/wp\" %i -o %F %k",
         {"/opt/Word Pad/wp", "-o", "/x/my summary.rtf", "/p", "two words"}},
        {"sh -c \"echo \\\"\\$1\\\" 100%%\" sh %f",
         {"sh", "-c", "echo \"$1\" 100%", "sh", "/x/my summary.rtf", "/p", "two words"}},
        {"", {}},
        {"\"unclosed %f", {}},
    };
    // In these cases %U gives a file URL with the space percent-encoded, %f and %F give the plain
    // path, and %i and %k drop out. An Exec with no file code gets the path appended. Quoted
    // arguments keep spaces and escapes, and %% gives one %. The extra parameters always follow,
    // and an empty or unbalanced Exec yields no command.
    for (const Case& c : cases)
        EXPECT_EQ(desktopExecCommand(c.exec, "/x/my summary.rtf", {"/p", "two words"}), c.command) << c.exec;

    // Only the Exec of the [Desktop Entry] group counts, even when an action group's Exec comes
    // first, and CR LF line ends are stripped from the value.
    EXPECT_EQ(
        desktopEntryExec("[Desktop Action new]\nExec=other\n[Desktop Entry]\r\nName=W\r\nExec=writer %U\r\n"),
        "writer %U");
    // A Desktop Entry group without an Exec line gives the empty string.
    EXPECT_EQ(desktopEntryExec("[Desktop Entry]\nName=W\n"), "");
}

TEST(SummaryExport, DefaultProgramOfAType) {
    char tmpl[] = "/tmp/tarnix-mime-XXXXXX";
    // mkdtemp makes a unique folder by rewriting the XXXXXX in tmpl, which is why tmpl is a
    // writable char array and not a literal.
    const std::filesystem::path root = mkdtemp(tmpl);
    // The first list is the folders searched for mimeapps.list, where config outranks etc as the
    // steps below show. The second is the folders holding .desktop files and mimeinfo.cache.
    const DesktopFolders folders{{(root / "config").string(), (root / "etc").string()},
                                 {(root / "user-apps").string(), (root / "apps").string()}};
    for (const auto& d : {"config", "etc", "user-apps", "apps"})
        std::filesystem::create_directories(root / d);
    // A failing ASSERT_TRUE here leaves only the lambda, so the failure is recorded and the test
    // carries on.
    auto write = [&](const char* file, const std::string& text) {
        ASSERT_TRUE(writeFileAtomic((root / file).string(), text));
    };
    write("apps/writer.desktop", "[Desktop Entry]\nExec=writer %U\n");
    write("apps/viewer.desktop", "[Desktop Entry]\nExec=viewer %f\n");
    write("user-apps/mine.desktop", "[Desktop Entry]\nExec=mine %f\n");
    // These are full paths, because defaultDesktopEntry is expected to return the chosen entry's
    // path, not its file name.
    const std::string writer = (root / "apps/writer.desktop").string();
    const std::string viewer = (root / "apps/viewer.desktop").string();
    const std::string mine = (root / "user-apps/mine.desktop").string();

    // Step by step from nothing: the cache, the system's choice, then the user's (an entry that is
    // not installed is passed over).
    EXPECT_EQ(defaultDesktopEntry("text/rtf", folders), "");
    // The cache lists viewer first, so viewer is chosen. A type the cache does not list still
    // gives nothing.
    write("apps/mimeinfo.cache", "[MIME Cache]\ntext/rtf=viewer.desktop;writer.desktop;\n");
    EXPECT_EQ(defaultDesktopEntry("text/rtf", folders), viewer);
    EXPECT_EQ(defaultDesktopEntry("text/plain", folders), "");
    // The system's Default Applications outranks the cache. gone.desktop is in no application
    // folder, so the next entry, writer, is taken.
    write("etc/mimeapps.list", "[Default Applications]\ntext/rtf=gone.desktop;writer.desktop\n");
    EXPECT_EQ(defaultDesktopEntry("text/rtf", folders), writer);
    // The user's list outranks the system's. Its Added Associations line does not make viewer the
    // default, and mine is found in the user's application folder.
    write("config/mimeapps.list", "[Added Associations]\ntext/rtf=viewer.desktop;\n"
                                  "[Default Applications]\ntext/rtf=mine.desktop;\n");
    EXPECT_EQ(defaultDesktopEntry("text/rtf", folders), mine);
    // Removes the whole temporary tree so repeated runs start from nothing.
    std::filesystem::remove_all(root);
}
