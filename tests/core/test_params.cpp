/*
 * Tests for loading, checking, saving and converting the parameter files: each fixture test gets a
 * fresh temporary folder holding a good user file and an extra-parameter file under Filters, with
 * shown messages captured by a recorder and the error log placed under the folder. Loads go
 * through TParams, either reporting what they find or collecting it as Diagnostics. Saves are
 * checked byte for byte, together with the companion xparams.dat and the .BAK twins. Pure
 * conversions such as DeriveParam65, BuildParamImage, MultiplierText and BackupPath are tested
 * without files.
 */
#include "base/Files.h"
#include "base/Messages.h"
#include "base/PathCase.h"
#include "base/Text.h"
#include "config/UParams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

using namespace tarnix;
namespace fs = std::filesystem;

namespace {

// Builds a file image the parser accepts: the two heading lines, then each given line, all ending
// in CRLF, with an optional "END FILE" line so tests can leave the terminator out.
std::string paramFile(const std::vector<std::string>& lines, bool endFile = true) {
    std::string t = std::string(ParamFileHeading1) + "\r\n" + ParamFileHeading2 + "\r\n";
    for (const auto& l : lines)
        t += l + "\r\n";
    if (endFile)
        t += "END FILE\r\n";
    return t;
}

// A Vantor folder with a user's file and an extra-parameter file; messages and the error log recorded.
class ParamsTest : public ::testing::Test {
protected:
    // Every fixture test starts from the same state: an empty folder with a Filters subfolder,
    // both files good, and messages going to the recorder rather than being shown.
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
        // string literal.
        char tmpl[] = "/tmp/tarnix-params-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::create_directory(dir + "/Filters");
        // Points the data folder at the temporary folder, which is why later tests find the error
        // log at dir/tarnix/tarnix_error.log and why it stays out of the user's real data.
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        setMessages(&rec);
        user = dir + "/User2B2.KVQ";
        extra = dir + "/Filters/xparams.kvq";
        writeGood();
    }
    void writeGood() {
        // Field order as the checks below read it: name, user number, parameter number, three
        // colour values for mode group 1, three for mode group 2, one further field, maximum,
        // multiplier, page.
        write(user, paramFile({"AGC threshold, 11, 11, 40, 254, 255, 42, 254, 255, 0, 99, 1, 1",
                               "RX gain, 12, 12, 100, 120, 80, 90, 110, 70, 0, 200, .5, 1"}));
        write(extra, paramFile({"Limiter, 15, 15, 7, 254, 254, 8, 254, 254, 0, 15, 1, 2"}));
    }
    void TearDown() override {
        // rec is a member destroyed after TearDown, so the message sink is cleared first and never
        // left pointing at a dead recorder.
        setMessages(nullptr);
        unsetenv("XDG_DATA_HOME");
        // Removes everything, including any file a test made or renamed, so each test starts
        // clean.
        fs::remove_all(dir);
    }
    // writeFileAtomic must succeed; ASSERT ends the test if the setup write fails rather than
    // testing a half-written folder.
    void write(const std::string& path, const std::string& text) { ASSERT_TRUE(writeFileAtomic(path, text)); }
    // A missing file reads as "<missing>", so comparing before and after contents also catches a
    // file that disappeared.
    std::string read(const std::string& path) { return readFile(path).value_or("<missing>"); }
    TParams params() { return TParams(dir, "User2B2.KVQ"); }

    std::string dir, user, extra;
    RecordingMessages rec;
};

} // namespace

TEST_F(ParamsTest, LoadsBothFilesAndResetsTheRest) {
    TParams p = params();
    ASSERT_TRUE(LoadParameterFilesAndReport(p));
    EXPECT_TRUE(rec.shown().empty());
    EXPECT_EQ(p.Names[11], "AGC threshold");
    // Memory holds the six values colour by colour with the two mode groups side by side: file
    // values 40,254,255 and 42,254,255 become {40,42,254,254,255,255}.
    EXPECT_EQ(p.SetValues[11], (std::array<uint8_t, 6>{40, 42, 254, 254, 255, 255}));
    EXPECT_EQ(p.MaxValue[12], 200);
    // Multipliers are kept in hundredths: the file's .5 becomes 50.
    EXPECT_EQ(p.Multiplier[12], 50);
    EXPECT_EQ(p.Names[15], "Limiter");
    EXPECT_EQ(p.Page[15], 2);
    // Parameters in neither file: no name, 255 values, multiplier 1; parameter 6 green values 0.
    EXPECT_EQ(p.Names[40], "");
    EXPECT_EQ(p.SetValues[40], (std::array<uint8_t, 6>{255, 255, 255, 255, 255, 255}));
    EXPECT_EQ(p.Multiplier[40], 1);
    // Parameter 6 is in neither file, yet its two green values are 0 rather than 255.
    EXPECT_EQ(p.SetValues[6], (std::array<uint8_t, 6>{0, 0, 255, 255, 255, 255}));
}

