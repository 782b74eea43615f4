/*
 * Tests the DSP telemetry helpers that turn a raw record into meter readings: S-meter texts and
 * segments, levels, the gain chain, power and SWR segments, full-scale labels and bar geometry.
 * Further tests cover DspMonitor, which folds each DspTelemetry record into a MonitorDisplay and
 * keeps running maxima and minima per test point. The last groups cover the two ways a record
 * arrives: a USB reply that must be whole, and a serial frame found by hunting for "~~" on a
 * TelemetryByteSource. Records are built by writing bytes at fixed offsets of Telemetry, and
 * ByteLine replays queued bytes while counting reads, discards and time-out waits.
 */
#include "base/ByteOrder.h"
#include "dsp/DspTelemetry.h"
#include "sim/SimTelemetry.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <deque>
#include <numeric>
#include <vector>

using namespace tarnix;

namespace {

// An AD603 table rising by 1 from code 10: gain i dB at code 10 + i.
Ad603Table risingTable() {
    // ComputeGainChain looks the DAC code up in this table, so DAC 25 gives 15 dB and DAC 51 gives
    // 41 dB, as the GainChain cases expect.
    Ad603Table t{};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = static_cast<uint8_t>(10 + i);
    return t;
}

DspTelemetry receiveRecord() {
    DspTelemetry t;
    // Bit 7 of byte 4 is the transmit flag (transmitRecord sets 0x80); in receive the tests put
    // the hang flag in bit 6 and the DAC code in the low bits.
    t.Telemetry[4] = 0; // receive
    return t;
}

DspTelemetry transmitRecord() {
    DspTelemetry t;
    t.Telemetry[4] = 0x80;
    return t;
}

// The serial line as a queue of bytes that have arrived; reads past the end time out.
class ByteLine : public TelemetryByteSource {
public:
    explicit ByteLine(std::vector<uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
    // An empty queue adds the requested time-out to waitedMs and fails, so a test can tell how
    // long the reader was willing to wait; reads counts only bytes actually delivered.
    bool readByte(uint8_t& b, int timeoutMs) override {
        if (bytes_.empty()) {
            waitedMs += timeoutMs;
            return false;
        }
        b = bytes_.front();
        bytes_.pop_front();
        ++reads;
        return true;
    }
    size_t available() override { return bytes_.size(); }
    // Clamps n to what is queued, so asking to drop more than has arrived empties the line instead
    // of erasing past its end; discarded counts the bytes really dropped.
    void discard(size_t n) override {
        n = std::min(n, bytes_.size());
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<long>(n));
        discarded += n;
    }
    size_t left() const { return bytes_.size(); }
    int waitedMs = 0;
    size_t reads = 0, discarded = 0;

private:
    std::deque<uint8_t> bytes_;
};

// Two '~' sync bytes, then 22 body bytes fill, fill + 1, …, fill + 21; with fill 0x30 the last is
// 0x45, which the reader puts in Telemetry[23].
std::vector<uint8_t> frame(uint8_t fill) {
    std::vector<uint8_t> f{'~', '~'};
    for (int i = 0; i < 22; ++i)
        f.push_back(static_cast<uint8_t>(fill + i));
    return f;
}

} // namespace

