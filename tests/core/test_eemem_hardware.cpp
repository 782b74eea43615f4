// The hardware configuration block: what the window shows of it, what a save writes back (and what it
// leaves as read), the command-line field texts, and the block through the simulated controller.
#include "LinkTestSupport.h"
#include "controller/Hardware.h"
#include "sim/SimFault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

using namespace tarnix;

namespace {

// Every byte different, so that a byte written where it should not be shows.
HardwareBlock patterned() {
    // Byte i holds 0x40 + i, so through byte 95 no two bytes are equal and none wraps.
    HardwareBlock b;
    std::iota(b.begin(), b.end(), uint8_t{0x40});
    return b;
}

} // namespace

// The multiplier counts only when byte 5 is the complement of byte 4 (8 gives 0xF7) and the value
// is within 4..20. Otherwise the box is unchecked, the spin shows 4, and showing rewrites the pair
// to 0 and 0xFF.
TEST(Hardware, MultiplierNeedsItsCheckByteAndARange) {
    struct Case {
        uint8_t b4, b5;
        bool checked;
        int spin;
        uint8_t shown4, shown5; // the window's copy after showing
        uint8_t saved4, saved5; // after collecting the controls unchanged
    } cases[] = {
        {8, 0xF7, true, 8, 8, 0xF7, 8, 0xF7},     {8, 0x00, false, 4, 0, 0xFF, 0, 0xFF},
        {3, 0xFC, false, 4, 0, 0xFF, 0, 0xFF},    {4, 0xFB, true, 4, 4, 0xFB, 4, 0xFB},
        {20, 0xEB, true, 20, 20, 0xEB, 20, 0xEB}, {21, 0xEA, false, 4, 0, 0xFF, 0, 0xFF},
        {0, 0xFF, false, 4, 0, 0xFF, 0, 0xFF},    {0xFF, 0xFF, false, 4, 0, 0xFF, 0, 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.b4) << " " << int(c.b5));
        // The other bytes keep the pattern, so a stray write by ShowHardwareBlock or
        // CollectHardwareBlock would be caught.
        HardwareBlock b = patterned();
        b[hw::Multiplier] = c.b4;
        b[hw::MultiplierCheck] = c.b5;
        HardwareSettings s = ShowHardwareBlock(b);
        EXPECT_EQ(s.useMultiplier, c.checked);
        EXPECT_EQ(s.multiplier, c.spin);
        EXPECT_EQ(b[hw::Multiplier], c.shown4);
        EXPECT_EQ(b[hw::MultiplierCheck], c.shown5);
        CollectHardwareBlock(s, b);
        EXPECT_EQ(b[hw::Multiplier], c.saved4);
        EXPECT_EQ(b[hw::MultiplierCheck], c.saved5);
    }
    // Switching it on writes the value and its complement.
    HardwareBlock b{};
    HardwareSettings s = ShowHardwareBlock(b);
    s.useMultiplier = true;
    s.multiplier = 12;
    CollectHardwareBlock(s, b);
    EXPECT_EQ(b[hw::Multiplier], 12);
    // Turning the multiplier on writes 12 and its complement, 0xFF − 12 = 0xF3.
    EXPECT_EQ(b[hw::MultiplierCheck], 0xF3);
}

TEST(Hardware, ChoicesTakeTheirBytesAndTheRtcOnlyItsLowNibble) {
    HardwareBlock b = patterned();
    b[hw::Display] = 4;
    b[hw::Keypad] = 1;
    b[hw::TouchPanel] = 5;
    b[hw::KeyMatrix] = 11;
    b[hw::Rtc] = 0x52;
    HardwareSettings s = ShowHardwareBlock(b);
    EXPECT_EQ(s.at(HardwareChoice::Display), 4);
    EXPECT_EQ(s.at(HardwareChoice::Keypad), 1);
    EXPECT_EQ(s.at(HardwareChoice::TouchPanel), 5);
    EXPECT_EQ(s.at(HardwareChoice::KeyMatrix), 11);
    // Only the low nibble of the RTC byte selects the chip, so 0x52 shows item 2.
    EXPECT_EQ(s.at(HardwareChoice::Rtc), 2);
    EXPECT_EQ(HardwareChoiceText(HardwareChoice::Rtc, b), "PCF8563 / RTC-8564");

    s.at(HardwareChoice::Rtc) = 3; // "DS3231 / DS3232"
    s.at(HardwareChoice::MenuEncoder) = 1;
    CollectHardwareBlock(s, b);
    // Choosing 3 replaces only the low nibble, so 0x52 becomes 0x53 and the high nibble 5 stays.
    EXPECT_EQ(b[hw::Rtc], 0x53);
    EXPECT_EQ(b[hw::MenuEncoder], 1);
    EXPECT_EQ(b[hw::Display], 4);

    // Bytes 81 to 95 go back as read.
    const HardwareBlock read = patterned();
    // Bytes past the fields the window edits are written back exactly as read.
    for (size_t i = 81; i < HardwareBlockSize; ++i)
        EXPECT_EQ(b[i], read[i]) << i;
}