TEST_F(ParamsTest, ParsingCases) {
    struct Case {
        const char* what;
        std::string image;
        TParams::ParseOutcome outcome;
        std::function<void(const TParams&)> check;
    };
    // Heading lines only, so each case controls exactly what follows and whether END FILE appears.
    const std::string h = std::string(ParamFileHeading1) + "\r\n" + ParamFileHeading2 + "\r\n";
    const Case cases[] = {
        {"only parameter 99, no END FILE", h + "Last one, 9, 99, 1, 2, 3, 4, 5, 6, 0, 9, 1, 9\r\ngarbage\r\n",
         TParams::ParseOutcome::Ok, [](const TParams& p) { EXPECT_EQ(p.Names[99], "Last one"); }},
        {"empty lines, LF and CR endings, tabs",
         h + "\r\n\r\n\tA ,\t21, 21, 1, 2, 3, 4, 5, 6, 0, 9, .05, 1\n\n\rB, 22, 22, 1, 1, 1, 1, 1, 1, 0, 1, "
             "0, 1"
             "\r\r\nEND FILE",
         TParams::ParseOutcome::Ok,
         [](const TParams& p) {
             EXPECT_EQ(p.Names[21], "A");
             // .05 read in hundredths gives 5.
             EXPECT_EQ(p.Multiplier[21], 5);
             EXPECT_EQ(p.Names[22], "B");
         }},
        {"integers keep their low 8 bits",
         h + "W, 300, 23, -1, 256, 511, 0, 0, 0, 0, 0, 2.55, 257\r\nEND FILE", TParams::ParseOutcome::Ok,
         [](const TParams& p) {
             // Integer fields wrap to a byte: user number 300 gives 300 - 256 = 44, -1 gives 255,
             // 256 gives 0, 511 gives 255, and page 257 gives 1.
             EXPECT_EQ(p.UserNo[23], 44);
             EXPECT_EQ(p.SetValues[23][0], 255);
             EXPECT_EQ(p.SetValues[23][2], 0);
             EXPECT_EQ(p.SetValues[23][4], 255);
             // The multiplier 2.55 becomes 255 hundredths, the largest value a byte holds.
             EXPECT_EQ(p.Multiplier[23], 255);
             EXPECT_EQ(p.Page[23], 1);
         }},
        {"a short line stops the parse, earlier lines stay",
         h + "A, 31, 31, 1, 1, 1, 1, 1, 1, 0, 9, 1, 1\r\nB, 32, 32, 1, 1\r\nC, 33, 33, 1, 1, 1, 1, 1, 1, 0, "
             "9, 1, "
             "1\r\nEND FILE",
         TParams::ParseOutcome::Stopped,
         [](const TParams& p) {
             EXPECT_EQ(p.Names[31], "A");
             // C comes after the short line B, so it is never read and keeps the empty reset name.
             EXPECT_EQ(p.Names[33], "");
         }},
        {"no END FILE", h + "A, 31, 31, 1, 1, 1, 1, 1, 1, 0, 9, 1, 1\r\n", TParams::ParseOutcome::Stopped,
         [](const TParams& p) { EXPECT_EQ(p.Names[31], "A"); }},
        {"a parameter in both keeps the later line",
         h + "A, 41, 41, 1, 1, 1, 1, 1, 1, 0, 9, 1, 1\r\nB, 41, 41, 2, 2, 2, 2, 2, 2, 0, 9, 1, 1\r\nEND FILE",
         TParams::ParseOutcome::Ok,
         [](const TParams& p) {
             // A parameter number met twice takes every field from the later line.
             EXPECT_EQ(p.Names[41], "B");
             EXPECT_EQ(p.SetValues[41][0], 2);
         }},
    };
    for (const auto& c : cases) {
        TParams p = params();
        // Resets the set first so each case parses into known defaults and leftovers from setup
        // cannot satisfy a check.
        p.ResetSet();
        std::string msg;
        // A parse can stop early (Stopped) and still keep the lines read before the stop; the
        // message is filled only when it does not end Ok.
        EXPECT_EQ(p.ParseParameterImage(c.image, "F", &msg), c.outcome) << c.what;
        c.check(p);
        // Whatever the outcome, parameter 6's first green value stays 0 after a parse.
        EXPECT_EQ(p.SetValues[6][0], 0) << c.what;
        // The message must be empty exactly when the outcome is Ok, so a Stopped parse always
        // explains itself.
        EXPECT_EQ(msg.empty(), c.outcome == TParams::ParseOutcome::Ok) << c.what << ": " << msg;
    }
}

