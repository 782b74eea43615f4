// The display board's address and signature row (the byte's texts, the payloads, what the controller
// keeps) and the controller's variable lists (the reply parser, the cells, the failure counters and
// their warnings).
#include "LinkTestSupport.h"

#include "base/Files.h"
#include "base/Text.h"
#include "diagnostics/DebugLists.h"
#include "diagnostics/LumoDisplay.h"
#include "link/LinkTrace.h"
#include "sim/SimFault.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

using namespace tarnix;

// ByteOf truncates the value and keeps its low 8 bits (300 becomes 44, 0x2C); the character text
// is quoted only for 0x20 to 0x7F, and is empty for control bytes and bytes above 0x7F.
TEST(LumoDisplay, ByteTexts) {
    struct Case {
        double value;
        const char *hex, *chr, *bin;
    };
    const Case cases[] = {
        {65, "41", "'A'", "01000001"},   {10, "0A", "", "00001010"},     {127, "7F", "'\x7F'", "01111111"},
        {107, "6B", "'k'", "01101011"},  {111, "6F", "'o'", "01101111"}, {0x20, "20", "' '", "00100000"},
        {0x1F, "1F", "", "00011111"},    {0x80, "80", "", "10000000"},   {255, "FF", "", "11111111"},
        {65.9, "41", "'A'", "01000001"}, // a spin edit's value is truncated
        {300, "2C", "','", "00101100"},  // low 8 bits
    };
    for (const Case& c : cases) {
        const uint8_t v = ByteOf(c.value);
        EXPECT_EQ(HexByteText(v), c.hex) << c.value;
        EXPECT_EQ(SigRowCharText(v), c.chr) << c.value;
        EXPECT_EQ(SigRowBinText(v), c.bin) << c.value;
    }
}

TEST(LumoDisplay, SignatureBytePayloadAndTexts) {
    // The payload is the row index, a zero byte, then the value.
    EXPECT_EQ(SignatureBytePayload(15, 0xA5), (std::vector<uint8_t>{0x0F, 0x00, 0xA5}));
    EXPECT_EQ(SignatureBytePayload(1, 0), (std::vector<uint8_t>{0x01, 0x00, 0x00}));
    EXPECT_EQ(SigRowByteSentText(15), "User Sig Row byte 15 sent Kelvox > Lumo");
    EXPECT_EQ(LumoAddressSentText(), "Lumo I2C address send to Kelvox / Lumo\r\n Please reboot Kelvox");
}

namespace {

// The trace lines lose their leading "seconds.milliseconds " stamp, and only purge, write, read
// and pause operations are kept; a file that cannot be read yields no operations.
std::vector<std::string> wireOps(const std::string& path) {
    std::vector<std::string> ops;
    static const std::regex stamp(R"(^\d+\.\d{3} )");
    for (const std::string& l : splitLines(readFile(path).value_or(""))) {
        std::string op = std::regex_replace(l, stamp, "");
        if (op == "purge rx" || op.rfind("write ", 0) == 0 || op.rfind("read", 0) == 0 ||
            op.rfind("pause", 0) == 0)
            ops.push_back(op);
    }
    return ops;
}

} // namespace