// The cases fit 6 dB per S unit up to S9 (6 gives S1, 59 gives S9) and the excess over 60 above it
// (84 gives S9+30dB); 255 shows there is no cap on that excess.
TEST(DspTelemetryDisplay, SmeterTexts) {
    struct Case {
        uint8_t n;
        const char* text;
    } cases[] = {
        {70, "70dB/S0  =  S9+10dB"},    {59, "59dB/S0  =  S9"},      {0, "0dB/S0  =  S0"},
        {60, "60dB/S0  =  S9+0dB"},     {84, "84dB/S0  =  S9+30dB"}, {6, "6dB/S0  =  S1"},
        {255, "255dB/S0  =  S9+200dB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmeterText(c.n), c.text) << int(c.n);
}

// The segment count is the bar value's bit length: 0x100 has 9 significant bits, 0x7FF has 11 and
// 0 has none.
TEST(DspTelemetryDisplay, SmeterSegmentsAreSignificantBitsOfTheBarValue) {
    struct Case {
        uint16_t bar;
        int segments;
    } cases[] = {{0x800, 12}, {1, 1}, {0, 0}, {0xFFF, 12}, {0x7FF, 11}, {0x100, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(SmeterSegments(c.bar), c.segments) << c.bar;

    // The bar value is the low nibble of byte 21 and byte 22; the ADC nibble does not leak into it.
    DspTelemetry t;
    // 0xF8 splits into an ADC nibble of 15 (high) and a bar nibble of 8 (low), which becomes bits
    // 8 to 11 of the bar value.
    t.Telemetry[21] = 0xF8;
    t.Telemetry[22] = 0x00;
    EXPECT_EQ(t.barValue(), 0x800);
    EXPECT_EQ(t.adcSteps(), 15);
}

// The cases fit 6 dB per doubling with 32768 at 90 dB (16384 gives 84); 0 and 1 both read 0 dB;
// the percent is the level over 32768, so 65535 shows 2.00.
TEST(DspTelemetryDisplay, LevelsInDbHexAndPercent) {
    struct Case {
        uint16_t w;
        int db;
        const char* hex;
        const char* percent;
    } cases[] = {
        {32768, 90, "8000", "1.00"}, {16384, 84, "4000", "0.50"}, {0, 0, "0000", "0.00"},
        {1, 0, "0001", "0.00"},      {65535, 96, "FFFF", "2.00"}, {3277, 70, "0CCD", "0.10"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LevelDb(c.w), c.db) << c.w;
        EXPECT_EQ(LevelHex(c.w), c.hex) << c.w;
        EXPECT_EQ(LevelPercent(c.w), c.percent) << c.w;
    }
    // Halves go to the even neighbour.
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    // A negative half rounds to the even 0, not away from zero.
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
}

TEST(DspTelemetryDisplay, TestPointRowsTakeTheirLevelsFromTheirBytes) {
    DspTelemetry t;
    // Give each row's level bytes the row number as level.
    for (int row = 1; row <= 8; ++row)
        putBe16(&t.Telemetry[TestPointLevelOffset(row)], static_cast<uint16_t>(0x100 * row + row));
    for (int row = 1; row <= 8; ++row)
        EXPECT_EQ(t.level(row), 0x100 * row + row);
    // Row offsets into Telemetry: row 1 reads bytes 2–3, row 8 reads bytes 5–6.
    const size_t expected[] = {2, 17, 7, 9, 13, 15, 11, 5};
    for (int row = 1; row <= 8; ++row)
        EXPECT_EQ(TestPointLevelOffset(row), expected[row - 1]);
    // The second argument picks the transmit names, so each row shows a receive or a transmit test
    // point.
    EXPECT_STREQ(TestPointName(1, false), "Rx input");
    EXPECT_STREQ(TestPointName(1, true), "Mic input");
    EXPECT_STREQ(TestPointName(8, false), "Rx AF out");
    EXPECT_STREQ(TestPointName(8, true), "Tx IF out");
}

// The cases fit this chain: g from the table for the DAC code, adc as nibble × 1.5 rounded half to
// even (15 × 1.5 = 22.5 gives 22), agc as gain byte − 28 held between 0 and 72 (48 gives 20), and
// total as their sum (41 + 22 + 72 = 135).
TEST(DspTelemetryDisplay, GainChain) {
    const Ad603Table table = risingTable();
    struct Case {
        uint8_t gainByte, dac, adcNibble;
        int g, adc, agc, total;
    } cases[] = {
        {20, 10, 0, 0, 0, 0, 0},        // AGC below its floor gives 0 dB
        {120, 10, 0, 0, 0, 72, 72},     // and is limited to 72
        {28, 25, 3, 15, 4, 0, 19},      // 3 x 1.5 = 4.5 rounds to 4
        {50, 63, 5, 0, 8, 22, 30},      // no entry reaches code 63: gain 0; 7.5 rounds to 8
        {100, 51, 15, 41, 22, 72, 135}, // the longest chain
    };
    for (const Case& c : cases) {
        DspTelemetry t = receiveRecord();
        // Overwrites the whole of byte 4; DAC codes below 0x40 leave the hang and transmit bits
        // clear.
        t.Telemetry[4] = c.dac;
        t.Telemetry[21] = static_cast<uint8_t>(c.adcNibble << 4);
        t.Telemetry[23] = c.gainByte;
        const GainChain g = ComputeGainChain(t, table);
        EXPECT_EQ(g.g, c.g) << int(c.gainByte);
        EXPECT_EQ(g.adc, c.adc) << int(c.gainByte);
        EXPECT_EQ(g.agc, c.agc) << int(c.gainByte);
        EXPECT_EQ(g.total, c.total) << int(c.gainByte);
    }
}

TEST(DspTelemetryDisplay, PowerAndSwrSegments) {
    // The cases fit SWR segments = (swr100 − 100) / 10: 150 gives 5 and 400 gives 30.
    EXPECT_EQ(SwrSegments(150), 5);
    EXPECT_EQ(SwrSegments(100), 0);
    EXPECT_EQ(SwrSegments(400), 30);
    EXPECT_EQ(SwrSegments(50), -5); // below 1.0: the meter shows it as 0
    // The cases fit power segments = 30 × reading / full scale, truncated: 65535 × 30 / 20 =
    // 98302.5 gives 98302.
    EXPECT_EQ(PowerSegments(70, 140), 15);
    EXPECT_EQ(PowerSegments(140, 140), 30);
    EXPECT_EQ(PowerSegments(65535, 20), 98302); // over full scale: the meter caps it
    // A full scale of 0 leaves the meter at 0 instead of dividing by it.
    EXPECT_EQ(PowerSegments(100, 0), 0);
    EXPECT_EQ(PowerSegments(0, 0), 0);
}

TEST(DspTelemetryDisplay, PowerScaleReplyAndLabels) {
    PowerScale s;
    const uint8_t reply[] = {0x96, 0x00, 0x4B, 0x00};
    // The reply holds two little-endian 16-bit full scales: 0x0096 forward is 150 and 0x004B
    // reflected is 75.
    EXPECT_TRUE(DecodePowerScale(reply, 4, s));
    EXPECT_EQ(s.FwdFullScale, 150);
    EXPECT_EQ(s.RefFullScale, 75);
    // A short reply falls back to 140 and 20.
    EXPECT_FALSE(DecodePowerScale(reply, 3, s));
    EXPECT_EQ(s.FwdFullScale, 140);
    EXPECT_EQ(s.RefFullScale, 20);

    using L = std::array<std::string, 3>;
    // The listed scales get labels at a thirtieth, fifteenth and tenth of full scale; 75 keeps one
    // decimal.
    EXPECT_EQ(PowerScaleLabels(75), (L{"2.5", "5.0", "7.5"}));
    EXPECT_EQ(PowerScaleLabels(150), (L{"5", "10", "15"}));
    EXPECT_EQ(PowerScaleLabels(300), (L{"10", "20", "30"}));
    EXPECT_EQ(PowerScaleLabels(750), (L{"25", "50", "75"}));
    EXPECT_EQ(PowerScaleLabels(1500), (L{"50", "100", "150"}));
    // Scales not in the list, 140 and 0 among them, get the same labels as 1500.
    EXPECT_EQ(PowerScaleLabels(140), (L{"50", "100", "150"}));
    EXPECT_EQ(PowerScaleLabels(0), (L{"50", "100", "150"}));
}

TEST(DspTelemetryDisplay, BarGeometry) {
    // Test-point bar: cell a from 4a - 2 to 4a, 3 pixels inside, coloured by tens.
    const BarCell first = TestPointBarCell(1);
    // Cell 1 spans x = 2 to 4, by the rule of cell a from 4a − 2 to 4a.
    EXPECT_EQ(first.x0, 2);
    EXPECT_EQ(first.x1, 4);
    EXPECT_EQ(first.inset, 3);
    EXPECT_EQ(first.rgb, 0x808080u); // gray
    // The colour changes after each multiple of ten (10 and 11 differ) and stays red from 81 up.
    const std::pair<int, uint32_t> colours[] = {
        {10, 0x808080}, {11, 0x808000}, {21, 0x008080}, {31, 0x800000}, {41, 0x000080}, {51, 0x800080},
        {61, 0x008000}, {71, 0x0000FF}, {81, 0xFF0000}, {91, 0xFF0000}, {96, 0xFF0000}};
    for (auto [a, rgb] : colours)
        EXPECT_EQ(TestPointBarColour(a), rgb) << a;

    // Gain bar: g blue, adc red, agc gray, 5 pixels inside; the rest dark green, 3 inside.
    const int g = 2, adc = 3, agc = 1;
    // With g = 2, adc = 3 and agc = 1: cells 1–2 blue, 3–5 red, 6 gray, and cell 7 already in the
    // dark-green rest.
    const uint32_t expected[] = {0x0000FF, 0x0000FF, 0xFF0000, 0xFF0000, 0xFF0000, 0x808080, 0x008000};
    for (int a = 1; a <= 7; ++a) {
        const BarCell c = GainBarCell(a, g, adc, agc);
        EXPECT_EQ(c.rgb, expected[a - 1]) << a;
        EXPECT_EQ(c.inset, a <= 6 ? 5 : 3) << a;
        EXPECT_EQ(c.x0, 4 * a - 2);
        EXPECT_EQ(c.x1, 4 * a);
    }
    // The last cell ends at 4 × GainBarCells.
    EXPECT_EQ(GainBarCell(GainBarCells, 0, 0, 0).x1, 492);
}

TEST(DspMonitor, ReceiveRecordFillsEveryDisplay) {
    DspMonitor m;
    // Opening state: receive names, zero levels.
    EXPECT_EQ(m.display().points[0].NAME, "Rx input");
    EXPECT_EQ(m.display().points[0].HEX, "0000");
    EXPECT_EQ(m.display().points[0].PERCENT, "0.00");
    // The minimum starts at 90, the top of the dB range, so the first reading lowers it.
    EXPECT_EQ(m.PeakMin()[0], 90);
    // The gain chain is not known before a receive record.
    EXPECT_FALSE(m.display().showGain);

    DspTelemetry t = receiveRecord();
    // Byte 4 carries the hang bit 0x40 with DAC code 25 in the low bits and bit 7 clear for
    // receive.
    t.Telemetry[4] = 0x40 | 25; // hang, DAC code 25
    putBe16(&t.Telemetry[2], 32768);
    putBe16(&t.Telemetry[5], 16384);
    t.Telemetry[19] = 70;
    t.Telemetry[20] = 1;
    // 0x38 gives ADC nibble 3 (4.5 dB rounds to 4) and bar nibble 8 (bar 0x800, 12 segments).
    t.Telemetry[21] = 0x38; // ADC 3 steps, bar high nibble 8
    t.Telemetry[22] = 0x00;
    t.Telemetry[23] = 48; // AGC 20 dB
    putLe16(&t.Telemetry[24], 100);
    // The gain line adds AD603 15 dB (DAC 25 in the rising table), ADC 4 dB and AGC 20 dB (byte
    // 48) to 39 dB, which gain.METER also holds.
    const MonitorDisplay& d = m.Update(t, risingTable(), DefaultPowerScale);
    EXPECT_FALSE(d.transmitting);
    EXPECT_EQ(d.ss, "70dB/S0  =  S9+10dB");
    EXPECT_TRUE(d.showSUnits);
    EXPECT_EQ(d.s930, "S9 + 30dB");
    EXPECT_TRUE(d.hang);
    // Byte 20 set to 1 shows as a spike here; TransmitRecord sets the same byte and gets no spike.
    EXPECT_TRUE(d.spike);
    EXPECT_EQ(d.smeter, 12);
    EXPECT_EQ(d.points[0].DB, 90);
    EXPECT_EQ(d.points[0].PERCENT, "1.00");
    EXPECT_EQ(d.points[7].DB, 84);
    EXPECT_EQ(d.points[7].HEX, "4000");
    EXPECT_EQ(d.points[1].DB, 0);
    EXPECT_EQ(d.ad603, "AD603");
    EXPECT_EQ(d.dac, "dac 38");
    EXPECT_EQ(d.ad603gain, "AD603 gain 15dB");
    EXPECT_EQ(d.adc, "ADC 4dB");
    EXPECT_EQ(d.agc, "AGC 20dB");
    EXPECT_EQ(d.gainLeft, "Gain 39dB");
    EXPECT_EQ(d.gainRight, "84dB");
    EXPECT_TRUE(d.showGain);
    EXPECT_EQ(d.gain.METER, 39);
    EXPECT_EQ(d.gain.GAIN, 15);
    // Receive: the power meters rest whatever the record says.
    EXPECT_EQ(d.fwd, 0);
    EXPECT_EQ(d.swr, 0);
}

TEST(DspMonitor, TransmitRecord) {
    DspMonitor m;
    DspTelemetry t = transmitRecord();
    t.Telemetry[4] |= 0x40; // hang bit ignored in transmit
    t.Telemetry[20] = 1;
    // In transmit byte 23 is the VOGAD gain: the cases fit byte − 64, so 70 gives 6 dB and 60
    // gives −4 dB.
    t.Telemetry[23] = 70;
    // Forward 70 at byte 24, reflected 10 at byte 26 and SWR × 100 of 150 at byte 28, each
    // little-endian; the default scale gives 15, 15 and 5 segments, as full scales of 140 and 20
    // would.
    putLe16(&t.Telemetry[24], 70);
    putLe16(&t.Telemetry[26], 10);
    putLe16(&t.Telemetry[28], 150);
    const MonitorDisplay& d = m.Update(t, risingTable(), DefaultPowerScale);
    EXPECT_TRUE(d.transmitting);
    EXPECT_EQ(d.ss, "");
    EXPECT_FALSE(d.showSUnits);
    EXPECT_EQ(d.s930, "Tx out");
    EXPECT_FALSE(d.hang);
    EXPECT_FALSE(d.spike);
    EXPECT_EQ(d.points[0].NAME, "Mic input");
    EXPECT_EQ(d.points[7].NAME, "Tx IF out");
    EXPECT_EQ(d.ad603gain, "VOGAD gain 6dB");
    EXPECT_EQ(d.dac, "");
    EXPECT_EQ(d.agc, "");
    EXPECT_FALSE(d.showGain);
    EXPECT_EQ(d.fwd, 15);
    EXPECT_EQ(d.ref, 15);
    EXPECT_EQ(d.swr, 5);

    // A VOGAD byte below 64 gives a negative gain; a zero full scale keeps its meter at 0.
    t.Telemetry[23] = 60;
    const MonitorDisplay& d2 = m.Update(t, risingTable(), PowerScale{0, 0});
    EXPECT_EQ(d2.ad603gain, "VOGAD gain -4dB");
    EXPECT_EQ(d2.fwd, 0);
    EXPECT_EQ(d2.ref, 0);
}

TEST(DspMonitor, ExtremesRunAndZero) {
    DspMonitor m;
    DspTelemetry t = receiveRecord();
    const Ad603Table table = risingTable();
    // Levels 16384, 32768 and 3277 are 84, 90 and 70 dB, so the run ends at 70 with a maximum of
    // 90 and a spread of 20.
    for (uint16_t w : {16384, 32768, 3277}) {
        putBe16(&t.Telemetry[2], w);
        m.Update(t, table, DefaultPowerScale);
    }
    const TestPointRecord& r = m.display().points[0];
    EXPECT_EQ(r.DB, 70);
    EXPECT_EQ(r.MAX, 90);
    EXPECT_EQ(r.MIN, 70);
    EXPECT_EQ(r.DIFF, 20);
    // A level of 0 counts as 0 dB in the minimum.
    EXPECT_EQ(m.display().points[1].MIN, 0);

    // Zeroing resets the maximum to 0 and the minimum to 90, so the next reading sets both.
    m.ZeroMaxMin();
    EXPECT_EQ(m.PeakMax()[0], 0);
    EXPECT_EQ(m.PeakMin()[0], 90);
    m.Update(t, table, DefaultPowerScale);
    EXPECT_EQ(m.display().points[0].MAX, 70);
    EXPECT_EQ(m.display().points[0].MIN, 70);
    EXPECT_EQ(m.display().points[0].DIFF, 0);
}

TEST(DspTelemetryRecord, UsbReplyMustBeWhole) {
    DspTelemetry t;
    t.Telemetry[19] = 33;
    std::array<uint8_t, 30> reply{};
    reply[19] = 70;
    // A 29-byte reply is refused and the record keeps its old byte 19.
    EXPECT_FALSE(DecodeUsbTelemetry(reply.data(), 29, t));
    EXPECT_EQ(t.Telemetry[19], 33);
    EXPECT_TRUE(DecodeUsbTelemetry(reply.data(), 30, t));
    EXPECT_EQ(t.Telemetry[19], 70);
}

TEST(DspTelemetryRecord, SerialFrameKeepsThePowerBytes) {
    DspTelemetry t;
    putLe16(&t.Telemetry[24], 77);
    std::array<uint8_t, TelemetrySerialBody> body{};
    std::iota(body.begin(), body.end(), uint8_t{1});
    // The serial body fills bytes 2 to 23 only: body byte 1 lands in Telemetry[2], byte 22 in
    // Telemetry[23], and the forward reading at bytes 24–25 keeps its 77.
    DecodeSerialTelemetry(body, t);
    EXPECT_EQ(t.Telemetry[2], 1);
    EXPECT_EQ(t.Telemetry[23], 22);
    EXPECT_EQ(t.forward(), 77);
}

TEST(DspTelemetrySerial, FindsTheFrameAfterNoise) {
    std::vector<uint8_t> bytes{0x00, 0x41, 0x13};
    const auto f = frame(0x30);
    bytes.insert(bytes.end(), f.begin(), f.end());
    ByteLine line(bytes);
    DspTelemetry t;
    // The three noise bytes in front are skipped while hunting for "~~"; the line ends empty, so
    // the frame was read whole.
    EXPECT_EQ(ReadTelemetrySerial(line, t), SerialTelemetryResult::Frame);
    EXPECT_EQ(t.Telemetry[2], 0x30);
    EXPECT_EQ(t.Telemetry[23], 0x30 + 21);
    EXPECT_EQ(line.left(), 0u);
}

TEST(DspTelemetrySerial, FailuresLeaveTheRecordAlone) {
    struct Case {
        std::vector<uint8_t> bytes;
        SerialTelemetryResult result;
    } cases[] = {
        {{}, SerialTelemetryResult::NoStart},                             // silent DSP
        {{'~', 'x', 1, 2, 3}, SerialTelemetryResult::NoSync},             // second byte not "~"
        {{'~', '~', 1, 2, 3}, SerialTelemetryResult::Truncated},          // frame cut short
        {std::vector<uint8_t>(40, 0x55), SerialTelemetryResult::NoStart}, // noise without "~"
    };
    for (const Case& c : cases) {
        ByteLine line(c.bytes);
        DspTelemetry t;
        t.Telemetry[2] = 0xAB;
        EXPECT_EQ(ReadTelemetrySerial(line, t), c.result) << c.bytes.size();
        // Every failure leaves the 0xAB marker in place, so nothing from a partial frame reaches
        // the record.
        EXPECT_EQ(t.Telemetry[2], 0xAB);
    }
}

TEST(DspTelemetrySerial, TheHuntIsBounded) {
    // A silent line costs one start time-out, not an endless wait.
    ByteLine silent({});
    DspTelemetry t;
    SerialTelemetryLimits limits;
    EXPECT_EQ(ReadTelemetrySerial(silent, t, limits), SerialTelemetryResult::NoStart);
    // Only one timed read happens on a silent line, and it waits exactly startTimeoutMs.
    EXPECT_EQ(silent.waitedMs, limits.startTimeoutMs);

    // A line that arrives byte by byte (nothing waiting at the start) with endless noise: the reader
    // gives up after maxSkipped bytes. (Nothing is waiting, so nothing counts as stale.)
    class NoisyLine : public TelemetryByteSource {
    public:
        bool readByte(uint8_t& b, int) override {
            b = 0x55;
            ++reads;
            return true;
        }
        size_t available() override { return 0; }
        void discard(size_t) override {}
        size_t reads = 0;
    } noisy;
    EXPECT_EQ(ReadTelemetrySerial(noisy, t, limits), SerialTelemetryResult::NoStart);
    // The count is the first read plus maxSkipped more, after which the hunt gives up with
    // NoStart.
    EXPECT_EQ(noisy.reads, limits.maxSkipped + 1);
}

// Four frames are already waiting; the older ones are dropped as stale and only the last (fill
// 0x40) is decoded.
TEST(DspTelemetrySerial, StaleFramesAreSkippedForTheNewest) {
    std::vector<uint8_t> bytes;
    for (uint8_t fill : {0x10, 0x20, 0x30, 0x40}) {
        const auto f = frame(fill);
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    ByteLine line(bytes);
    DspTelemetry t;
    EXPECT_EQ(ReadTelemetrySerial(line, t), SerialTelemetryResult::Frame);
    EXPECT_EQ(t.Telemetry[2], 0x40);
    EXPECT_EQ(line.left(), 0u);
}

TEST(SimTelemetry, MovesAndStaysDecodable) {
    const Ad603Table table = risingTable();
    DspMonitor m;
    std::vector<int> smeter, fwd;
    bool sawHang = false, sawSpike = false, sawStrong = false;
    for (int i = 0; i < 200; ++i) {
        DspTelemetry t;
        // Records are 180 ms apart across 36 s of simulated receive; each must decode, stay within
        // the meter limits and, across the run, show hang, a spike and a strong signal.
        const auto r = SimTelemetryRecord(i * 180.0, false);
        ASSERT_TRUE(DecodeUsbTelemetry(r.data(), r.size(), t));
        const MonitorDisplay& d = m.Update(t, table, DefaultPowerScale);
        EXPECT_FALSE(d.transmitting);
        EXPECT_LE(t.smeterDb(), 90);
        EXPECT_LE(d.gain.AGCDB, 72);
        smeter.push_back(d.smeter);
        sawHang |= d.hang;
        sawSpike |= d.spike;
        sawStrong |= t.smeterDb() >= 60;
    }
    EXPECT_TRUE(sawHang);
    EXPECT_TRUE(sawSpike);
    EXPECT_TRUE(sawStrong);
    const auto [lo, hi] = std::minmax_element(smeter.begin(), smeter.end());
    EXPECT_GE(*hi - *lo, 4) << "the S-meter should move";

    for (int i = 0; i < 100; ++i) {
        DspTelemetry t;
        const auto r = SimTelemetryRecord(i * 180.0, true);
        // The decode result is not checked here, unlike the receive loop.
        DecodeUsbTelemetry(r.data(), r.size(), t);
        const MonitorDisplay& d = m.Update(t, table, PowerScale{150, 75});
        EXPECT_TRUE(d.transmitting);
        EXPECT_GE(d.swr, 0);
        EXPECT_LE(d.fwd, 30);
        fwd.push_back(d.fwd);
    }
    const auto [flo, fhi] = std::minmax_element(fwd.begin(), fwd.end());
    // Transmit records with a 150 and 75 scale must keep forward within 30 segments and vary by at
    // least 10.
    EXPECT_GE(*fhi - *flo, 10) << "the power should follow the voice";

    // The serial body is bytes 2..23 of the same record.
    const auto r = SimTelemetryRecord(1234, false);
    // At the same time value the serial body equals the USB record from byte 2 on.
    const auto body = SimTelemetryBody(1234, false);
    EXPECT_TRUE(std::equal(body.begin(), body.end(), r.begin() + 2));
}
