#include "base/ProfileIni.h"

#include <gtest/gtest.h>

using namespace tarnix;

TEST(ProfileIni, ReadsWithoutRegardToCase) {
    auto ini = ProfileIni::fromText("[VANTOR]\r\nVANTORFOLDER = /home/k/Kelvox \r\n[dsp]\nDspTelemetry=1\n");
    EXPECT_EQ(ini.getString("Vantor", "VantorFolder", "x"), "/home/k/Kelvox");
    EXPECT_EQ(ini.getInt("DSP", "dsptelemetry", 0), 1);
    EXPECT_EQ(ini.getString("Vantor", "missing", "def"), "def");
    EXPECT_EQ(ini.getString("nosection", "VantorFolder", "def"), "def");
}

TEST(ProfileIni, NumbersAndBooleans) {
    auto ini = ProfileIni::fromText("[s]\na=12\nb=abc\nc=\nd=-3\ne=0\nf=5\ng=\"quoted\"\n");
    EXPECT_EQ(ini.getInt("s", "a", 7), 12);
    EXPECT_EQ(ini.getInt("s", "b", 7), 7);
    EXPECT_EQ(ini.getInt("s", "c", 7), 7);
    EXPECT_EQ(ini.getInt("s", "d", 7), -3);
    EXPECT_FALSE(ini.getBool("s", "e", true));
    EXPECT_TRUE(ini.getBool("s", "f", false));
    EXPECT_TRUE(ini.getBool("s", "b", true));
    EXPECT_EQ(ini.getString("s", "g", ""), "quoted");
}

TEST(ProfileIni, WritingOneKeyKeepsEveryOtherLineByteForByte) {
    const std::string before = "; my comment\r\n"
                               "[Directory]\r\n"
                               "path=/old\r\n"
                               "  odd spacing   =  kept  \r\n"
                               "a line without equals\r\n"
                               "\r\n"
                               "[DSP file]\r\n"
                               "file=VANTOR2b1x.kvq"; // no final newline
    auto ini = ProfileIni::fromText(before);
    EXPECT_EQ(ini.text(), before);
    ini.set("directory", "PATH", "/new");
    EXPECT_EQ(ini.text(), "; my comment\r\n"
                          "[Directory]\r\n"
                          "path=/new\r\n"
                          "  odd spacing   =  kept  \r\n"
                          "a line without equals\r\n"
                          "\r\n"
                          "[DSP file]\r\n"
                          "file=VANTOR2b1x.kvq");
}

TEST(ProfileIni, NewKeysAtEndOfSectionNewSectionsAtEndOfFile) {
    auto ini = ProfileIni::fromText("[a]\nx=1\n\n[b]\ny=2");
    ini.set("A", "z", "3");
    ini.set("c", "w", "4");
    ini.set("b", "v", "5");
    EXPECT_EQ(ini.text(), "[a]\nx=1\nz=3\n\n[b]\ny=2\nv=5\n[c]\nw=4\n");
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ini.keys("B"), (std::vector<std::string>{"y", "v"}));
}

TEST(ProfileIni, DuplicateSectionsAndKeysUseTheFirst) {
    auto ini = ProfileIni::fromText("[s]\nk=1\nk=2\n[S]\nk=3\n");
    EXPECT_EQ(ini.getInt("s", "k", 0), 1);
    ini.set("s", "k", "9");
    EXPECT_EQ(ini.text(), "[s]\nk=9\nk=2\n[S]\nk=3\n");
}

TEST(ProfileIni, BinaryJunkAndLongLinesDoNotBreakIt) {
    std::string junk("\x00\x01\xff[\n=\n]]=[\n", 12);
    junk += std::string(100000, 'x') + "\n[s]\nk=1\n";
    auto ini = ProfileIni::fromText(junk);
    EXPECT_EQ(ini.getInt("s", "k", 0), 1);
    EXPECT_EQ(ini.text(), junk);
    ini.set("s", "k", "2");
    EXPECT_EQ(ini.text().substr(0, junk.size() - 2), junk.substr(0, junk.size() - 2));
}