namespace tarnix::test {

using LumoLink = LinkTest;

// The four transactions on the wire, and what the controller and the board keep.
TEST_F(LumoLink, AddressAndRowOnTheWire) {
    const std::string path = ::testing::TempDir() + "tarnix_lumo_trace.txt";
    // The controller reference is taken before the driver is moved into the tracing wrapper, so
    // its EEPROM can still be checked afterwards.
    auto inner = std::make_unique<SimFtdiDriver>(1);
    SimController& controller = inner->controller(0);
    TracingFtdiDriver traced(std::move(inner), path);
    ASSERT_TRUE(traced.ok());
    usb.setDriver(&traced);
    usb.setChooser([](const std::vector<TUsbDeviceEntry>&) { return 1; });
    ASSERT_TRUE(usb.CheckLink());

    uint8_t address = 0;
    ASSERT_TRUE(ReadLumoAddress(usb, address));
    // The simulated board starts at address 0x6F; after 107 (0x6B) is sent, both the address read
    // and byte 0 of the row show 107, while unwritten row bytes read 0xFF.
    EXPECT_EQ(address, 0x6F);
    ASSERT_TRUE(SendLumoAddress(usb, 107));
    ASSERT_TRUE(SendSignatureByte(usb, 15, 0x41));
    std::array<uint8_t, SigRowBytes> row{};
    ASSERT_TRUE(ReadSignatureRow(usb, row));
    EXPECT_EQ(row[0], 107); // the controller handed the address on to the board
    EXPECT_EQ(row[15], 0x41);
    EXPECT_EQ(row[1], 0xFF);
    ASSERT_TRUE(ReadLumoAddress(usb, address));
    EXPECT_EQ(address, 107);
    // Byte 0 is never written from the row, whatever is asked.
    EXPECT_FALSE(SendSignatureByte(usb, 0, 1));
    EXPECT_FALSE(SendSignatureByte(usb, 16, 1));
    EXPECT_EQ(controller.eeprom("sigrow")[0], 107);
    EXPECT_EQ(SigRowStorePauseMs(), 1000);
    usb.CloseLink();
    // The link is closed and the driver pointer cleared before the traced driver, a local of this
    // test, goes out of scope.
    usb.setDriver(nullptr);

    std::vector<std::string> ops = wireOps(path);
    std::remove(path.c_str());
    // Each transaction opens with a receive purge and a nine-byte command write; the address read
    // then pauses 200 ms and reads one byte, the address send writes one byte, the row byte writes
    // index, 0 and value, and the row store pauses 100 ms.
    const std::vector<std::string> expected{
        "purge rx", "write 9 24 24 24 43 46 47 5F 50 00", "pause 200",        "read 1 -> 1 6F", // $$$CFG_P
        "purge rx", "write 9 24 24 24 43 46 47 5F 51 00", "write 1 6B",                         // $$$CFG_Q
        "purge rx", "write 9 24 24 24 43 46 47 5F 4E 00", "write 3 0F 00 41",                   // $$$CFG_N
        "purge rx", "write 9 24 24 24 43 46 47 5F 4D 00", "pause 100",                          // $$$CFG_M
    };
    // The search finds the first $$$CFG_P command write and steps back to its purge, skipping
    // whatever the link wrote while opening, and there must be at least 13 operations from there
    // on.
    auto start = std::find(ops.begin(), ops.end(), expected[1]);
    ASSERT_NE(start, ops.end());
    --start;
    ASSERT_GE(static_cast<size_t>(ops.end() - start), expected.size());
    EXPECT_EQ(std::vector<std::string>(start, start + static_cast<long>(expected.size())), expected);
}

// A command that fails or a reply that does not come (or comes short) fails the transaction and
// leaves what the caller held.
TEST_F(LumoLink, FailuresLeaveTheValues) {
    // Each fault hits either the address read or the row read; every case reconnects first, and
    // the caller's 42 and row of 7s must survive whichever call failed.
    for (const char* fault : {"CFG_P:noreply", "CFG_P:vanish=0", "CFG_M:short=1", "CFG_M:noreply"}) {
        SimFtdiDriver& s = connected();
        s.addFault(*parseSimFault(fault));
        uint8_t address = 42;
        std::array<uint8_t, SigRowBytes> row{};
        row.fill(7);
        if (std::string(fault).find("CFG_P") != std::string::npos)
            EXPECT_FALSE(ReadLumoAddress(usb, address)) << fault;
        else
            EXPECT_FALSE(ReadSignatureRow(usb, row)) << fault;
        EXPECT_EQ(address, 42) << fault;
        EXPECT_EQ(row[3], 7) << fault;
        usb.CloseLink();
    }
    // Write faults are only checked to make the send report failure.
    for (const char* fault : {"CFG_Q:vanish=0", "CFG_Q:vanish=9", "CFG_N:vanish=9"}) {
        SimFtdiDriver& s = connected();
        s.addFault(*parseSimFault(fault));
        if (std::string(fault).find("CFG_Q") != std::string::npos)
            EXPECT_FALSE(SendLumoAddress(usb, 5)) << fault;
        else
            EXPECT_FALSE(SendSignatureByte(usb, 3, 5)) << fault;
        usb.CloseLink();
    }
}

} // namespace tarnix::test

// --- variable lists ------------------------------------------------------------------------------