TEST_F(ParamsTest, UnconvertibleFieldsAreLoggedAndKeepThePreviousLinesValue) {
    // Line B has an unconvertible green SSB value and an unconvertible multiplier, each following
    // a good line A for parameter 11.
    write(user, paramFile({"A, 11, 11, 40, 41, 42, 43, 44, 45, 0, 99, .05, 1",
                           "B, 12, 12, 5x, 51, 52, 53, 54, 55, 0, 99, one, 1"}));
    TParams p = params();
    ASSERT_TRUE(LoadParameterFilesAndReport(p));
    // An unconvertible field takes the value the same field had on the previous line instead of a
    // default.
    EXPECT_EQ(p.SetValues[12][0], 40); // SSB green from line A
    EXPECT_EQ(p.SetValues[12][2], 51);
    // A's .05 is 5 in hundredths, kept for B because "one" is not a number.
    EXPECT_EQ(p.Multiplier[12], 5); // from line A
    ASSERT_EQ(rec.shown().size(), 2u);
    EXPECT_NE(rec.shown()[0].text.find("logged error no 9 "), std::string::npos);
    // a is the zero-based field position: 5x sits at field 3 and "one" at field 11 of the line.
    EXPECT_NE(rec.shown()[0].text.find("u=paParsed[pcol]    V=5x    a=3  b=11"), std::string::npos);
    EXPECT_NE(rec.shown()[1].text.find("logged error no 6     u=paParsed[pcol]    V=one    a=11  b=11"),
              std::string::npos);
    // The report path writes these errors to the log under the data folder set in SetUp.
    EXPECT_TRUE(fileExists(dir + "/tarnix/tarnix_error.log"));
}

TEST_F(ParamsTest, LoadingShowsNothingAndReturnsWhatItFoundInOrder) {
    write(user, paramFile({"A, 11, 11, 40, 41, 42, 43, 44, 45, 0, 99, .05, 1",
                           "B, 12, 12, 5x, 51, 52, 53, 54, 55, 0, 99, one, 1"}));
    // With the extra file gone, the load stops on the missing file before reading the user file's
    // bad fields.
    fs::remove(extra);
    TParams p = params();
    Diagnostics found;
    // LoadParameterFiles only collects what it finds: it shows nothing and writes no log, unlike
    // LoadParameterFilesAndReport.
    EXPECT_FALSE(p.LoadParameterFiles(found));
    EXPECT_TRUE(rec.shown().empty());
    EXPECT_FALSE(fileExists(dir + "/tarnix/tarnix_error.log"));
    ASSERT_EQ(found.size(), 1u); // the missing file stops the load before anything is parsed
    EXPECT_EQ(found[0], Diagnostic::warning("Cannot find your parameter file:  " + extra));

    writeGood();
    write(user, paramFile({"A, 11, 11, 40, 41, 42, 43, 44, 45, 0, 99, .05, 1",
                           "B, 12, 12, 5x, 51, 52, 53, 54, 55, 0, 99, one, 1"}));
    found.clear();
    ASSERT_TRUE(p.LoadParameterFiles(found));
    EXPECT_TRUE(rec.shown().empty());
    ASSERT_EQ(found.size(), 2u);
    // The diagnostics come in file order; the trailing 4 matches line B's place in the file after
    // the two headings and line A.
    EXPECT_EQ(found[0], Diagnostic::logged(kLogFieldNotNumber, "paParsed[pcol]", "5x", 3, 11, 4));
    EXPECT_EQ(found[1], Diagnostic::logged(kLogMultiplierNotNumber, "paParsed[pcol]", "one", 11, 11, 4));
}

TEST_F(ParamsTest, AD603TableLoadShowsNothing) {
    TParams p = params();
    Diagnostics found;
    // No AD603.dat exists in the new folder, so the load fails with a single diagnostic that names
    // the table's path.
    EXPECT_FALSE(p.LoadAD603Table(found)); // no table in this folder
    EXPECT_TRUE(rec.shown().empty());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].loggedError, kLogAD603Table);
    EXPECT_EQ(found[0].where, p.AD603File);
}

TEST_F(ParamsTest, MissingFilesAreNamed) {
    TParams p = params();
    fs::remove(extra);
    // Only the extra file is missing, so the one message names it.
    EXPECT_FALSE(LoadParameterFilesAndReport(p));
    fs::remove(user);
    // Both are now missing, yet the message names only the user file, so the user file is checked
    // before the extra one.
    EXPECT_FALSE(LoadParameterFilesAndReport(p));
    EXPECT_EQ(rec.texts(), (std::vector<std::string>{"Cannot find your parameter file:  " + extra,
                                                     "Cannot find your parameter file:  " + user}));
}