// CR LF, LF and a lone CR each end a line; a write keeps the file's own style for the lines it adds,
// so a key lands in its section, not glued to the end of a file read as one line.
TEST(ProfileIni, EachLineEndStyleReadsAndWritesInItsOwnStyle) {
    for (const std::string e : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(e == "\r\n" ? "CR LF" : e == "\n" ? "LF" : "CR");
        const std::string text = "; mine" + e + "[a]" + e + "x=1" + e + e + "[b]" + e + "y=2" + e;
        auto ini = ProfileIni::fromText(text);
        EXPECT_EQ(ini.sections(), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(ini.get("a", "x"), "1");
        EXPECT_EQ(ini.get("b", "y"), "2");
        EXPECT_EQ(ini.text(), text);
        ini.set("a", "z", "3");
        ini.set("b", "y", "4");
        ini.set("c", "w", "5");
        EXPECT_EQ(ini.text(), "; mine" + e + "[a]" + e + "x=1" + e + "z=3" + e + e + "[b]" + e + "y=4" + e +
                                  "[c]" + e + "w=5" + e);
        // Read back: every key in its own section.
        auto back = ProfileIni::fromText(ini.text());
        EXPECT_EQ(back.get("a", "z"), "3");
        EXPECT_FALSE(back.hasKey("b", "z"));
        EXPECT_EQ(back.get("c", "w"), "5");
    }
    // A lone CR before an LF-ended line is its own line end, not half of a CR LF.
    auto mixed = ProfileIni::fromText("[a]\rx=1\n[b]\r\ny=2");
    EXPECT_EQ(mixed.get("a", "x"), "1");
    EXPECT_EQ(mixed.get("b", "y"), "2");
    EXPECT_EQ(mixed.text(), "[a]\rx=1\n[b]\r\ny=2");
}

// A file without any line end yet takes the line end set for new files (LF unless set).
TEST(ProfileIni, NewFilesTakeTheLineEndSetForThem) {
    struct Case {
        const char* text;
        const char* newEol;
        const char* after;
    } cases[] = {
        {"", nullptr, "[s]\nk=v\n"},
        {"", "\r\n", "[s]\r\nk=v\r\n"},
        {"[s]", "\r\n", "[s]\r\nk=v\r\n"},
        {"[s]\nold=1\n", "\r\n", "[s]\nold=1\nk=v\n"}, // an existing style wins
    };
    for (const Case& c : cases) {
        auto ini = ProfileIni::fromText(c.text);
        if (c.newEol)
            ini.setNewFileLineEnd(c.newEol);
        ini.set("s", "k", "v");
        EXPECT_EQ(ini.text(), c.after) << c.text;
    }
}

// Editors that save "UTF-8 with BOM" put EF BB BF before the first section; it must not hide that
// section, and a write keeps the file as its editor saved it (the mark included, once).
TEST(ProfileIni, AByteOrderMarkDoesNotHideTheFirstSection) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"section first", bom + "[rfconfig]\r\nddsclock=180000000\r\n[vfo]\r\nVFO1Freq=7000000\r\n"},
        {"a comment first", bom + "; mine\n[rfconfig]\nddsclock=180000000\n"},
        {"a key before any section", bom + "ddsclock=1\n[rfconfig]\nddsclock=180000000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileIni ini = ProfileIni::fromText(c.text);
        EXPECT_EQ(ini.getInt("rfconfig", "ddsclock", 0), 180000000);
        EXPECT_EQ(ini.sections().front(), "rfconfig");
        EXPECT_EQ(ini.text(), c.text);
        ini.set("rfconfig", "ddsclock", "5");
        ini.set("new", "key", "1");
        const std::string written = ini.text();
        EXPECT_EQ(written.rfind(bom, 0), 0u);
        EXPECT_EQ(written.find(bom, 1), std::string::npos);
        EXPECT_EQ(ProfileIni::fromText(written).getInt("rfconfig", "ddsclock", 0), 5);
    }
    // Only at the very start is it a mark; a file without one never gains one.
    EXPECT_FALSE(ProfileIni::fromText(" " + bom + "[s]\nk=1\n").hasSection("s"));
    ProfileIni plain = ProfileIni::fromText("[s]\nk=1\n");
    plain.set("s", "k", "2");
    EXPECT_EQ(plain.text(), "[s]\nk=2\n");
}