TEST(DebugLists, ParsesItemsAndTheEndLine) {
    // Items are comma-separated lines ended by CR LF, and an "END,n" line closes the list. In
    // every case here refill() is true exactly when at least one item was parsed or the END count
    // matched; a CR not followed by LF stops the parse with no items.
    struct Case {
        const char* name;
        std::string reply;
        size_t items;
        bool endFound, countMatches, ranOut, refill;
    };
    const Case cases[] = {
        {"one item", "A,5,B,D\r\nEND,1\r\n", 1, true, true, false, true},
        {"count too high", "A,5,B,D\r\nEND,2\r\n", 1, true, false, false, true},
        {"nothing but END 0", "END,0\r\n", 0, true, true, false, true},
        {"nothing but a wrong END", "END,3\r\n", 0, true, false, false, false},
        {"no END", "A,5,B,D\r\nB,6,B,D\r\n", 2, false, false, true, true},
        {"cut in a field", "A,5,B,D\r\nB,6,B", 1, false, false, true, true},
        {"CR without LF", "A,5,B,D\rxEND,1\r\n", 0, false, false, true, false},
        {"fewer fields", "A,5\r\nB\r\nEND,2\r\n", 2, true, true, false, true},
        {"END count not a number", "A,5,B,D\r\nEND,x\r\n", 1, true, false, false, true},
        {"the last byte is the CR", "A,5,B,D\r", 0, false, false, true, false},
    };
    for (const Case& c : cases) {
        DebugParse p = ParseDebugReply(c.reply);
        EXPECT_EQ(p.items.size(), c.items) << c.name;
        EXPECT_EQ(p.endFound, c.endFound) << c.name;
        EXPECT_EQ(p.countMatches, c.countMatches) << c.name;
        EXPECT_EQ(p.ranOut, c.ranOut) << c.name;
        EXPECT_EQ(p.refill(), c.refill) << c.name;
        EXPECT_FALSE(p.cut) << c.name;
    }
}

TEST(DebugLists, FieldsAndNumbering) {
    // Indexes count from 1 in reply order, and missing trailing fields are empty, as with "X,,W".
    DebugParse p = ParseDebugReply("Firmware,v1.20,S,S\r\nX,,W\r\nY,1,B,B,extra\r\nEND,4\r\n");
    // A fifth field is not part of its item: the text after the fourth comma starts the next one.
    ASSERT_EQ(p.items.size(), 4u);
    EXPECT_TRUE(p.countMatches);
    EXPECT_EQ(p.items[0].Index, 1);
    EXPECT_EQ(p.items[0].Name, "Firmware");
    EXPECT_EQ(p.items[0].Value, "v1.20");
    EXPECT_EQ(p.items[0].VarType, "S");
    EXPECT_EQ(p.items[0].ShowAs, "S");
    EXPECT_EQ(p.items[1].Value, "");
    EXPECT_EQ(p.items[1].VarType, "W");
    EXPECT_EQ(p.items[1].ShowAs, "");
    EXPECT_EQ(p.items[2].ShowAs, "B");
    EXPECT_EQ(p.items[3].Index, 4);
    EXPECT_EQ(p.items[3].Name, "extra");
}

TEST(DebugLists, LongFieldsAreCut) {
    const std::string longName(100, 'n');
    // A name longer than DebugFieldMaxChars is cut to that length and flagged as cut, and the item
    // still counts toward the END check.
    DebugParse p = ParseDebugReply(longName + ",1,B,D\r\nEND,1\r\n");
    ASSERT_EQ(p.items.size(), 1u);
    EXPECT_EQ(p.items[0].Name, std::string(DebugFieldMaxChars, 'n'));
    EXPECT_EQ(p.items[0].Value, "1");
    EXPECT_TRUE(p.cut);
    EXPECT_TRUE(p.countMatches);
}

