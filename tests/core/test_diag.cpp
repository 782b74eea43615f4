// The diagnostics core against the simulated controller: port images, the I2C task rows and DACs,
// the clock's encodings, date checks and calendar steps, and the simulated clock chip.
#include "LinkTestSupport.h"

#include "diagnostics/I2cDevices.h"
#include "diagnostics/PortDiag.h"
#include "diagnostics/RtcClock.h"
#include "sim/SimFault.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using namespace tarnix;

namespace {

// Each test starts with the link to the simulated driver already open and with the test clock's
// pause record cleared only after connecting, so any pauses taken while connecting never show up
// in a test's pause checks.
class DiagLinkTest : public test::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        connected();
        clock.clear();
    }
    SimController& ctrl() { return sim->controller(0); }
    // The text names a command and what goes wrong with it, as in "DIA_W:vanish=0", and the parsed
    // fault is added to the simulated driver for the calls that follow.
    void fault(const char* text) { sim->addFault(*parseSimFault(text)); }
    // Byte 80 of the controller's hardware block is what rtcKindOfHardware reads to pick the clock
    // chip, so the clock tests switch chips by writing it here.
    void setChip(uint8_t byte80) { ctrl().eeprom("hardware")[80] = byte80; }
};

// The image is value-initialised first, so bytes not listed stay zero: ports({0x80}) is 0x80
// followed by ten zero bytes.
PortImage ports(std::initializer_list<uint8_t> bytes) {
    PortImage p{};
    std::copy(bytes.begin(), bytes.end(), p.begin());
    return p;
}

} // namespace

// --- ports --------------------------------------------------------------------------------------

TEST(PortDiag, PinsOutsideTheWindowAreWrittenAsZero) {
    // Port D keeps only bits 7, 1 and 0 (0x83 is 1000 0011), port G keeps bits 0 to 5 (0x3F), and
    // every other port keeps all eight bits.
    for (int p = 0; p < PortCount; ++p)
        EXPECT_EQ(portPinMask(p), PortLetters[static_cast<size_t>(p)] == 'D'   ? 0x83
                                  : PortLetters[static_cast<size_t>(p)] == 'G' ? 0x3F
                                                                               : 0xFF);
    PortImage all;
    all.fill(0xFF);
    // With every pin set, masking leaves D and G at their masks; the eleven bytes read FF FF FF 83
    // FF FF 3F FF FF FF FF, so D is the fourth port and G the seventh.
    EXPECT_EQ(portsHex(maskedPorts(all)), "FFFFFF83FFFF3FFFFFFFFF");
}

TEST(PortDiag, HexOfElevenBytes) {
    // Blanks between bytes and lower-case digits are accepted on input, while portsHex writes 22
    // upper-case digits with no blanks.
    auto p = parsePortsHex("80 00 00 00 00 00 00 00 00 00 0a");
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, ports({0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A}));
    EXPECT_EQ(portsHex(*p), "80000000000000000000"
                            "0A");
    // Refused are an empty text, a single byte, twelve bytes (24 digits) and a text of the right
    // length that holds the non-hex digit G.
    for (const char* bad : {"", "80", "8000000000000000000000FF", "80000000000000000000G0"})
        EXPECT_FALSE(parsePortsHex(bad)) << bad;
}