TEST_F(ParamsTest, FilesBeyondTheLimitsAreRefusedAndChangeNothing) {
    struct Case {
        const char* what;
        bool inUserFile;
        std::string text;
        std::string expectedInMessage;
    };
    const std::string good = "Limiter, 15, 15, 7, 254, 254, 8, 254, 254, 0, 15, 1, 2";
    std::string big = paramFile({good});
    // Inserts newlines before the final 10 characters, which are "END FILE\r\n", so the file ends
    // as before but totals 10005 bytes, one over the limit.
    big.insert(big.size() - 10, std::string(10005 - big.size(), '\n'));
    // Parameter numbers must lie in 1 to 99; unlike user numbers, 300 is refused, not wrapped to
    // 44.
    const Case cases[] = {
        {"too large", true, big, "larger than 10004 bytes"},
        {"line too long", false,
         paramFile({good, "Long, 16, 16" + std::string(200, ' ') + ", 1, 1, 1, 1, 1, 1, 0, 1, 1, 1"}),
         "line 4 is longer than 200 characters"},
        {"number 0", true, paramFile({good, "Zero, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1"}),
         "parameter number 0"},
        {"number 100", false, paramFile({"Big, 1, 100, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1"}),
         "parameter number 100"},
        {"number 300", true, paramFile({"Big, 1, 300, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1"}),
         "parameter number 300"},
        {"number -1", true, paramFile({"Neg, 1, -1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1"}), "parameter number -1"},
    };
    for (const auto& c : cases) {
        // Restores good files and loads them so each case starts from a known loaded set.
        writeGood();
        TParams p = params();
        ASSERT_TRUE(LoadParameterFilesAndReport(p));
        // A copy of the loaded set, to show that a refused file changes nothing in memory.
        const TParams before = p;
        const std::string& target = c.inUserFile ? user : extra;
        write(target, c.text);
        const std::string userBytes = read(user), extraBytes = read(extra);
        // Clears earlier messages so only the refused load's single message is counted.
        rec.clear();
        EXPECT_FALSE(LoadParameterFilesAndReport(p)) << c.what;
        ASSERT_EQ(rec.shown().size(), 1u) << c.what;
        const std::string& msg = rec.shown()[0].text;
        EXPECT_NE(msg.find(target), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.expectedInMessage), std::string::npos) << msg;
        EXPECT_EQ(p.Names, before.Names) << c.what;
        EXPECT_EQ(p.SetValues, before.SetValues) << c.what;
        // Refusing a load rewrites neither file on disk.
        EXPECT_EQ(read(user), userBytes);
        EXPECT_EQ(read(extra), extraBytes);
    }
}

TEST_F(ParamsTest, SaveWritesTheExactLineFormat) {
    TParams p = params();
    ASSERT_TRUE(LoadParameterFilesAndReport(p));
    p.Names[3] = "Noise blanker";
    p.SetValues[3] = {9, 9, 254, 254, 1, 1};
    p.Multiplier[3] = 100;
    // false: save in place rather than to backup twins.
    ASSERT_TRUE(p.SaveParameterFiles(false));
    // Lines are written in parameter number order, so parameter 3 comes first in the user file;
    // name and comma are padded to 25 characters, fields are joined by " ,\t ", the never-loaded
    // user number is 0, and multipliers 100 and 50 become "1" and ".50".
    EXPECT_EQ(read(user),
              paramFile({"Noise blanker,           0 ,\t 3 ,\t 0 ,\t 254 ,\t 1 ,\t 0 ,\t 254 ,\t 1 ,\t 0 "
                         ",\t 0 ,\t 1 ,\t 0",
                         "AGC threshold,           11 ,\t 11 ,\t 40 ,\t 254 ,\t 255 ,\t 42 ,\t 254 ,\t "
                         "255 ,\t 0 ,\t 99 ,\t 1 ,\t 1",
                         "RX gain,                 12 ,\t 12 ,\t 100 ,\t 120 ,\t 80 ,\t 90 ,\t 110 ,\t "
                         "70 ,\t 0 ,\t 200 ,\t .50 ,\t 1"}));
    // Parameter 3's green values were set to 9 but are written as 0 and zeroed in the set as well.
    EXPECT_EQ(p.SetValues[3][SetIndex(1, 1)], 0); // green zeroed in memory too
    EXPECT_EQ(p.SetValues[3][SetIndex(1, 2)], 0);
    EXPECT_EQ(read(extra),
              paramFile({"Limiter,                 15 ,\t 15 ,\t 7 ,\t 254 ,\t 254 ,\t 8 ,\t 254 ,\t 254 "
                         ",\t 0 ,\t 15 ,\t 1 ,\t 2"}));
    std::string dat = read(dir + "/Filters/xparams.dat");
    auto lines = splitLines(dat);
    // xparams.dat holds 64 CRLF lines of six hex digits: parameter number, then green SSB and
    // green CW, so 0F0708 is parameter 15 with 7 and 8, and an undefined parameter shows FF for
    // both.
    ASSERT_EQ(lines.size(), 64u);
    EXPECT_EQ(lines[0], "000000");
    EXPECT_EQ(lines[51], "000000");
    EXPECT_EQ(lines[52], "56FFFF"); // parameter 86, not defined
    EXPECT_EQ(lines[63], "0F0708"); // parameter 15: green SSB 7, CW 8
    EXPECT_EQ(dat.substr(0, 8), "000000\r\n");
}