// Show type D gives decimal; B gives hex plus binary in nibble groups, for byte and word types
// only; H gives hex padded to the type's width. A negative byte wraps (-1 shows FF), and a value
// that is not a number, or a show type of S or empty on a numeric type, gives a plain cell.
TEST(DebugLists, ValueCells) {
    struct Case {
        const char *value, *type, *show;
        bool plain;
        const char *label, *text, *label2, *text2;
        DebugTextColour colour;
    };
    using C = DebugTextColour;
    const Case cases[] = {
        {"5", "B", "D", false, "dec  ", "5", "", "", C::Black},
        {"90", "B", "B", false, "hex  ", "5A", "bin  ", "0101 1010", C::Navy},
        {"4660", "W", "B", false, "hex  ", "1234", "bin  ", "0001 0010 0011 0100", C::Navy},
        {"70000", "L", "B", false, "", "", "", "", C::Black}, // no binary form: no value text
        {"255", "B", "H", false, "hex  ", "FF", "", "", C::Navy},
        {"4660", "W", "H", false, "hex  ", "1234", "", "", C::Navy},
        {"305419896", "L", "H", false, "hex  ", "12345678", "", "", C::Navy},
        {"-1", "B", "H", false, "hex  ", "FF", "", "", C::Navy},
        {"-7", "L", "D", false, "dec  ", "-7", "", "", C::Black},
        {"v1.20", "S", "S", false, "str   ", "v1.20", "", "", C::Black},
        {"v1.20", "S", "D", false, "str   ", "v1.20", "", "", C::Black}, // text type wins
        {"12", "B", "S", true, "", "12", "", "", C::Black},
        {"12", "B", "", true, "", "12", "", "", C::Black},
        {"abc", "B", "D", true, "", "abc", "", "", C::Black},
        {"300", "B", "B", false, "hex  ", "2C", "bin  ", "0010 1100", C::Navy}, // low 8 bits
    };
    for (const Case& c : cases) {
        TVarDataObj item{1, "N", c.value, c.type, c.show};
        DebugCell cell = FormatDebugValue(item);
        const std::string what = std::string(c.value) + " " + c.type + " " + c.show;
        EXPECT_EQ(cell.plain, c.plain) << what;
        EXPECT_EQ(cell.label, c.label) << what;
        EXPECT_EQ(cell.text, c.text) << what;
        EXPECT_EQ(cell.label2, c.label2) << what;
        EXPECT_EQ(cell.text2, c.text2) << what;
        EXPECT_EQ(cell.colour, c.colour) << what;
    }
    // DebugValueText joins the two texts with one blank, and DebugRowIsText is true here for show
    // type "Str" and false for "D".
    EXPECT_EQ(DebugValueText({1, "N", "90", "B", "B"}), "5A 0101 1010");
    EXPECT_TRUE(DebugRowIsText({1, "N", "x", "S", "Str"}));
    EXPECT_FALSE(DebugRowIsText({1, "N", "x", "S", "D"}));
}