// Writing sends $$$DIA_W and the simulated controller takes the image straight away; the write
// itself takes no pause.
TEST_F(DiagLinkTest, PortsWrittenShowInTheNextRead) {
    EXPECT_EQ(WritePortImage(usb, ports({0x80})), DiagStep::Ok);
    EXPECT_EQ(ctrl().lastCommand(), "$$$DIA_W");
    EXPECT_EQ(ctrl().state().ports, ports({0x80}));
    // The settling pause is left to the window, which shows its status first.
    EXPECT_TRUE(clock.pauses().empty());

    // The image is planted directly in the simulated state, so the read has to return these exact
    // bytes.
    ctrl().state().ports = ports({0x88, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    PortImage got{};
    EXPECT_EQ(ReadPortImage(usb, got), DiagStep::Ok);
    EXPECT_EQ(got, ports({0x88, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // This 500 ms is the pause the caller is expected to take itself after a write.
    EXPECT_EQ(portSettleMs(), 500);
}

// The cases separate a failure in the command from a failure in the data bytes: on a write the two
// vanish settings give the two outcomes, and on a read a short reply fails the data step.
TEST_F(DiagLinkTest, PortFailuresTellTheCommandFromTheData) {
    struct Case {
        const char* fault;
        bool write;
        DiagStep step;
    } cases[] = {
        {"DIA_W:vanish=0", true, DiagStep::CommandFailed},
        {"DIA_W:vanish=9", true, DiagStep::DataFailed},
        {"DIA_R:vanish=0", false, DiagStep::CommandFailed},
        {"DIA_R:short", false, DiagStep::DataFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Every case closes any open link and connects again before adding its own fault, so each
        // case starts from a new connection.
        if (usb.IsOpen)
            usb.CloseLink();
        connected();
        fault(c.fault);
        PortImage before = ports({0x11});
        PortImage p = before;
        EXPECT_EQ(c.write ? WritePortImage(usb, p) : ReadPortImage(usb, p), c.step);
        // A failed read or write leaves the caller's image exactly as it was, with no partial data
        // written into it.
        EXPECT_EQ(p, before);
    }
}

// --- I2C bus devices ----------------------------------------------------------------------------

TEST(I2cDevices, TaskRowsAndBack) {
    // Judging by what comes back, the braces give operation, address, group, data word and label:
    // task 0 has operation 4, address 3 and group 7.
    std::array<IniPCAtask_type, 8> tasks{};
    tasks[0] = {4, 3, 7, 0xA55A, "A label longer than twenty characters"};
    tasks[1] = {1, 9, 0, 0xFFFF, "set"};
    tasks[2] = {20, 2, 1, 0, ""}; // a code above 14 from a download
    // Rows are numbered from 1, group 7 is clamped to 4, address 3 shows as the bits " 0 1 1", and
    // the label is cut to its first twenty characters.
    auto rows = TasksToGrid(tasks);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[0].op, "Load data word ");
    EXPECT_EQ(rows[0].group, 4); // clamped
    EXPECT_EQ(rows[0].addr, " 0 1 1");
    EXPECT_EQ(rows[0].label, "A label longer than ");
    EXPECT_EQ(rows[1].addr, "held: 9 (0x09)"); // an address above 7 is shown as held
    // Tasks left at their defaults (operation 0) show "  inactive".
    EXPECT_EQ(rows[7].op, "  inactive");

    // Cells that match no line of their list are stored as 0: the operation without its trailing
    // blank and the address without its leading blank.
    rows[3].op = "Load data word"; // no line matches without its blank
    rows[4].addr = "1 1 1";
    std::array<IniPCAtask_type, 8> back = tasks;
    GridToTasks(rows, back);
    EXPECT_EQ(back[0].Operation, 4);
    EXPECT_EQ(back[0].Group, 4);
    EXPECT_EQ(back[0].Address, 3);
    EXPECT_EQ(back[0].Dataword, 0xA55A);
    EXPECT_EQ(back[0].Label, "A label longer than ");
    // The data word 0xFFFF and the held address 9 come back unchanged, and the operation code 20
    // that has no line comes back as 0.
    EXPECT_EQ(back[1].Dataword, 0xFFFF);
    EXPECT_EQ(back[1].Address, 9); // and kept
    EXPECT_EQ(back[2].Operation, 0);
    EXPECT_EQ(back[3].Operation, 0);
    EXPECT_EQ(back[4].Address, 0);
}

// Operations 4 and 13 have no group, so they show "X" on silver; a group of 0 shows "0" but is
// also silver; groups 2 and 4 under operations 1 and 7 show plainly.
TEST(I2cDevices, GroupCells) {
    struct Case {
        int op, group;
        const char* text;
        bool silver;
    } cases[] = {
        {4, 3, "X", true},  // "Load data word " has no group
        {1, 0, "0", true},  // a group of 0
        {1, 2, "2", false}, // set bits in group 2
        {7, 4, "4", false}, {13, 1, "X", true},
    };
    for (const Case& c : cases) {
        I2cTaskRow r;
        r.op = std::string(PcaOperationTexts[static_cast<size_t>(c.op)]);
        r.group = c.group;
        EXPECT_EQ(groupCellText(r), c.text) << c.op;
        EXPECT_EQ(groupCellSilver(r), c.silver) << c.op;
    }
    // clampGroup caps values at 4 and leaves smaller ones alone.
    EXPECT_EQ(clampGroup(7), 4);
    EXPECT_EQ(clampGroup(3), 3);
}

// A stored -1 and a stored 0 both select the first line, indexes below the count are kept, and
// anything at or past the count, or below -1, gives -1 (nothing selected).
TEST(I2cDevices, StoredIndexesInComboBoxes) {
    struct Case {
        int stored, count, shown;
    } cases[] = {{-1, 8, 0}, {0, 8, 0}, {7, 8, 7}, {8, 8, -1}, {-2, 8, -1}, {4, 5, 4}, {4, 4, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(comboIndexOfStored(c.stored, c.count), c.shown) << c.stored << " of " << c.count;
}

// Every address the file can hold is shown and comes back unchanged: the pins' lines for 0..7 (0..3,
// 0..4 for the DACs), a held line for anything else, such as the whole I2C addresses a controller may
// keep (32 to 39 for a PCA9555, 96 and 97).
TEST(I2cDevices, EveryStoredAddressIsShownAndKept) {
    // The task grid writes 0..7 as three bits separated by blanks, the squarer box writes 0..3 as
    // two bits with two blanks between them, and every other value gets the held line with its
    // decimal and hex forms.
    struct Case {
        int value;
        const char* task;    // the task grid's address cell
        const char* squarer; // the squarer DAC's box (four lines)
    } cases[] = {
        {0, " 0 0 0", " 0  0"},
        {3, " 0 1 1", " 1  1"},
        {4, " 1 0 0", "held: 4 (0x04)"},
        {7, " 1 1 1", "held: 7 (0x07)"},
        {8, "held: 8 (0x08)", "held: 8 (0x08)"},
        {32, "held: 32 (0x20)", "held: 32 (0x20)"},
        {39, "held: 39 (0x27)", "held: 39 (0x27)"},
        {96, "held: 96 (0x60)", "held: 96 (0x60)"},
        {255, "held: 255 (0xFF)", "held: 255 (0xFF)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(addressText(AddressTexts, c.value), c.task) << c.value;
        EXPECT_EQ(addressText(SquarerAddressTexts, c.value), c.squarer) << c.value;
        // Parsing the held line gives back the value it was made from, so any address survives a
        // trip through the form.
        EXPECT_EQ(heldAddressValue(heldAddressText(c.value)), c.value);

        // Every task and all four device addresses are filled with the same value, so one form
        // check covers the grid and each separate box.
        EememIniData_type img;
        for (auto& t : img.PCA9555tasks)
            t.Address = static_cast<uint8_t>(c.value);
        img.PCA9555BpfAddress = img.IniWelkin_RooferAddress = img.IniWelkin_SquarerAddress =
            img.IniWelkin_MixerAddress = c.value;
        const I2cForm f = formOfImage(img);
        // rows[4] is the fifth task; the stored image is then checked at the last task and at each
        // device address.
        EXPECT_EQ(f.rows[4].addr, c.task);
        EememIniData_type back;
        storeForm(f, back);
        EXPECT_EQ(back.PCA9555tasks[7].Address, c.value);
        EXPECT_EQ(back.PCA9555BpfAddress, c.value);
        EXPECT_EQ(back.IniWelkin_RooferAddress, c.value);
        EXPECT_EQ(back.IniWelkin_SquarerAddress, c.value);
        EXPECT_EQ(back.IniWelkin_MixerAddress, c.value);
    }
    // Only the exact held form is a held value.
    for (const char* text : {"held: 32", "held: 32 (0x21)", "32", " held: 32 (0x20)", ""})
        EXPECT_EQ(heldAddressValue(text), std::nullopt) << text;
}

// The image's -1 BPF address shows as 0; a mixer enable of 3 reads as on while an EnablePCA9555 of
// 2 reads as off, so the two flags are not read the same way.
TEST(I2cDevices, FormOfImageAndAcceptedBack) {
    EememIniData_type img;
    img.PCA9555BpfType = 2;
    img.PCA9555BpfAddress = -1;
    img.IniWelkin_MixerAddress = 4;
    img.IniWelkin_MixerEnable = 3;
    img.EnablePCA9555 = 2; // only 1 means enabled
    img.IniWelkin_SquarerDAC = 1900;
    I2cForm f = formOfImage(img);
    EXPECT_EQ(f.bpfType, 2);
    EXPECT_EQ(f.bpfAddress, 0);
    EXPECT_EQ(f.mixerAddress, 4);
    EXPECT_TRUE(f.mixerEnable);
    EXPECT_FALSE(f.enablePca);
    EXPECT_EQ(f.squarerDac, 1900);

    // Storing rounds the DAC value (4094.6 becomes 4095), writes checked boxes as 1 and cleared
    // ones as 0, packs sixteen set bits into 0xFFFF, and keeps the 0 the form showed instead of
    // the image's earlier -1.
    f.rows[5].bits.fill(true);
    f.mixerDac = 4094.6;
    f.rooferSwitchEnable = true;
    storeForm(f, img);
    EXPECT_EQ(img.PCA9555tasks[5].Dataword, 0xFFFF);
    EXPECT_EQ(img.IniWelkin_MixerDAC, 4095);
    EXPECT_EQ(img.IniWelkin_RooferSwitchEnable, 1);
    EXPECT_EQ(img.IniWelkin_MixerEnable, 1);
    EXPECT_EQ(img.EnablePCA9555, 0);
    EXPECT_EQ(img.PCA9555BpfAddress, 0);
}

// Each send goes out at once with its own command letter, and the simulated state holds both
// values before anything is read back.
TEST_F(DiagLinkTest, DacValuesGoOutAtOnceAndComeBack) {
    EXPECT_TRUE(SendDacValue(usb, 'M', 4095));
    EXPECT_EQ(ctrl().lastCommand(), "$$$L_I2C_M");
    EXPECT_TRUE(SendDacValue(usb, 'S', 0x123));
    EXPECT_EQ(ctrl().lastCommand(), "$$$L_I2C_S");
    EXPECT_EQ(ctrl().state().mixerDac, 4095);
    EXPECT_EQ(ctrl().state().squarerDac, 0x123);
    auto v = ReadDacValues(usb);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->mixer, 4095);
    EXPECT_EQ(v->squarer, 0x123);
    // The only pause recorded is the 200 ms taken by ReadDacValues; the sends took none.
    EXPECT_EQ(clock.pauses(), std::vector<int>{200});

    // A short reply to the read command makes ReadDacValues return an empty optional.
    fault("S_I2C_C:short");
    EXPECT_FALSE(ReadDacValues(usb));
}

// --- real-time clock ------------------------------------------------------------------------------

TEST(RtcClock, KindFromTheHardwareBlock) {
    // Byte 80 values map to chip kinds: 0 means no clock, 0x03 and 0xF3 both give the DS3231, and
    // 0x04 and 0x0F give an unknown kind.
    struct Case {
        uint8_t byte80;
        RtcKind kind;
    } cases[] = {{0x00, RtcNone},   {0x01, RtcIsl1220}, {0x52, RtcPcf8563}, {0x03, RtcDs3231},
                 {0xF3, RtcDs3231}, {0x04, RtcUnknown}, {0x0F, RtcUnknown}};
    for (const Case& c : cases)
        EXPECT_EQ(rtcKindOfHardware(c.byte80), c.kind) << int(c.byte80);
    EXPECT_STREQ(rtcKindText(RtcNone), "RTC: No RTC selected");
    // Each chip has its own list of output frequencies: 17 lines for the ISL1220, 5 for the
    // PCF8563, the DS3231's list ends at 8192 Hz, and there are none without a chip.
    EXPECT_EQ(rtcFoutLines(RtcIsl1220).size(), 17u);
    EXPECT_EQ(rtcFoutLines(RtcPcf8563).size(), 5u);
    EXPECT_EQ(rtcFoutLines(RtcDs3231).back(), "8192 Hz");
    EXPECT_TRUE(rtcFoutLines(RtcNone).empty());
}

// From 12.5 pF upward the byte counts quarter steps from 0x00, so 20.25 gives (20.25-12.5)/0.25 =
// 31 = 0x1F; below 12.5 it counts up from 0x20 at 4.5, so 10.0 gives 0x20 + 22 = 0x36.
TEST(RtcClock, OneByteEncodings) {
    struct Case {
        double value;
        uint8_t byte;
    };
    for (Case c : {Case{4.5, 0x20}, {12.25, 0x3F}, {12.5, 0x00}, {20.25, 0x1F}, {10.0, 0x36}, {13.0, 0x02}}) {
        EXPECT_EQ(encodeAtr(c.value), c.byte) << c.value;
        EXPECT_EQ(decodeAtr(c.byte), c.value) << c.value;
    }
    // Quarter steps are exact in binary floating point, so every step from AtrMin to AtrMax must
    // decode to exactly the value that was encoded.
    for (double v = AtrMin; v <= AtrMax; v += 0.25)
        EXPECT_EQ(decodeAtr(encodeAtr(v)), v);
    // Between steps: truncated toward 12.5 pF, but never from below 12.5 onto 12.5 itself (the
    // count-down form would wrap to 0x20, 4.5 pF).
    for (Case c : {Case{12.3, 0x3F},
                   {12.26, 0x3F},
                   {12.4999, 0x3F},
                   {12.1, 0x3F},
                   {11.9, 0x3E},
                   {4.6, 0x21},
                   {4.74, 0x21},
                   {12.6, 0x00},
                   {12.74, 0x00},
                   {12.8, 0x01},
                   {20.2, 0x1E},
                   {3.0, 0x20},
                   {25, 0x1F}})
        EXPECT_EQ(encodeAtr(c.value), c.byte) << c.value;
    // Every hundredth of the range keeps its side of 12.5 pF and lands within a quarter step.
    for (int hundredths = 450; hundredths <= 2025; ++hundredths) {
        // For example, 12.3 encodes to 0x3F, which decodes to 12.25: 0.05 away and still below
        // 12.5.
        const double v = hundredths / 100.0, back = decodeAtr(encodeAtr(v));
        EXPECT_EQ(v < 12.5, back < 12.5) << v;
        EXPECT_LT(std::fabs(back - v), 0.25) << v;
    }
    // Aging is held in tenths as a signed byte: -12.8 is -128 (0x80), -0.1 is -1 (0xFF), and 2.3
    // is 23.
    for (Case c : {Case{-12.8, 0x80}, {12.7, 0x7F}, {0, 0}, {2.3, 23}, {-0.1, 0xFF}}) {
        EXPECT_EQ(encodeAging(c.value), c.byte) << c.value;
        EXPECT_DOUBLE_EQ(decodeAging(c.byte), c.value) << c.value;
    }
    // Offset is held in halves as a signed byte: -5.5 is -11 (0xF5) and 12 is 24.
    for (Case c : {Case{-5.5, 0xF5}, {12, 24}, {-12, 0xE8}, {0.5, 1}}) {
        EXPECT_EQ(encodeOffset(c.value), c.byte) << c.value;
        EXPECT_EQ(decodeOffset(c.byte), c.value) << c.value;
    }
    // Every tenth of the aging range survives the trip (none is cut to the tenth below).
    for (int tenths = -128; tenths <= 127; ++tenths)
        EXPECT_EQ(static_cast<int8_t>(encodeAging(tenths / 10.0)), tenths);
}

// Only years 2000 to 2099 are sent; 30 February, 29 February 2023, hour 24 and month 13 are all
// refused as invalid dates.
TEST(RtcClock, DatesRefusedBeforeSending) {
    struct Case {
        RtcDateTime t;
        RtcSendCheck check;
    } cases[] = {
        {{2100, 1, 1, 0, 0, 0}, RtcSendCheck::YearOutOfRange},
        {{1999, 12, 31, 0, 0, 0}, RtcSendCheck::YearOutOfRange},
        {{2024, 2, 30, 0, 0, 0}, RtcSendCheck::InvalidDate},
        {{2023, 2, 29, 0, 0, 0}, RtcSendCheck::InvalidDate},
        {{2024, 2, 29, 23, 59, 59}, RtcSendCheck::Ok},
        {{2024, 4, 1, 24, 0, 0}, RtcSendCheck::InvalidDate},
        {{2024, 13, 1, 0, 0, 0}, RtcSendCheck::InvalidDate},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkForSend(c.t), c.check) << c.t.year << "-" << c.t.month << "-" << c.t.day;
    // The block holds second, minute, hour, day, month, the two-digit year and the weekday;
    // weekdays count from Sunday as 0, since 2 January 2000 was a Sunday.
    RtcBlock b = rtcBlockOf({2024, 3, 1, 13, 14, 15});
    EXPECT_EQ(b, (RtcBlock{15, 14, 13, 1, 3, 24, 5})); // a Friday
    EXPECT_EQ(dateTimeOfBlock(b), (RtcDateTime{2024, 3, 1, 13, 14, 15}));
    EXPECT_EQ(dayOfWeek(2000, 1, 2), 0);
}

// A month or year step clamps the day to the end of the target month, so 31 January plus one month
// is 29 February in 2024 and 28 February in 2023; a step that leaves 2000..2099 gives no date.
TEST(RtcClock, SpinStepsCarryThroughTheCalendar) {
    struct Case {
        RtcDateTime from;
        RtcUnit unit;
        int delta;
        std::optional<RtcDateTime> to;
    } cases[] = {
        {{2024, 1, 31, 10, 0, 0}, RtcUnit::Day, 1, RtcDateTime{2024, 2, 1, 10, 0, 0}},
        {{2024, 1, 31, 10, 0, 0}, RtcUnit::Month, 1, RtcDateTime{2024, 2, 29, 10, 0, 0}},
        {{2023, 1, 31, 10, 0, 0}, RtcUnit::Month, 1, RtcDateTime{2023, 2, 28, 10, 0, 0}},
        {{2024, 2, 29, 0, 0, 0}, RtcUnit::Year, 1, RtcDateTime{2025, 2, 28, 0, 0, 0}},
        {{2024, 3, 1, 0, 0, 0}, RtcUnit::Second, -1, RtcDateTime{2024, 2, 29, 23, 59, 59}},
        {{2024, 12, 31, 23, 59, 0}, RtcUnit::Minute, 1, RtcDateTime{2025, 1, 1, 0, 0, 0}},
        {{2024, 1, 1, 0, 0, 0}, RtcUnit::Month, -1, RtcDateTime{2023, 12, 1, 0, 0, 0}},
        {{2099, 12, 31, 12, 0, 0}, RtcUnit::Day, 1, std::nullopt},
        {{2000, 1, 1, 0, 0, 0}, RtcUnit::Hour, -1, std::nullopt},
        {{2099, 6, 1, 0, 0, 0}, RtcUnit::Year, 1, std::nullopt},
        // Fields that are no date start from 1 January 2011 with their hour and second, minute 1.
        {{0, 1, 1, 7, 30, 9}, RtcUnit::Day, 1, RtcDateTime{2011, 1, 2, 7, 1, 9}},
        {{2024, 2, 30, 25, 0, 70}, RtcUnit::Second, 1, RtcDateTime{2011, 1, 1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.year) + "-" + std::to_string(c.from.month) + "-" +
                     std::to_string(c.from.day) + " unit " + std::to_string(static_cast<int>(c.unit)));
        EXPECT_EQ(stepDateTime(c.from, c.unit, c.delta), c.to);
    }
}

// Each case sets TZ and calls tzset so the C library's local-time conversions follow it; the
// result must be the same UTC fields whatever the zone or season.
TEST(RtcClock, PcClockIsUtcInEverySeason) {
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    struct Case {
        const char* tz;
        std::time_t at;
        RtcDateTime utc;
    } cases[] = {
        // 12:00 UTC in winter (local 13:00) and in summer (local 14:00, daylight saving in force).
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1705320000, {2024, 1, 15, 12, 0, 0}},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1719835200, {2024, 7, 1, 12, 0, 0}},
        // West of UTC, summer time, across midnight: local 20:30 on 30 June is 00:30 UTC on 1 July.
        {"EST5EDT,M3.2.0,M11.1.0", 1719793800, {2024, 7, 1, 0, 30, 0}},
        {"UTC", 1719835200, {2024, 7, 1, 12, 0, 0}},
    };
    for (const Case& c : cases) {
        setenv("TZ", c.tz, 1);
        tzset();
        EXPECT_EQ(pcClockAsUtc(c.at), c.utc) << c.tz << " " << c.at;
    }
    // The earlier TZ is put back, or removed if there was none, so later tests run under the zone
    // they started with.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// Chip byte 0x03 selects the DS3231; after the test clock moves 5000 ms the seconds have gone from
// 9 to 14.
TEST_F(DiagLinkTest, SimulatedClockKeepsTimeFromWhenItWasSet) {
    setChip(0x03);
    const RtcDateTime set{2031, 5, 6, 7, 8, 9};
    EXPECT_EQ(SendRtcDateTime(usb, rtcBlockOf(set)), DiagStep::Ok);
    clock.advance(5000);
    RtcBlock b{};
    EXPECT_EQ(ReadRtcDateTime(usb, b), DiagStep::Ok);
    EXPECT_EQ(dateTimeOfBlock(b), (RtcDateTime{2031, 5, 6, 7, 8, 14}));
    // The weekday the simulated chip reports agrees with dayOfWeek.
    EXPECT_EQ(b[6], dayOfWeek(2031, 5, 6));

    // A date the chip cannot hold changes nothing.
    EXPECT_EQ(SendRtcDateTime(usb, RtcBlock{0, 0, 0, 30, 2, 24, 0}), DiagStep::Ok);
    // b[5] is the two-digit year, and it still reads 31 after the refused day-30-of-month-2 send.
    EXPECT_EQ(ReadRtcDateTime(usb, b), DiagStep::Ok);
    EXPECT_EQ(b[5], 31);

    // The battery keeps it across a power-off: a controller given this EEPROM reads the same time.
    SimController other("SIM00009");
    // The saved EEPROM is loaded into a new controller whose $$$RTC_R handler is called directly
    // with a seven-byte reply; only fields down to the hour are compared because the time keeps
    // running.
    ASSERT_TRUE(other.loadEeprom(ctrl().saveEeprom()));
    Bytes reply(7);
    SimController::handlers().at("$$$RTC_R")(other, {}, reply, 0);
    RtcDateTime later =
        dateTimeOfBlock(RtcBlock{reply[0], reply[1], reply[2], reply[3], reply[4], reply[5], 0});
    EXPECT_EQ(later.year, 2031);
    EXPECT_EQ(later.month, 5);
    EXPECT_EQ(later.day, 6);
    EXPECT_EQ(later.hour, 7);

    // No clock on the bus: the date reads as zeros and a set is lost.
    setChip(0x00);
    // Without a chip the send still reports Ok, yet the next read returns an all-zero block.
    EXPECT_EQ(SendRtcDateTime(usb, rtcBlockOf({2040, 1, 1, 0, 0, 0})), DiagStep::Ok);
    EXPECT_EQ(ReadRtcDateTime(usb, b), DiagStep::Ok);
    EXPECT_EQ(b, RtcBlock{});
}

// Each register is written and read back on the chip that byte 80 selects. A register the chip
// lacks reads 0 (ATR on chip 0x03, aging on chip 0x01), and Fout 5 on chip 0x02 reads back as 4.
TEST_F(DiagLinkTest, RegistersReadBackAsSentOnTheirOwnChip) {
    struct Case {
        uint8_t chip;
        RtcRegister reg;
        uint8_t byte;
        uint8_t readBack;
    } cases[] = {
        {0x01, RtcRegister::Atr, encodeAtr(4.5), 0x20},
        {0x01, RtcRegister::Atr, encodeAtr(12.25), 0x3F},
        {0x01, RtcRegister::Atr, encodeAtr(12.5), 0x00},
        {0x01, RtcRegister::Atr, encodeAtr(20.25), 0x1F},
        {0x03, RtcRegister::Aging, encodeAging(-12.8), 0x80},
        {0x03, RtcRegister::Atr, 0x1F, 0x00},
        {0x01, RtcRegister::Aging, 0x05, 0x00},
        {0x00, RtcRegister::Offset, encodeOffset(-5.5), 0xF5},
        {0x02, RtcRegister::Fout, 4, 4},
        {0x02, RtcRegister::Fout, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.chip) + " " + std::to_string(static_cast<int>(c.reg)) + " " +
                     std::to_string(c.byte));
        setChip(c.chip);
        clock.clear();
        EXPECT_EQ(SendRtcRegister(usb, c.reg, c.byte), DiagStep::Ok);
        // The send records two pauses: first 40 ms, then 40 ms more for ATR or 400 ms for any
        // other register.
        const int settle = c.reg == RtcRegister::Atr ? 40 : 400;
        EXPECT_EQ(clock.pauses(), (std::vector<int>{40, settle}));
        uint8_t got = 0xAA;
        EXPECT_EQ(ReadRtcRegister(usb, c.reg, got), DiagStep::Ok);
        EXPECT_EQ(got, c.readBack);
    }
    // A short reply gives DataFailed and leaves the caller's byte at 7.
    fault("RTC_F:short");
    uint8_t kept = 7;
    EXPECT_EQ(ReadRtcRegister(usb, RtcRegister::Aging, kept), DiagStep::DataFailed);
    EXPECT_EQ(kept, 7);
}