TEST_F(ParamsTest, MultipliersRoundTrip) {
    // 29, 57 and 58 are included because 0.29, 0.57 and 0.58 times 100 come out just below a whole
    // number in binary floating point, so truncating would lose one.
    const int multipliers[] = {100, 5, 0, 29, 57, 58, 1, 50, 99, 150, 255};
    TParams p = params();
    ASSERT_TRUE(LoadParameterFilesAndReport(p));
    for (int i = 0; i < 11; ++i) {
        p.Names[30 + i] = "M" + std::to_string(multipliers[i]);
        p.Multiplier[30 + i] = static_cast<uint8_t>(multipliers[i]);
    }
    // Saving and then loading into a fresh TParams must give back every multiplier unchanged.
    ASSERT_TRUE(p.SaveParameterFiles(false));
    TParams q = params();
    ASSERT_TRUE(LoadParameterFilesAndReport(q));
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(q.Multiplier[30 + i], multipliers[i]) << multipliers[i];
    EXPECT_EQ(MultiplierText(100), "1");
    EXPECT_EQ(MultiplierText(5), ".05");
    EXPECT_EQ(MultiplierText(0), "0");
    EXPECT_EQ(MultiplierText(58), ".58");
    // Below 1 the text keeps two decimals and drops the leading zero; 1 and 0 are written bare,
    // but 150 keeps ".50".
    EXPECT_EQ(MultiplierText(150), "1.50");
}

TEST_F(ParamsTest, BackupLeavesTheFilesAndWritesTheirTwins) {
    TParams p = params();
    ASSERT_TRUE(LoadParameterFilesAndReport(p));
    const std::string userBytes = read(user), extraBytes = read(extra);
    // An old xparams.dat is present, to show that a backup save still replaces it.
    write(dir + "/Filters/xparams.dat", "old");
    p.SetValues[15][SetIndex(1, 1)] = 0x11;
    // true: save to .BAK twins; the .kvq files themselves stay as they were.
    ASSERT_TRUE(p.SaveParameterFiles(true));
    EXPECT_EQ(read(user), userBytes);
    EXPECT_EQ(read(extra), extraBytes);
    EXPECT_NE(read(dir + "/User2B2.BAK").find("AGC threshold"), std::string::npos);
    EXPECT_NE(read(dir + "/Filters/xparams.BAK").find("Limiter"), std::string::npos);
    // xparams.dat is rewritten even on a backup save: 0F1108 carries the 0x11 green SSB value set
    // above.
    EXPECT_NE(read(dir + "/Filters/xparams.dat").find("0F1108"), std::string::npos);
    EXPECT_EQ(BackupPath("/a.b/User"), "/a.b/User.BAK");
    // Only the file name's extension is replaced; a dot in a folder name is not, and a name
    // without an extension gets .BAK added.
    EXPECT_EQ(BackupPath("/a/User2B2.KVQ"), "/a/User2B2.BAK");
}

TEST_F(ParamsTest, FailedSaveLeavesTheFilesUntouched) {
    TParams p = params();
    ASSERT_TRUE(LoadParameterFilesAndReport(p));
    // Removing Filters makes writing the extra file fail after the user file is written.
    fs::remove_all(dir + "/Filters");
    std::string err;
    EXPECT_FALSE(p.SaveParameterFiles(false, &err));
    EXPECT_FALSE(err.empty());
    const std::string u = read(user); // written first, and whole
    // The user file written before the failure is complete, ending in END FILE.
    EXPECT_EQ(u.substr(u.size() - 10), "END FILE\r\n");
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().front(), '.') << "temporary file left: " << e.path();
}

