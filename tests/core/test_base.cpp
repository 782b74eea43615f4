/*
 * Unit tests for the base helpers: byte order, the logged-error table, the pacers, whole-number
 * and hex parsing, atomic file writes with their leftover temporaries, the error log, the
 * shared-library check, and the meter and menu wording. The TempDir fixture gives each test its
 * own new folder under /tmp and removes it afterwards, and several fixtures reuse it by alias. The
 * logging tests point XDG_DATA_HOME at that folder and swap in RecordingMessages, so shown
 * messages are caught and the log lands inside the folder; each test restores the global state
 * when it ends.
 */
#include "base/ByteOrder.h"
#include "base/Files.h"
#include "base/LibraryFile.h"
#include "base/LogError.h"
#include "base/Messages.h"
#include "base/MeterWords.h"
#include "base/Pacer.h"
#include "base/Text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <set>
#include <unistd.h>

using namespace tarnix;

// Little-endian writes the low byte first (0x1234 becomes 34 12), big-endian the high byte first;
// for 32 bits 0xA1B2C3D4 is stored as D4 … A1.
TEST(ByteOrder, RoundTrips) {
    uint8_t b[4];
    putLe16(b, 0x1234);
    EXPECT_EQ(b[0], 0x34);
    EXPECT_EQ(le16(b), 0x1234);
    putBe16(b, 0x1234);
    EXPECT_EQ(b[0], 0x12);
    EXPECT_EQ(be16(b), 0x1234);
    putLe32(b, 0xA1B2C3D4u);
    EXPECT_EQ(b[0], 0xD4);
    EXPECT_EQ(b[3], 0xA1);
    EXPECT_EQ(le32(b), 0xA1B2C3D4u);
}

// The 24-bit write touches only b[1] to b[3]: the 0xEE guards on both sides must survive, and the
// top byte 0xFF of the value is lost, so reading back gives 0xA1B2C3.
TEST(ByteOrder, Be24KeepsTheNeighboursAndDropsTheTopByte) {
    uint8_t b[5] = {0xEE, 0, 0, 0, 0xEE};
    putBe24(b + 1, 0xFFA1B2C3u);
    EXPECT_EQ(b[0], 0xEE);
    EXPECT_EQ(b[1], 0xA1);
    EXPECT_EQ(b[3], 0xC3);
    EXPECT_EQ(b[4], 0xEE);
    EXPECT_EQ(be24(b + 1), 0xA1B2C3u);
}

// Each number in kLoggedErrors must be unique and have a non-empty meaning that the lookup
// returns; 1000 is expected to have no entry, so its meaning is empty.
TEST(LoggedErrors, EveryNumberHasOneEntryWithAMeaning) {
    std::set<int> numbers;
    for (const LoggedErrorInfo& e : kLoggedErrors) {
        EXPECT_TRUE(numbers.insert(e.number).second) << e.number;
        EXPECT_FALSE(e.meaning.empty()) << e.number;
        EXPECT_EQ(loggedErrorMeaning(e.number), e.meaning);
    }
    EXPECT_TRUE(loggedErrorMeaning(1000).empty());
}

// The virtual clock advances by each pause without waiting: 50 then 20 gives 70 ms, and onPause
// sees the same list the pacer keeps.
TEST(Pacer, VirtualClockRecordsEveryPause) {
    VirtualPacer v;
    std::vector<int> seen;
    v.onPause = [&](int ms) { seen.push_back(ms); };
    setPacer(&v);
    pacer().pause(50);
    pacer().pause(20);
    setPacer(nullptr);
    EXPECT_EQ(v.pauses(), (std::vector<int>{50, 20}));
    EXPECT_EQ(seen, v.pauses());
    EXPECT_DOUBLE_EQ(v.nowMs(), 70.0);
}

TEST(Pacer, SteadyPauseLastsAtLeastItsLength) {
    SteadyPacer p;
    double t0 = p.nowMs();
    p.pause(15);
    EXPECT_GE(p.nowMs() - t0, 15.0);
}