// A stored value the program has no item for shows no selection and goes back unchanged.
TEST(Hardware, UnknownValuesGoBackAsRead) {
    HardwareBlock b{};
    b[hw::Display] = 9;
    b[hw::EepromBlock] = 4;
    b[hw::Rtc] = 0xA7;
    HardwareSettings s = ShowHardwareBlock(b);
    EXPECT_EQ(s.at(HardwareChoice::Display), -1);
    EXPECT_EQ(s.at(HardwareChoice::EepromBlock), -1);
    // The RTC byte 0xA7 has the low nibble 7, for which no item exists, so nothing is selected.
    EXPECT_EQ(s.at(HardwareChoice::Rtc), -1);
    EXPECT_EQ(HardwareChoiceText(HardwareChoice::Display, b), "(value 9)");
    CollectHardwareBlock(s, b);
    EXPECT_EQ(b[hw::Display], 9);
    EXPECT_EQ(b[hw::EepromBlock], 4);
    EXPECT_EQ(b[hw::Rtc], 0xA7);
}

TEST(Hardware, TouchPanelChoiceOnlyForTheGraphicsPanels) {
    // Of the display values from −1 to 6, only 2 and 3 offer a touch panel choice.
    for (int display = -1; display <= 6; ++display)
        EXPECT_EQ(TouchPanelApplies(display), display == 2 || display == 3) << display;
}

// Only bit 0 (PWM meter) and bit 3 (nine BPFs) are edited and the other bits go back as read. For
// example, 0xF6 with PWM on becomes 0xF7, and 0xFF with PWM off and nine BPFs on becomes 0xFE.
TEST(Hardware, OptionBitsZeroAndThreeOnly) {
    struct Case {
        uint8_t read;
        bool pwm, nine;
        uint8_t saved;
    } cases[] = {
        {0x00, true, false, 0x01}, {0x01, false, false, 0x00}, {0xF6, true, false, 0xF7},
        {0xFF, false, true, 0xFE}, {0x08, true, true, 0x09},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.read));
        HardwareBlock b{};
        b[hw::Options] = c.read;
        HardwareSettings s = ShowHardwareBlock(b);
        EXPECT_EQ(s.pwmMeter, (c.read & 1) != 0);
        EXPECT_EQ(s.nineBpfs, (c.read & 8) != 0);
        s.pwmMeter = c.pwm;
        s.nineBpfs = c.nine;
        CollectHardwareBlock(s, b);
        EXPECT_EQ(b[hw::Options], c.saved);
    }
}

TEST(Hardware, TextsEndAtTheirNulAndKeepTheBytesAfterIt) {
    HardwareBlock b = patterned();
    // The callsign field starts at byte 8. This text is followed by its NUL, and bytes after the
    // NUL keep the pattern.
    std::memcpy(&b[hw::Callsign], "PA3XYZ\0", 7);
    std::memcpy(&b[hw::Welcome1], "Hello", 6);
    // message 2 fills its 29 bytes without a NUL
    std::memset(&b[hw::Welcome2], 'w', hw::WelcomeField);
    // welcome2 has no NUL in its 29 bytes, so all 29 characters are shown.
    HardwareSettings s = ShowHardwareBlock(b);
    EXPECT_EQ(s.callsign, "PA3XYZ");
    EXPECT_EQ(s.welcome1, "Hello");
    EXPECT_EQ(s.welcome2, std::string(29, 'w'));

    const HardwareBlock before = b;
    s.callsign = "G4ABCDEF"; // 8 characters: NUL at byte 16, bytes 17 and 18 as read
    s.welcome2 = std::string(29, 'w');
    CollectHardwareBlock(s, b);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[8]), 8), "G4ABCDEF");
    EXPECT_EQ(b[16], 0);
    EXPECT_EQ(b[17], before[17]);
    EXPECT_EQ(b[18], before[18]);
    EXPECT_EQ(b[hw::Welcome2 + 28], 0); // cut to 28 characters
    EXPECT_EQ(std::memcmp(&b[hw::Welcome1], "Hello", 6), 0);
    // The byte after "Hello" and its NUL keeps the value it had before.
    EXPECT_EQ(b[hw::Welcome1 + 6], before[hw::Welcome1 + 6]);

    s.callsign = "ABCDEFGHIJKL"; // more than the field takes: 10 and the NUL
    CollectHardwareBlock(s, b);
    // The callsign field takes 10 characters and a NUL, so a 12-character callsign is cut to
    // "ABCDEFGHIJ".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[8]), 11), std::string("ABCDEFGHIJ") + '\0');
}