// Sets the program reads but could not read back once written out: a long name padded and spaced into
// a line beyond the limit, many long names beyond the file's size, a name that reads as the end of
// the file. Nothing is written, the files stay as they were, and the error says why.
TEST_F(ParamsTest, SetsThatWouldNotReadBackAreNotSaved) {
    // 150 name characters plus 25 of fields is 175, under the 200 limit when read; written with
    // the padded " ,\t " separators it goes beyond 200.
    const std::string longLine = std::string(150, 'N') + ",1,20,1,2,3,4,5,6,0,9,1,0";
    std::vector<std::string> manyLines;
    // 79 lines of 105 characters plus CRLF, some 8,450 bytes, load within the limit; the wider
    // separators of the written form push the file past 10004 bytes.
    for (int n = 20; n < 99; ++n)
        manyLines.push_back(std::string(80, 'L') + ",1," + std::to_string(n) + ",1,2,3,4,5,6,0,9,1,0");
    struct Case {
        std::vector<std::string> lines;
        std::string says;
    };
    const Case cases[] = {
        {{longLine}, "would be longer than 200 characters"},
        {manyLines, "bytes, more than the 10004 bytes"},
        {{" END FILE now,1,20,1,2,3,4,5,6,0,9,1,0", "After,1,21,1,2,3,4,5,6,0,9,1,0"},
         "would read as the end of the file"},
    };
    for (const Case& c : cases) {
        write(user, paramFile(c.lines));
        TParams p = params();
        // Every case loads without error, so only saving refuses it.
        ASSERT_TRUE(LoadParameterFilesAndReport(p)) << c.says;
        const std::string userBytes = read(user), extraBytes = read(extra);
        std::string err;
        EXPECT_FALSE(p.SaveParameterFiles(false, &err)) << c.says;
        EXPECT_NE(err.find(user), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(read(user), userBytes);
        EXPECT_EQ(read(extra), extraBytes);
        // SetUp never writes xparams.dat, so its absence shows the refused save wrote nothing at
        // all.
        EXPECT_FALSE(fileExists(dir + "/Filters/xparams.dat"));
    }
}

TEST_F(ParamsTest, FileNamesDifferingInCaseAreFound) {
    fs::rename(user, dir + "/user2b2.kvq");
    fs::rename(dir + "/Filters", dir + "/filters");
    fs::rename(dir + "/filters/xparams.kvq", dir + "/filters/XPARAMS.KVQ");
    TParams p = params();
    // Streams the first recorded message on failure, or nothing if none was recorded.
    ASSERT_TRUE(LoadParameterFilesAndReport(p)) << (rec.texts().empty() ? "" : rec.texts()[0]);
    EXPECT_EQ(p.Names[15], "Limiter");
    ASSERT_TRUE(p.SaveParameterFiles(false));
    // The save rewrote user2b2.kvq where it was found; no second file with the asked-for casing
    // was made.
    EXPECT_FALSE(fileExists(user)); // the existing file was rewritten, no second one made
    EXPECT_TRUE(fileExists(dir + "/filters/xparams.dat"));
    // The returned path uses the casing found on disk; a path with no match comes back as given.
    EXPECT_EQ(resolvePathNoCase(dir + "/FILTERS/xparams.kvq"), dir + "/filters/XPARAMS.KVQ");
    EXPECT_EQ(resolvePathNoCase(dir + "/nothing/here"), dir + "/nothing/here");
    // Folders that cannot be listed give no match, never an exception out of the caller's slot.
    fs::create_directories(dir + "/locked/inner");
    // With no permissions the folder cannot be listed, so nothing below it can be matched by case.
    fs::permissions(dir + "/locked", fs::perms::none);
    // "LOCKED" is matched by listing dir, then x.kvq is kept as given because locked cannot be
    // listed.
    EXPECT_NO_THROW(EXPECT_EQ(resolvePathNoCase(dir + "/LOCKED/x.kvq"), dir + "/locked/x.kvq"));
    // (Only root can still list the locked folder.)
    const std::string inner = geteuid() == 0 ? "/locked/inner/x" : "/locked/INNER/x";
    // Root can still list the locked folder and finds "inner"; other users get INNER back as
    // given.
    EXPECT_NO_THROW(EXPECT_EQ(resolvePathNoCase(dir + "/locked/INNER/x"), dir + inner));
    // Gives the permissions back so TearDown's remove_all can delete the folder.
    fs::permissions(dir + "/locked", fs::perms::owner_all);
    EXPECT_NO_THROW(
        EXPECT_EQ(resolvePathNoCase(dir + "/filters/XPARAMS.KVQ/x"), dir + "/filters/XPARAMS.KVQ/x"));
}

TEST(DeriveParam65, FromTheValueParameter63StandsFor) {
    // Parameter 65 follows 63 × 75 div 100 + 45, where 63 holds a number; for the marker 254 it follows
    // 63's green value of the same mode group; for 255 (no value) 65 keeps what it holds.
    struct Case {
        // Worked values: 100 × 75 div 100 + 45 = 120; 253 gives 189 + 45 = 234; 0 and 1 give 45; a
        // green value of 60 gives 90 and 80 gives 105; when green is itself 254 or 255, 65 keeps
        // 77.
        int colour, v63, green63, before65, after65;
    } cases[] = {
        {2, 0, 60, 77, 45},    {2, 1, 60, 77, 45},    {2, 100, 60, 77, 120}, {2, 253, 60, 77, 234},
        {2, 254, 60, 77, 90},  {3, 254, 80, 77, 105}, {2, 255, 60, 77, 77},  {2, 254, 255, 77, 77},
        {2, 254, 254, 77, 77}, {1, 60, 60, 77, 90},   {1, 254, 254, 77, 77}, {1, 255, 255, 77, 77},
    };
    for (const Case& c : cases) {
        TParams p("/nowhere", "x.kvq");
        // Any slot read by mistake would show as 200 and spoil the expected result.
        for (auto& v : p.SetValues[63])
            v = 200; // colours and mode groups not under test
        p.SetValues[63][SetIndex(1, 1)] = static_cast<uint8_t>(c.green63);
        // For colour 1 this writes the same slot as the green value, so those cases keep v63 and
        // green63 equal.
        p.SetValues[63][SetIndex(c.colour, 1)] = static_cast<uint8_t>(c.v63);
        // Every value of 65 starts equal, so a change to any slot other than the asked one shows
        // up.
        p.SetValues[65].fill(static_cast<uint8_t>(c.before65));
        p.DeriveParam65(c.colour);
        const std::string what = "colour " + std::to_string(c.colour) + ", 63 = " + std::to_string(c.v63) +
                                 ", green 63 = " + std::to_string(c.green63);
        EXPECT_EQ(p.SetValues[65][SetIndex(c.colour, 1)], c.after65) << what;
        for (int k = 0; k < 6; ++k) // only the SSB value of the asked colour changes
            if (k != SetIndex(c.colour, 1)) {
                EXPECT_EQ(p.SetValues[65][k], c.before65) << what << ", value " << k;
            }
    }
}

TEST(DeriveParam65, TheDemoSetKeepsItsDerivedParameterAcrossALoad) {
    // The demo files hold for 65 what 63 gives, so deriving before a load leaves every value as the
    // user's file has it, yellow's "use the green value" standing for the same number.
    TParams p(TARNIX_DEMO_DIR, "User2B2.KVQ");
    // Loads the demo folder's own files, not the fixture's temporary copies.
    ASSERT_TRUE(LoadParameterFilesAndReport(p));
    const auto before = p.SetValues[65];
    for (int colour = 1; colour <= 3; ++colour)
        p.DeriveParam65(colour);
    EXPECT_EQ(p.SetValues[65][SetIndex(1, 1)], before[SetIndex(1, 1)]);
    EXPECT_EQ(p.SetValues[65][SetIndex(3, 1)], before[SetIndex(3, 1)]);
    // The demo's colour 2 value for 65 is the marker meaning "use the green value", and deriving
    // replaces it with green's number.
    EXPECT_EQ(before[SetIndex(2, 1)], UseGreenValue);
    EXPECT_EQ(p.SetValues[65][SetIndex(2, 1)], before[SetIndex(1, 1)]);
    // The derived parameter names the one it comes from.
    EXPECT_NE(p.Names[65].find(p.Names[63]), std::string::npos) << p.Names[65] << " / " << p.Names[63];
}

TEST(ParamImage, TenBlocksOfNinetyAndATail) {
    TParams p("/nowhere", "x.kvq");
    for (int n = 1; n <= ParamCount; ++n) {
        for (int k = 0; k < 6; ++k)
            p.SetValues[n][k] = static_cast<uint8_t>(n + 100 * (k % 2) + k / 2);
        p.MaxValue[n] = static_cast<uint8_t>(200 + n % 50);
        p.MinValue[n] = static_cast<uint8_t>(n % 7);
        p.UserNo[n] = static_cast<uint8_t>(n + 1);
        // n × 2 peaks at 198 for n = 99, the value checked in block 10.
        p.Multiplier[n] = static_cast<uint8_t>(n * 2);
    }
    auto img = BuildParamImage(p);
    ASSERT_EQ(img.size(), ParamImageSize);
    for (int b = 0; b < 10; ++b) {
        // Each block starts with 13 '#' and a CR, then 90 bytes for parameters 10 to 99, 104 bytes
        // in all; parameters 1 to 9 have no place.
        EXPECT_EQ(std::string(img.begin() + b * 104, img.begin() + b * 104 + 14), "#############\r") << b;
    }
    // Block b's byte for parameter n sits at (b - 1) × 104 + 14 + (n - 10).
    auto at = [&](int block, int n) { return img[(block - 1) * 104 + 14 + (n - 10)]; };
    // Blocks 1 to 3 hold mode group 1 by colour, 4 the maximum, 5 the minimum, 6 to 8 mode group 2
    // by colour, 9 the user number's last digit, 10 the multiplier.
    EXPECT_EQ(at(1, 10), p.SetValues[10][SetIndex(1, 1)]);
    EXPECT_EQ(at(2, 10), p.SetValues[10][SetIndex(2, 1)]);
    EXPECT_EQ(at(3, 99), p.SetValues[99][SetIndex(3, 1)]);
    EXPECT_EQ(at(4, 50), p.MaxValue[50]);
    EXPECT_EQ(at(5, 50), p.MinValue[50]);
    EXPECT_EQ(at(6, 11), p.SetValues[11][SetIndex(1, 2)]);
    EXPECT_EQ(at(7, 11), p.SetValues[11][SetIndex(2, 2)]);
    EXPECT_EQ(at(8, 98), p.SetValues[98][SetIndex(3, 2)]);
    // Parameter 24 has user number 25, stored as 5.
    EXPECT_EQ(at(9, 24), 5); // user number 25 mod 10
    EXPECT_EQ(at(10, 99), 198);
    // After the ten blocks comes a tail of eight '#'.
    EXPECT_EQ(std::string(img.end() - 8, img.end()), "########");
}

TEST_F(ParamsTest, AD603Table) {
    std::string good;
    for (int i = 0; i < 42; ++i) {
        char b[16];
        // Each line is "00", two hex digits, "00" and CRLF, 8 bytes; entries run 20, 25, and so on
        // up to 225.
        std::snprintf(b, sizeof b, "00%02X00\r\n", 20 + 5 * i);
        good += b;
    }
    struct Case {
        const char* what;
        std::string text; // empty: no file
        int newEntries;   // entries taken from the file; the rest keep 0xEE
        bool ok;
    };
    // Rewrites one line of the good table and keeps the rest, every line again ending in CRLF.
    auto replaceLine = [&](int i, const std::string& l) {
        auto lines = splitLines(good);
        lines[i] = l;
        std::string t;
        for (auto& x : lines)
            t += x + "\r\n";
        return t;
    };
    const Case cases[] = {
        {"good", good, 42, true},
        {"lower case digits", replaceLine(3, "0023ab"), 42, true},
        {"missing", "", 0, false},
        {"41 lines", good.substr(0, 41 * 8), 41, false},
        {"short line", replaceLine(9, "00A"), 9, false},
        {"not hexadecimal", replaceLine(4, "00G100"), 4, false},
    };
    for (const auto& c : cases) {
        std::string path = dir + "/Filters/AD603.dat";
        fs::remove(path);
        if (!c.text.empty())
            write(path, c.text);
        TParams p = params();
        // 0xEE marks entries the load did not touch, so the cases can count how many it took
        // before failing.
        p.AD603Table.fill(0xEE);
        rec.clear();
        EXPECT_EQ(LoadAD603TableAndReport(p), c.ok) << c.what;
        for (int i = 0; i < 42; ++i) {
            int expected = i < c.newEntries ? 20 + 5 * i : 0xEE;
            // "0023ab" gives 0x23, which shows the entry is the middle byte and lower-case hex is
            // accepted.
            if (i == 3 && std::string(c.what) == "lower case digits")
                expected = 0x23;
            EXPECT_EQ(p.AD603Table[i], expected) << c.what << " entry " << i;
        }
        EXPECT_EQ(rec.shown().size(), c.ok ? 0u : 1u) << c.what;
        if (!c.ok) {
            // Each failure is reported with logged error number 12.
            EXPECT_NE(rec.shown()[0].text.find("logged error no 12 "), std::string::npos);
        }
    }
}

TEST_F(ParamsTest, AChosenFileIsCheckedWithTheParserAndTheFailingLineNamed) {
    struct Case {
        const char* what;
        std::string text;
        size_t line; // 0: the file is one
        const char* reason;
    } cases[] = {
        {"a parameter file", paramFile({"RX gain, 12, 12, 100, 120, 80, 90, 110, 70, 0, 200, .5, 1"}), 0, ""},
        {"empty lines and parameter 99 ending it",
         paramFile({"", "Last, 99, 99, 1, 1, 1, 1, 1, 1, 0, 9, 1, 1"}, false), 0, ""},
        {"the settings file of the folder", "[Directory]\r\npath=/radio\r\n[DSP file]\r\nfile=V.kvq\r\n", 3,
         "has fewer than 13 comma-separated fields"},
        {"a line short of fields",
         paramFile({"RX gain, 12, 12, 100, 120, 80, 90, 110, 70, 0, 200, .5, 1", "Broken, 13, 13, 1, 1"}), 4,
         "line 4 has fewer than 13"},
        {"no END FILE", paramFile({"RX gain, 12, 12, 100, 120, 80, 90, 110, 70, 0, 200, .5, 1"}, false), 4,
         "ends without \"END FILE\""},
        {"a parameter number beyond 99", paramFile({"Wild, 1, 120, 1, 1, 1, 1, 1, 1, 0, 9, 1, 1"}), 3,
         "has parameter number 120"},
        {"a line over 200 characters", paramFile({std::string(201, 'x')}), 3, "longer than 200 characters"},
        {"larger than the parser takes", std::string(ParamFileLimit + 1, '\n'), 0,
         "is larger than 10004 bytes"},
    };
    // The chosen file lies outside the fixture's parameter files, so checking it cannot change
    // them.
    const std::string chosen = dir + "/Chosen.kvq";
    for (const Case& c : cases) {
        write(chosen, c.text);
        // Returns no problem for a file the parser accepts, else the failing line and a reason
        // naming the file.
        auto problem = CheckParameterFile(chosen);
        if (c.line == 0 && std::string(c.reason).empty()) {
            // The streamed reason is evaluated only when the expectation fails, which is exactly
            // when problem holds a value.
            EXPECT_FALSE(problem) << c.what << ": " << problem->reason;
            continue;
        }
        ASSERT_TRUE(problem) << c.what;
        EXPECT_EQ(problem->line, c.line) << c.what << ": " << problem->reason;
        EXPECT_NE(problem->reason.find(c.reason), std::string::npos) << c.what << ": " << problem->reason;
        EXPECT_NE(problem->reason.find(chosen), std::string::npos) << c.what << ": " << problem->reason;
    }
    auto missing = CheckParameterFile(dir + "/None.kvq");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->line, 0u);
    EXPECT_EQ(missing->reason, "Cannot find your parameter file:  " + dir + "/None.kvq");
    // Checking shows nothing and logs nothing; the demo's own file is a parameter file.
    EXPECT_TRUE(rec.shown().empty());
    EXPECT_FALSE(fileExists(dir + "/tarnix/tarnix_error.log"));
    // The demo's user file passes the same check.
    EXPECT_FALSE(CheckParameterFile(std::string(TARNIX_DEMO_DIR) + "/User2B2.KVQ"));
}