// A count mismatch (or a reply cut at the buffer or a field's length) counts; the sixth shows the
// warning and starts the count again. Matching replies do not reset it.
TEST(DebugLists, MismatchCounter) {
    // Five bad replies count to 5 even with good replies between them, and the sixth bad reply
    // both warns and sets the count back to 0.
    DebugListReader reader;
    const std::string bad = "A,5,B,D\r\nEND,2\r\n";
    const std::string good = "A,5,B,D\r\nEND,1\r\n";
    auto take = [&](const std::string& s) {
        return reader.TakeReply(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    for (int i = 1; i <= 5; ++i) {
        DebugExchange e = take(bad);
        EXPECT_TRUE(e.replied);
        EXPECT_EQ(e.parse.items.size(), 1u);
        EXPECT_EQ(e.warning, DebugWarning::None) << i;
        EXPECT_EQ(take(good).warning, DebugWarning::None);
    }
    EXPECT_EQ(reader.mismatchCount, 5);
    DebugExchange sixth = take(bad);
    EXPECT_EQ(sixth.warning, DebugWarning::CountMismatch);
    EXPECT_EQ(DebugWarningText(sixth.warning),
              "Debug data requested from Kelvox.\r\nCount of received items doesn't match checksum.");
    EXPECT_EQ(reader.mismatchCount, 0);

    // A reply beyond the buffer is parsed as far as the buffer holds, and counts.
    std::string huge;
    // Items are added until the reply is longer than the buffer, so the END line lies past what is
    // kept: the parse is cut, finds no END, and counts one mismatch.
    for (int i = 0; huge.size() <= DebugReplyBufferSize; ++i)
        huge += "Var" + std::to_string(i) + "," + std::to_string(i) + ",W,D\r\n";
    huge += "END,9999\r\n";
    DebugExchange e = take(huge);
    EXPECT_TRUE(e.cut);
    EXPECT_FALSE(e.parse.endFound);
    EXPECT_GT(e.parse.items.size(), 300u);
    EXPECT_EQ(reader.mismatchCount, 1);
    // The 80-character name is longer than a field holds, and that alone raises the count to 2
    // even though the END count matches.
    take(std::string(80, 'x') + ",1,B,D\r\nEND,1\r\n");
    EXPECT_EQ(reader.mismatchCount, 2);
}

namespace tarnix::test {

using DebugLink = LinkTest;

// The simulated controller's lists parse whole; their values move.
TEST_F(DebugLink, ListsFromTheController) {
    // The simulated Vars list has at least 8 items and Ports exactly 11, starting at PORTA; after
    // 5000 ms on the test clock at least one variable's value has changed.
    connected();
    DebugListReader reader;
    DebugExchange vars = reader.RequestDebugList(usb, DebugList::Vars);
    ASSERT_TRUE(vars.replied);
    EXPECT_TRUE(vars.parse.countMatches);
    EXPECT_GE(vars.parse.items.size(), 8u);
    EXPECT_EQ(vars.warning, DebugWarning::None);
    DebugExchange ports = reader.RequestDebugList(usb, DebugList::Ports);
    ASSERT_TRUE(ports.replied);
    EXPECT_TRUE(ports.parse.countMatches);
    ASSERT_EQ(ports.parse.items.size(), 11u);
    EXPECT_EQ(ports.parse.items[0].Name, "PORTA");
    clock.advance(5000);
    DebugExchange later = reader.RequestDebugList(usb, DebugList::Vars);
    ASSERT_TRUE(later.replied);
    ASSERT_EQ(later.parse.items.size(), vars.parse.items.size());
    int moved = 0;
    for (size_t i = 0; i < vars.parse.items.size(); ++i)
        moved += vars.parse.items[i].Value != later.parse.items[i].Value;
    EXPECT_GT(moved, 0);
}

// No reply within 4 s: the sixth in a row warns; a short reply likewise; a good exchange resets the
// count of its step.
TEST_F(DebugLink, EmptyQueueAndShortReplyCounters) {
    // With no reply, each request waits DebugReplyWaitMs on the test clock, give or take 50 ms;
    // later on, a good Ports reply resets queueEmptyCount even though the failures were on Vars.
    SimFtdiDriver& s = connected();
    DebugListReader reader;
    s.addFault(*parseSimFault("DBG_V:noreply"));
    for (int i = 1; i <= 5; ++i) {
        const double before = clock.nowMs();
        DebugExchange e = reader.RequestDebugList(usb, DebugList::Vars);
        EXPECT_FALSE(e.replied);
        EXPECT_EQ(e.warning, DebugWarning::None);
        EXPECT_GE(clock.nowMs() - before, DebugReplyWaitMs);
        EXPECT_LE(clock.nowMs() - before, DebugReplyWaitMs + 50);
    }
    DebugExchange sixth = reader.RequestDebugList(usb, DebugList::Vars);
    EXPECT_EQ(sixth.warning, DebugWarning::QueueEmpty);
    EXPECT_EQ(DebugWarningText(sixth.warning),
              "Debug data requested from Kelvox.\r\nInput queue remains empty after 4 seconds.");
    EXPECT_EQ(reader.queueEmptyCount, 0);

    for (int i = 0; i < 3; ++i)
        reader.RequestDebugList(usb, DebugList::Vars);
    EXPECT_EQ(reader.queueEmptyCount, 3);
    EXPECT_TRUE(reader.RequestDebugList(usb, DebugList::Ports).replied);
    EXPECT_EQ(reader.queueEmptyCount, 0);

    s.clearFaults();
    // The garbage fault makes the Ports reply shorter than 10 characters, so it counts as not
    // replied, and the sixth in a row gives TooShort.
    s.addFault(*parseSimFault("DBG_P:garbage=6"));
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(reader.RequestDebugList(usb, DebugList::Ports).warning, DebugWarning::None);
    DebugExchange shortSixth = reader.RequestDebugList(usb, DebugList::Ports);
    EXPECT_FALSE(shortSixth.replied);
    EXPECT_EQ(shortSixth.warning, DebugWarning::TooShort);
    EXPECT_EQ(DebugWarningText(shortSixth.warning),
              "Debug data requested from Kelvox.\r\nLess than 10 chars received.");
}

// A window closing while the reply is awaited ends the wait at once, without counting.
TEST_F(DebugLink, ClosingEndsTheWait) {
    SimFtdiDriver& s = connected();
    s.addFault(*parseSimFault("DBG_V:noreply"));
    DebugListReader reader;
    int asked = 0;
    const double before = clock.nowMs();
    // The stop callback turns true on its eleventh call, which ends the wait well under 100 ms on
    // the test clock, with no queue-empty count.
    DebugExchange e = reader.RequestDebugList(usb, DebugList::Vars, [&] { return ++asked > 10; });
    EXPECT_TRUE(e.stopped);
    EXPECT_EQ(reader.queueEmptyCount, 0);
    EXPECT_LT(clock.nowMs() - before, 100);
}

} // namespace tarnix::test