TEST(Hardware, FieldLinesAndTheirChanges) {
    HardwareBlock b{};
    b[hw::Display] = 2;
    b[hw::Multiplier] = 6;
    b[hw::MultiplierCheck] = 0xF9;
    b[hw::Rtc] = 0x13;
    std::memcpy(&b[hw::Callsign], "ON4AB", 5);
    // Each field gives one "name=text" line, in a fixed order. Choices show their item text and
    // the multiplier shows its number.
    const std::vector<std::string> lines = HardwareFieldLines(b);
    const std::vector<std::string> expected = {
        "display=S1D13700 mono graphics panel 320x240  8080",
        "keypad=16 key  4x4 hex key pad + optional 9 other buttons",
        "tuning_encoder=quad/phase, or home-brew clock & direction",
        "touch_panel=No touch panel & no button labels",
        "eeprom_block=1k block starting at  hex 0000 (default)",
        "multiple_display=- no dual display",
        "menu_encoder=standard direction",
        "key_matrix=5 x 5",
        "rtc=DS3231 / DS3232",
        "multiplier=6",
        "pwm_meter=0",
        "nine_bpfs=0",
        "callsign=ON4AB",
        "welcome1=",
        "welcome2=",
    };
    EXPECT_EQ(lines, expected);

    struct Case {
        const char* field;
        const char* value;
        bool ok;
        const char* line; // the line after the change
    } cases[] = {
        {"rtc", "1", true, "rtc=ISL12220"},
        {"rtc", "  ds3231 / ds3232 ", true, "rtc=DS3231 / DS3232"},
        {"rtc", "4", false, nullptr},
        {"key_matrix", "8 x 7", true, "key_matrix=8 x 7"},
        {"display", "LCD", false, nullptr},
        {"touch_panel", "", false, nullptr},
        {"multiplier", "off", true, "multiplier=off"},
        {"multiplier", "20", true, "multiplier=20"},
        {"multiplier", "21", false, nullptr},
        {"pwm_meter", "1", true, "pwm_meter=1"},
        {"pwm_meter", "yes", false, nullptr},
        {"nine_bpfs", "1", false, nullptr},
        {"callsign", "DL1ABCDE", true, "callsign=DL1ABCDE"},
        {"callsign", "DL1ABCDEF", false, nullptr},
        {"welcome2", "CQ CQ", true, "welcome2=CQ CQ"},
        {"colour", "1", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.value);
        // Each case starts from its own copy of the block, so the cases do not affect one another.
        HardwareBlock copy = b;
        HardwareSettings s = ShowHardwareBlock(copy);
        std::string error;
        // SetHardwareField returns whether the text was accepted. When it is refused, error must
        // hold a message.
        EXPECT_EQ(SetHardwareField(s, c.field, c.value, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        CollectHardwareBlock(s, copy);
        const auto after = HardwareFieldLines(copy);
        // After the change is collected into the block, the field's new line must appear among the
        // lines.
        EXPECT_NE(std::find(after.begin(), after.end(), c.line), after.end());
    }
}

class HardwareLinkTest : public test::LinkTest {};

TEST_F(HardwareLinkTest, BlockThroughTheController) {
    // The clock is cleared after connecting, so only the pauses from reading the block are
    // recorded: a single 200 pause.
    connected();
    clock.clear();
    HardwareBlock b{};
    ASSERT_TRUE(ReadHardwareBlock(usb, b));
    EXPECT_EQ(clock.pauses(), std::vector<int>{200});
    EXPECT_EQ(b[hw::Rtc] & 0x0F, 3); // the simulator names its clock chip
    HardwareSettings s = ShowHardwareBlock(b);
    s.callsign = "PA0SIM";
    CollectHardwareBlock(s, b);
    ASSERT_TRUE(WriteHardwareBlock(usb, b));
    HardwareBlock back{};
    ASSERT_TRUE(ReadHardwareBlock(usb, back));
    EXPECT_EQ(back, b);

    // A short reply makes the read fail, and the caller's block keeps its earlier contents.
    sim->addFault(*parseSimFault("CFG_R:short=1"));
    HardwareBlock untouched = back;
    EXPECT_FALSE(ReadHardwareBlock(usb, back));
    EXPECT_EQ(back, untouched);
    // When the reply vanishes during a write, WriteHardwareBlock reports failure.
    sim->addFault(*parseSimFault("CFG_W:vanish=30"));
    EXPECT_FALSE(WriteHardwareBlock(usb, b));
}