// Spaces around the number and a leading sign are accepted; trailing text, decimals, empty input
// and a value beyond long long give nothing, and parseInt32 also rejects 3000000000, which is out
// of int range.
TEST(Text, ParseIntAcceptsOnlyWholeNumbers) {
    struct Case {
        const char* in;
        std::optional<long long> out;
    } cases[] = {{"12", 12},
                 {" -7 ", -7},
                 {"+3", 3},
                 {"", std::nullopt},
                 {"12abc", std::nullopt},
                 {"abc", std::nullopt},
                 {"1.5", std::nullopt},
                 {"99999999999999999999", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(parseInt(c.in), c.out) << c.in;
    EXPECT_EQ(parseInt32("3000000000"), std::nullopt);
}

// Output is upper case and space separated; input may be lower case without spaces, but an odd
// digit count or non-hex characters are refused.
TEST(Text, HexBytesBothWays) {
    const uint8_t b[] = {0x24, 0x00, 0xFF};
    EXPECT_EQ(hexBytes(b, 3), "24 00 FF");
    EXPECT_EQ(parseHexBytes("2400ff"), std::string("\x24\x00\xff", 3));
    EXPECT_EQ(parseHexBytes("24 0"), std::nullopt);
    EXPECT_EQ(parseHexBytes("zz"), std::nullopt);
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tarnix-test-XXXXXX";
        // mkdtemp replaces the XXXXXX with a unique name and creates the folder.
        dir = mkdtemp(tmpl);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

using AtomicWrite = TempDir;

TEST_F(AtomicWrite, ReplacesWholeFileAndLeavesNoTemporary) {
    std::string path = dir + "/a.ini";
    ASSERT_TRUE(writeFileAtomic(path, "first"));
    ASSERT_TRUE(writeFileAtomic(path, "second"));
    EXPECT_EQ(readFile(path), "second");
    // A single entry in the folder shows that the second write left no temporary behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST_F(AtomicWrite, FailureLeavesTargetUntouched) {
    std::string path = dir + "/sub/a.ini"; // folder does not exist
    std::string err;
    // The missing sub folder makes the write fail with an error text and no target file.
    EXPECT_FALSE(writeFileAtomic(path, "x", &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(fileExists(path));
}

// What a killed write leaves beside a.ini, and whether the next write of a.ini clears it away.
TEST_F(AtomicWrite, NextWriteRemovesOnlyItsOwnOldTemporaries) {
    namespace fs = std::filesystem;
    const std::string path = dir + "/a.ini";
    struct Entry {
        const char* name;
        bool old;
        bool directory;
        bool removed;
    } entries[] = {
        {".a.ini.Xy3z9Q", true, false, true},   // left by a killed write an hour and more ago
        {".a.ini.k0k0k0", false, false, false}, // may be another process's write still running
        {".a.ini.Xy3z9", true, false, false},   // not mkstemp's six characters
        {".a.ini.Xy3z9Q7", true, false, false}, {".a.ini.Xy-z9Q", true, false, false},
        {"a.ini.Xy3z9Q", true, false, false},  // no leading dot
        {".b.ini.Xy3z9Q", true, false, false}, // another file's
        {".a.ini.AbCdEf", true, true, false},  // a folder
    };
    // Two hours back puts the "old" entries past the hour after which a leftover counts as stale.
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const Entry& e : entries) {
        const std::string p = dir + "/" + e.name;
        if (e.directory)
            fs::create_directory(p);
        else
            ASSERT_TRUE(writeFileAtomic(p, "half a file"));
        if (e.old)
            fs::last_write_time(p, longAgo);
    }
    // The link has a temporary's name and points at an old file, but as a link it must stay.
    fs::create_symlink(dir + "/.b.ini.Xy3z9Q", dir + "/.a.ini.Lnk001"); // a link, however old its target
    ASSERT_TRUE(writeFileAtomic(path, "whole"));
    for (const Entry& e : entries)
        EXPECT_EQ(fs::exists(dir + "/" + e.name), !e.removed) << e.name;
    EXPECT_TRUE(fs::is_symlink(dir + "/.a.ini.Lnk001"));
    EXPECT_EQ(readFile(path), "whole");
    // After the write, the only candidate left that fits the name pattern is the young
    // .a.ini.k0k0k0; age 0 removes it, so the count is 1.
    EXPECT_EQ(removeStaleTemporaries(path, 0), 1) << "a young temporary goes only when asked for age 0";
}

using LogErrorTest = TempDir;

TEST_F(LogErrorTest, WarnsAndAppendsTheSameText) {
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    RecordingMessages rec;
    setMessages(&rec);
    LogError(7, "line", "3x", 1, 2, 3, 4);
    setMessages(nullptr);
    // The field layout (padding after each part) is fixed, and the log line must hold the same
    // text after three spaces.
    const std::string text = "Tarnix logged error no 7     u=line    V=3x    a=1  b=2  c=3  d=4  ";
    ASSERT_EQ(rec.shown().size(), 1u);
    EXPECT_EQ(rec.shown()[0].text, text);
    EXPECT_EQ(rec.shown()[0].icon, MsgIcon::Warning);
    auto log = readFile(dir + "/tarnix/tarnix_error.log");
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("   " + text + "\n"), std::string::npos);
    unsetenv("XDG_DATA_HOME");
}

TEST_F(LogErrorTest, DiagnosticsAreReportedInOrderAndOnlyLoggedOnesReachTheLog) {
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    RecordingMessages rec;
    setMessages(&rec);
    // Messages are shown in order, the empty warning shows nothing, and only the logged diagnostic
    // writes a line, so the log has exactly one line.
    reportDiagnostics({Diagnostic::warning("first"), Diagnostic::logged(9, "u", "V", 1, 2, 3, 4),
                       Diagnostic::warning("last"), Diagnostic::warning("")});
    setMessages(nullptr);
    EXPECT_EQ(rec.texts(),
              (std::vector<std::string>{"first", logErrorText(9, "u", "V", 1, 2, 3, 4), "last"}));
    auto log = readFile(dir + "/tarnix/tarnix_error.log");
    ASSERT_TRUE(log);
    EXPECT_EQ(splitLines(*log).size(), 1u);
    unsetenv("XDG_DATA_HOME");
}

using LibraryFileTest = TempDir;

// A library copied in part (an interrupted copy or download) is refused before the loader maps it;
// the whole library and a copy of it pass.
TEST_F(LibraryFileTest, APartCopyIsRefusedAndAWholeOnePasses) {
    Dl_info info{};
    // dladdr on fopen gives the path of the loaded C library, which serves as a real shared
    // library larger than 4096 bytes.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::fopen), &info), 0);
    const auto whole = readFile(info.dli_fname);
    ASSERT_TRUE(whole && whole->size() > 4096) << info.dli_fname;
    EXPECT_EQ(libraryFileProblem(info.dli_fname), "");

    const struct {
        double part; // of the whole file
        const char* says;
    } cases[] = {
        {1.0, ""},           {0.0, "cut short"},    {0.0001, "cut short"}, // a few bytes: not even the header
        {0.01, "cut short"},                        // the header, but the segments end beyond the file
        {0.5, "cut short"},  {0.9999, "cut short"}, // only the section table missing
    };
    for (const auto& c : cases) {
        const std::string copy = dir + "/lib.so";
        // Each case rewrites lib.so with the first floor(part × size) bytes: for a 2,000,000 byte
        // library, 0.0001 keeps 200 bytes.
        const auto length = static_cast<size_t>(std::floor(c.part * double(whole->size())));
        ASSERT_TRUE(writeFileAtomic(copy, whole->substr(0, length)));
        const std::string problem = libraryFileProblem(copy);
        // An empty expectation means no problem is reported; otherwise the reported text must
        // contain the given phrase.
        if (*c.says == 0)
            EXPECT_EQ(problem, "") << c.part;
        else
            EXPECT_NE(problem.find(c.says), std::string::npos) << c.part << ": " << problem;
    }
    ASSERT_TRUE(
        writeFileAtomic(dir + "/text.so", "not a library at all, but long enough to hold a header....."));
    EXPECT_EQ(libraryFileProblem(dir + "/text.so"), "it is not a shared library");
    EXPECT_EQ(libraryFileProblem(dir + "/absent.so"), "the file cannot be read");
}

TEST(MeterWords, ReadingsAsWords) {
    // S-meter: 0 to 5 dB is S0, 6 is S1, 54 is S9, and every 10 dB above that is added as "plus";
    // negative values show S0. Power is in tenths of a watt (125 → 12.5 W).
    const std::pair<int, const char*> smeter[] = {{0, "S0"},  {5, "S0"},
                                                  {6, "S1"},  {53, "S8"},
                                                  {54, "S9"}, {64, "S9 plus 10 dB"},
                                                  {-3, "S0"}, {114, "S9 plus 60 dB"}};
    for (auto [db, words] : smeter)
        EXPECT_EQ(SmeterWords(db), words) << db;
    const std::pair<int, const char*> power[] = {
        {0, "0.0 W"}, {125, "12.5 W"}, {1400, "140.0 W"}, {7, "0.7 W"}};
    for (auto [tenths, words] : power)
        EXPECT_EQ(PowerWords(tenths), words) << tenths;
    // SWR is in hundredths and rounds to one decimal (134 → 1.3, 135 → 1.4); 0 shows as 1.0.
    const std::pair<int, const char*> swr[] = {{100, "SWR 1.0"}, {130, "SWR 1.3"}, {134, "SWR 1.3"},
                                               {135, "SWR 1.4"}, {400, "SWR 4.0"}, {0, "SWR 1.0"}};
    for (auto [s, words] : swr)
        EXPECT_EQ(SwrWords(s), words) << s;
}

TEST(MeterWords, AccessKeysDistinctInAMenu) {
    struct Case {
        const char* what;
        std::vector<std::string> in, out;
    };
    const Case cases[] = {
        {"given keys kept, the others on free word starts",
         {"&COM port", "&USB connection", "Real Time Clock", "Lumo I2C address", "Lumo Xmega User Sig Row"},
         {"&COM port", "&USB connection", "&Real Time Clock", "&Lumo I2C address",
          "Lumo &Xmega User Sig Row"}},
        {"a key given twice: the later one looks for another",
         {"&Params only", "&Port diagnostic"},
         {"&Params only", "Port &diagnostic"}},
        {"digits, and any letter when every word start is taken",
         {"1 - Introduction", "X1 - DDS", "X2 - DSP", "XX"},
         {"&1 - Introduction", "&X1 - DDS", "X2 - &DSP", "XX"}},
        {"an ampersand as text stays text", {"Tile && cascade", "Tab"}, {"&Tile && cascade", "T&ab"}},
        {"the three calibration items",
         {"Forward power calibration", "Reflected power calibration", "Power calibration summary"},
         {"&Forward power calibration", "&Reflected power calibration", "&Power calibration summary"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = WithAccessKeys(c.in);
        EXPECT_EQ(got, c.out);
        // Across each menu no two items may share an access key; items given no key are skipped.
        std::set<char> keys;
        for (const std::string& s : got)
            if (AccessKeyOf(s)) {
                EXPECT_TRUE(keys.insert(AccessKeyOf(s)).second) << s;
            }
    }
}
