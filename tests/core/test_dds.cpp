// The DDS window's logic without a link: decoding a status into what the window shows, the frequency
// text, band labels, meters and their scales, the button bytes and the typed frequency entry.
#include "controller/DdsButtons.h"
#include "controller/DdsEntry.h"
#include "controller/DdsStatus.h"
#include "controller/DdsTransactions.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tarnix {
namespace {

// A status with VFO A on 7,100,000 Hz LSB and VFO B on 14,200,000 Hz USB; bytes set as given.
DdsStatusBlock statusWith(std::initializer_list<std::pair<int, uint8_t>> bytes) {
    // The block starts zeroed, so every flag byte not overridden reads as off.
    DdsStatusBlock b{};
    // PutFmSlot fills the 8-byte slot at offset 0 for VFO A and at offset 8 for VFO B.
    PutFmSlot(&b[0], {7100000, 0, 0, 1, 1});
    PutFmSlot(&b[8], {14200000, 1, 1, 0, 2});
    // Bytes 22 and 23 hold the band indexes for A and B.
    b[22] = 3;
    b[23] = 5;
    // The overrides are applied last, so a case can replace any byte, slot bytes included.
    for (auto [at, v] : bytes)
        b[static_cast<size_t>(at)] = v;
    return b;
}

TEST(DdsStatus, DecodesEveryField) {
    // Byte map: 16 selects the VFO, 17 is transmit, 19 RIT, 20 XIT, 21 split, 24 the S-meter
    // reading, 25 attenuator and 26 NR.
    const DdsStatus s = DecodeDdsStatus(
        statusWith({{16, 1}, {17, 1}, {19, 1}, {20, 1}, {21, 1}, {24, 77}, {25, 1}, {26, 1}}));
    EXPECT_EQ(s.VfoA, (FmSlot{7100000, 0, 0, 1, 1}));
    EXPECT_EQ(s.VfoB, (FmSlot{14200000, 1, 1, 0, 2}));
    EXPECT_EQ(s.SelectedVfo, DdsVfoB);
    EXPECT_TRUE(s.Transmitting && s.Rit && s.Xit && s.Split && s.Atten && s.Nr);
    EXPECT_EQ(s.BandA, 3);
    EXPECT_EQ(s.BandB, 5);
    EXPECT_EQ(s.Smeter, 77);
    // Flags are on only at 1; the selection is B for any non-zero byte.
    const DdsStatus t = DecodeDdsStatus(statusWith({{16, 7}, {17, 2}, {19, 2}, {21, 255}, {25, 3}}));
    // Byte 16 set to 7 still selects B, while 2, 255 and 3 in the flag bytes leave those flags
    // off.
    EXPECT_EQ(t.SelectedVfo, DdsVfoB);
    EXPECT_FALSE(t.Transmitting || t.Rit || t.Split || t.Atten);
}

TEST(DdsStatus, ActiveAndTransmittingVfoWithCaptions) {
    struct Case {
        const char* what;
        std::initializer_list<std::pair<int, uint8_t>> bytes;
        int active;
        std::optional<int> mark;
        const char* captionA;
        const char* captionB;
        bool swrPanel;
    };
    // The cases show these rules. The active VFO moves to the other VFO only while transmitting
    // with split and RIT or XIT on (selected B becomes active A). The transmit mark equals the
    // active VFO while transmitting and is absent otherwise. The captions read R and T whenever
    // split is on together with RIT or XIT, even while receiving. The SWR panel and the red MOX
    // face follow transmit alone.
    const Case cases[] = {
        {"receiving on A", {}, DdsVfoA, std::nullopt, "A", "B", false},
        {"receiving on B", {{16, 1}}, DdsVfoB, std::nullopt, "A", "B", false},
        {"transmitting on B, no split", {{16, 1}, {17, 1}}, DdsVfoB, DdsVfoB, "A", "B", true},
        {"RIT and split on B, transmitting",
         {{16, 1}, {17, 1}, {19, 1}, {21, 1}},
         DdsVfoA,
         DdsVfoA,
         "R",
         "T",
         true},
        {"XIT and split on A, transmitting", {{17, 1}, {20, 1}, {21, 1}}, DdsVfoB, DdsVfoB, "R", "T", true},
        {"XIT and split on A, receiving", {{20, 1}, {21, 1}}, DdsVfoA, std::nullopt, "R", "T", false},
        {"split without RIT or XIT", {{17, 1}, {21, 1}}, DdsVfoA, DdsVfoA, "A", "B", true},
        {"RIT without split", {{16, 1}, {17, 1}, {19, 1}}, DdsVfoB, DdsVfoB, "A", "B", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DdsView v = DdsViewOf(DecodeDdsStatus(statusWith(c.bytes)));
        EXPECT_EQ(v.activeVfo, c.active);
        EXPECT_EQ(v.transmitMark, c.mark);
        EXPECT_STREQ(v.vfoCaption[0], c.captionA);
        EXPECT_STREQ(v.vfoCaption[1], c.captionB);
        EXPECT_EQ(v.swrPanel, c.swrPanel);
        EXPECT_EQ(v.moxFace, c.mark ? DdsRed : DdsLime);
    }
}

TEST(DdsStatus, BandLabels) {
    // Indexes 0 to 9 have band labels, and 10 and above give "?".
    const std::pair<uint8_t, const char*> cases[] = {{0, "160"}, {1, "80"}, {2, "60"}, {3, "40"}, {6, "17"},
                                                     {9, "10"},  {10, "?"}, {11, "?"}, {255, "?"}};
    for (auto [index, label] : cases)
        EXPECT_EQ(DdsBandLabel(index), label) << int(index);
    // Each VFO's label comes from its own band byte: 2 gives "60" and 12 gives "?".
    const DdsView v = DdsViewOf(DecodeDdsStatus(statusWith({{22, 2}, {23, 12}})));
    EXPECT_EQ(v.band[0], "60");
    EXPECT_EQ(v.band[1], "?");
}

TEST(DdsStatus, FrequencyText) {
    // Dots separate the thousands. The prefix is three spaces below 10 MHz and one space from 10
    // MHz up, whatever the width: 9999999 gets three spaces and 10000000 gets one. A minus sign
    // goes before the MHz digits, and the prefix is chosen from the magnitude.
    const std::pair<int32_t, const char*> cases[] = {
        {3727000, "   3.727.000"},   {14307000, " 14.307.000"}, {0, "   0.000.000"},
        {9999999, "   9.999.999"},   {10000000, " 10.000.000"}, {1005, "   0.001.005"},
        {123456789, " 123.456.789"}, {-5, "   -0.000.005"},     {-14307000, " -14.307.000"},
    };
    for (auto [hz, text] : cases)
        EXPECT_EQ(DdsFrequencyText(hz), text) << hz;
}

TEST(DdsStatus, SmeterSegments) {
    // The cases fall on s/3 up to 54 and 18 + (s-54)/5 above it. For example 53 gives 17, 59 gives
    // 18 + 1 = 19, and 255 gives 18 + 40 = 58.
    const std::pair<uint8_t, int> cases[] = {{0, 0},   {2, 0},   {3, 1},    {53, 17}, {54, 18},
                                             {55, 18}, {59, 19}, {114, 30}, {255, 58}};
    for (auto [s, value] : cases)
        EXPECT_EQ(DdsSmeterValue(s), value) << int(s);
    // Transmitting: the S-meter is set to 0 whatever the byte says.
    EXPECT_EQ(DdsViewOf(DecodeDdsStatus(statusWith({{24, 90}}))).smeter, DdsSmeterValue(90));
    // With byte 17 set, the meter is 0 even though the reading is 90.
    EXPECT_EQ(DdsViewOf(DecodeDdsStatus(statusWith({{17, 1}, {24, 90}}))).smeter, 0);
}

TEST(DdsStatus, SwrMetersAndScales) {
    struct Case {
        SwrReadings r;
        SwrFullScale fs;
        SwrMeterValues want;
    };
    // Forward and reflected scale as value*30/fullScale, truncated and not clamped: 700 of 1400
    // gives 15, and 65535 of 200 gives 9830. SWR, held as hundredths, becomes (swr-100)/10: 400
    // gives 30, 250 gives 15, and 0 gives -10, while 99 gives 0 because the division truncates
    // toward zero.
    const Case cases[] = {
        {{700, 100, 400}, {1400, 200}, {15, 15, 30}},
        {{1400, 200, 100}, {1400, 200}, {30, 30, 0}},
        {{65535, 65535, 200}, {1400, 200}, {1404, 9830, 10}},
        {{0, 0, 0}, {1400, 200}, {0, 0, -10}}, // SWR with signed division below 1.00
        {{0, 0, 99}, {1400, 200}, {0, 0, 0}},
        {{500, 50, 250}, {0, 0}, {0, 0, 15}}, // a full scale of 0 keeps its meter at 0
        {{500, 50, 250}, {750, 0}, {20, 0, 15}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DdsSwrMeters(c.r, c.fs), c.want) << c.r.Fwd << "/" << c.fs.Fwd;

    // The listed full scales label their ticks fs/30, 2·fs/30 and 3·fs/30 (75 gives 2.5, 5.0 and
    // 7.5). Any other value, 0, 200 and 1400 included, falls back to the labels for 1500.
    const std::pair<uint16_t, std::array<std::string, 3>> labels[] = {
        {75, {"2.5", "5.0", "7.5"}}, {150, {"5", "10", "15"}},     {300, {"10", "20", "30"}},
        {750, {"25", "50", "75"}},   {1500, {"50", "100", "150"}}, {200, {"50", "100", "150"}},
        {0, {"50", "100", "150"}},   {1400, {"50", "100", "150"}},
    };
    for (const auto& [fs, want] : labels)
        EXPECT_EQ(SwrScaleLabels(fs), want) << fs;
}

TEST(DdsStatus, ButtonLooks) {
    const DdsRgb lightGreen{0xE0, 0xFF, 0xE0}, lightYellow{0xFF, 0xFF, 0xE0}, lightRed{0xFF, 0xE0, 0xE0};
    const DdsRgb green{0x00, 0x80, 0x00};
    using L = std::array<DdsButtonLook, 3>;
    // Colours 1 to 3 light up one of the three buttons: green with white text, yellow with black
    // or red with black. The other two stay light with grey text. Colour 0 and colour 4 give no
    // looks at all.
    const std::pair<int, std::optional<L>> colours[] = {
        {1, L{{{"", green, DdsWhite}, {"", lightYellow, DdsGrey}, {"", lightRed, DdsGrey}}}},
        {2, L{{{"", lightGreen, DdsGrey}, {"", DdsYellow, DdsBlack}, {"", lightRed, DdsGrey}}}},
        {3, L{{{"", lightGreen, DdsGrey}, {"", lightYellow, DdsGrey}, {"", DdsRed, DdsBlack}}}},
        {0, std::nullopt},
        {4, std::nullopt},
    };
    for (const auto& [c, want] : colours)
        EXPECT_EQ(DdsColourButtonLooks(c), want) << c;
    EXPECT_EQ(DdsColourButtonsAtStart(),
              (L{{{"", lightGreen, DdsGrey}, {"", lightYellow, DdsGrey}, {"", lightRed, DdsGrey}}}));

    // A look holds a caption, an optional face colour, a text colour and a flag. RIT and XIT never
    // set a face colour, while Split, NR and Atten get one only when on. For Split the flag
    // follows the second argument, not the on/off state.
    const std::pair<DdsButtonLook, DdsButtonLook> looks[] = {
        {DdsXitLook(true), {"XIT mode", std::nullopt, DdsBlue, true}},
        {DdsXitLook(false), {"XIT off", std::nullopt, DdsNavy, false}},
        {DdsRitLook(true), {"RIT mode", std::nullopt, DdsBlue, true}},
        {DdsRitLook(false), {"RIT off", std::nullopt, DdsNavy, false}},
        {DdsSplitLook(true, true), {"Split ON", DdsAqua, DdsBlack, true}},
        {DdsSplitLook(true, false), {"Split ON", DdsAqua, DdsBlack, false}},
        {DdsSplitLook(false, true), {"Split off", std::nullopt, DdsNavy, true}},
        {DdsSplitLook(false, false), {"Split off", std::nullopt, DdsNavy, false}},
        {DdsNrLook(true), {"NR TK on", DdsSkyBlue, DdsNavy, true}},
        {DdsNrLook(false), {"NR TK off", std::nullopt, DdsNavy, false}},
        {DdsAttenLook(true), {"Atten ON", DdsSkyBlue, DdsNavy, true}},
        {DdsAttenLook(false), {"Atten OFF", std::nullopt, DdsNavy, false}},
    };
    for (const auto& [got, want] : looks)
        EXPECT_EQ(got, want) << want.caption;

    // Per VFO: filter, IP3, mode box and colour from its own slot.
    DdsStatusBlock b = statusWith({});
    // Slot byte 4 is A's mode, and 9 has no mode box.
    b[4] = 9; // no mode box for A
    const DdsView v = DdsViewOf(DecodeDdsStatus(b));
    EXPECT_EQ(v.mode[0], std::nullopt);
    EXPECT_EQ(v.mode[1], 1);
    EXPECT_STREQ(v.filter[0], "Wide");
    EXPECT_STREQ(v.filter[1], "Narrow");
    EXPECT_STREQ(v.ip3[0], "Best IP3");
    EXPECT_STREQ(v.ip3[1], "Best NF");
    // Each VFO's colour looks come from its slot's colour byte, which is 1 for A and 2 for B.
    EXPECT_EQ(v.colours[0], DdsColourButtonLooks(1));
    EXPECT_EQ(v.colours[1], DdsColourButtonLooks(2));
    EXPECT_EQ(v.frequency[0], "   7.100.000");
    EXPECT_EQ(v.frequency[1], " 14.200.000");
}

// Each action from a command left at {'Z', 9, 7}: the bytes it leaves and whether it stops the poll.
TEST(DdsButtons, BytesAndStopPoll) {
    using B = DdsButton;
    struct Case {
        B button;
        std::array<uint8_t, 3> bytes;
        bool stopPoll;
    };
    // The first byte is the command letter and the second picks the VFO. RIT, XIT, Split, Band,
    // Mode and the colour buttons set the third byte. The others keep the 7 from the starting
    // command. Only the filter, IP3 and mode buttons stop the poll.
    const Case cases[] = {
        {B::FilterA, {'F', 0, 7}, true},    {B::FilterB, {'F', 1, 7}, true},
        {B::IP3A, {'I', 0, 7}, true},       {B::IP3B, {'I', 1, 7}, true},
        {B::GreenA, {'P', 0, 1}, false},    {B::YellowA, {'P', 0, 2}, false},
        {B::RedA, {'P', 0, 3}, false},      {B::GreenB, {'P', 1, 1}, false},
        {B::YellowB, {'P', 1, 2}, false},   {B::RedB, {'P', 1, 3}, false},
        {B::Rit, {'R', 0, 0}, false},       {B::Xit, {'X', 0, 0}, false},
        {B::Split, {'S', 0, 0}, false},     {B::ABswap, {'W', 0, 7}, false},
        {B::AtoB, {'>', 0, 7}, false},      {B::BtoA, {'<', 1, 7}, false},
        {B::Dnr, {'N', 0, 7}, false},       {B::Atten, {'T', 0, 7}, false},
        {B::BandADown, {'Q', 0, 0}, false}, {B::BandAUp, {'Q', 0, 1}, false},
        {B::BandBDown, {'Q', 1, 0}, false}, {B::BandBUp, {'Q', 1, 1}, false},
        {B::LsbA, {'M', 0, 0}, true},       {B::UsbA, {'M', 0, 1}, true},
        {B::CwlA, {'M', 0, 2}, true},       {B::CwhA, {'M', 0, 3}, true},
        {B::LsbB, {'M', 1, 0}, true},       {B::UsbB, {'M', 1, 1}, true},
        {B::CwlB, {'M', 1, 2}, true},       {B::CwhB, {'M', 1, 3}, true},
        {B::VfoA, {'A', 0, 7}, false},      {B::VfoB, {'B', 0, 7}, false},
    };
    // ASSERT stops the test before the loop if the table and the enum differ in size, so a new
    // button must be added here.
    ASSERT_EQ(std::size(cases), static_cast<size_t>(DdsButtonCount));
    for (const Case& c : cases) {
        const DdsButtonAction& a = ddsButtonAction(c.button);
        SCOPED_TRACE(a.control);
        // The action's own button must match the one it was looked up by, which catches an action
        // table out of enum order.
        EXPECT_EQ(a.button, c.button);
        DdsButtonCommand cmd;
        // Starting from 'Z', 9 and 7 shows which bytes an action leaves untouched.
        cmd.bytes = {'Z', 9, 7};
        cmd.apply(a);
        EXPECT_EQ(cmd.bytes, c.bytes);
        EXPECT_EQ(a.stopPoll, c.stopPoll);
    }
}

TEST(DdsButtons, NarrowKeepsThePreviousThirdByte) {
    DdsButtonCommand cmd;
    cmd.apply(ddsButtonAction(DdsButton::FilterA));
    // A new command's bytes start at zero.
    EXPECT_EQ(cmd.bytes, (std::array<uint8_t, 3>{'F', 0, 0})); // 0 before any other action
    cmd.apply(ddsButtonAction(DdsButton::RedB));
    cmd.apply(ddsButtonAction(DdsButton::FilterA));
    // RedB leaves 3 in the third byte, and FilterA keeps it.
    EXPECT_EQ(cmd.bytes, (std::array<uint8_t, 3>{'F', 0, 3}));
}

TEST(DdsEntry, KeySequences) {
    using K = DdsEntryKey;
    using O = DdsEntryOutcome;
    struct Step {
        K key;
        char digit;
        O outcome;
        const char* text; // after the key (nullptr: the entry is over)
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // The text shows the typed digits with a '_' cursor, and a dot follows the second and fifth
    // digits. The eighth digit completes the entry. Backspace removes a digit together with its
    // dot and is still "Changed" on an empty entry. A non-digit character sent as Digit is
    // ignored. Escape, or Enter with nothing typed, cancels the entry, after which every key is
    // ignored.
    const Case cases[] = {
        {"digits with their dots",
         {{K::Digit, '0', O::Changed, "0_"},
          {K::Digit, '3', O::Changed, "03._"},
          {K::Digit, '7', O::Changed, "03.7_"},
          {K::Digit, '2', O::Changed, "03.72_"},
          {K::Digit, '7', O::Changed, "03.727._"},
          {K::Digit, '0', O::Changed, "03.727.0_"},
          {K::Digit, '0', O::Changed, "03.727.00_"},
          {K::Digit, '0', O::Completed, "03.727.000"}}},
        {"Esc after three digits",
         {{K::Digit, '1', O::Changed, "1_"},
          {K::Digit, '4', O::Changed, "14._"},
          {K::Digit, '3', O::Changed, "14.3_"},
          {K::Escape, 0, O::Cancelled, nullptr},
          {K::Digit, '5', O::Ignored, nullptr}}},
        {"backspace and other keys",
         {{K::Backspace, 0, O::Changed, "_"},
          {K::Digit, '1', O::Changed, "1_"},
          {K::Other, 0, O::Ignored, "1_"},
          {K::Digit, 'x', O::Ignored, "1_"},
          {K::Digit, '2', O::Changed, "12._"},
          {K::Backspace, 0, O::Changed, "1_"},
          {K::Backspace, 0, O::Changed, "_"},
          {K::Backspace, 0, O::Changed, "_"}}},
        {"Enter with nothing typed keeps the frequency",
         {{K::Enter, 0, O::Cancelled, nullptr}, {K::Digit, '1', O::Ignored, nullptr}}},
        {"Enter after a few digits completes",
         {{K::Digit, '0', O::Changed, "0_"},
          {K::Digit, '3', O::Changed, "03._"},
          {K::Backspace, 0, O::Changed, "0_"},
          {K::Digit, '7', O::Changed, "07._"},
          {K::Enter, 0, O::Completed, "07._"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DdsManualEntry e;
        // Before start, keys are ignored.
        EXPECT_EQ(e.key(K::Digit, '1'), O::Ignored); // nothing before the right click
        e.start(DdsVfoB);
        EXPECT_EQ(e.text(), "_");
        for (const Step& s : c.steps) {
            EXPECT_EQ(e.key(s.key, s.digit), s.outcome);
            // The entry stays active exactly as long as the step expects a text.
            EXPECT_EQ(e.active(), s.text != nullptr);
            if (s.text) {
                EXPECT_EQ(e.text(), s.text);
            }
        }
    }
}

TEST(DdsEntry, EightDigitsAreHertz) {
    const std::pair<const char*, int32_t> cases[] = {
        {"14307000", 14307000}, {"03727000", 3727000}, {"00000000", 0}, {"99999999", 99999999}};
    for (auto [digits, hz] : cases) {
        DdsManualEntry e;
        e.start(DdsVfoA);
        // The eight digits read as hertz directly, leading zeros included: "03727000" gives
        // 3727000.
        for (const char* d = digits; *d; ++d)
            e.key(DdsEntryKey::Digit, *d);
        EXPECT_EQ(e.value(), hz);
        // A ninth digit before the entry is ended changes nothing.
        EXPECT_EQ(e.key(DdsEntryKey::Digit, '5'), DdsEntryOutcome::Ignored);
        EXPECT_EQ(e.value(), hz);
    }
}

TEST(DdsEntry, FewerDigitsAndEnterStandWhereTyped) {
    // The digits keep their places on the label ("03.72_"); the places not typed are zeros.
    const std::pair<const char*, int32_t> cases[] = {
        {"0372", 3720000}, {"14", 14000000}, {"1", 10000000}, {"0718", 7180000}, {"1430705", 14307050}};
    // The typed digits fill the places from the left and the rest are zeros. So "1" is the
    // tens-of-MHz place, giving 10000000, and "1430705" gives 14307050.
    for (auto [digits, hz] : cases) {
        SCOPED_TRACE(digits);
        DdsManualEntry e;
        e.start(DdsVfoA);
        for (const char* d = digits; *d; ++d)
            e.key(DdsEntryKey::Digit, *d);
        EXPECT_EQ(e.key(DdsEntryKey::Enter), DdsEntryOutcome::Completed);
        EXPECT_EQ(e.value(), hz);
    }
}

TEST(DdsTransactions, FrequencyPayload) {
    // The first four bytes are the frequency in little-endian order (14307000 is 0x00DA4EB8), and
    // the fifth byte is the second argument.
    EXPECT_EQ(DdsFrequencyPayload(14307000, 1), (std::array<uint8_t, 5>{0xB8, 0x4E, 0xDA, 0x00, 0x01}));
    EXPECT_EQ(DdsFrequencyPayload(3727000, 0), (std::array<uint8_t, 5>{0x98, 0xDE, 0x38, 0x00, 0x00}));
    // Below zero goes out as a negative number.
    EXPECT_EQ(DdsFrequencyPayload(-10, 0), (std::array<uint8_t, 5>{0xF6, 0xFF, 0xFF, 0xFF, 0x00}));
}

} // namespace
} // namespace tarnix
