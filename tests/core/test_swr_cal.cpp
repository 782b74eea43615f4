// The SWR meter calibration record, its file, the normalisation, the step tables, the payload and
// the conversion of live readings.
#include "base/ByteOrder.h"
#include "base/Files.h"
#include "calibration/SwrCal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

namespace tarnix::test {

namespace {

// A working record with points 1.. as (ADC, watts x 100) pairs, the rest zero.
SwrCalRecord withPoints(std::initializer_list<SwrCalPoint> points) {
    SwrCalRecord r;
    size_t i = 0;
    for (const SwrCalPoint& p : points)
        r.Points[i++] = p;
    return r;
}

// The worked example: six points, the last at ADC 500.
SwrCalRecord example() {
    return withPoints({{0, 0}, {100, 500}, {200, 1200}, {300, 2000}, {400, 3000}, {500, 4200}});
}

std::array<int32_t, SwrCalPoints> wattsOf(const SwrCalRecord& normalised) {
    std::array<int32_t, SwrCalPoints> w{};
    for (size_t k = 0; k < SwrCalPoints; ++k)
        w[k] = normalised.Points[k].CentiWatts;
    return w;
}

std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "tarnix_swr_" + name;
}

} // namespace

TEST(SwrCalRecord, FieldsLieAtTheirOffsetsLowByteFirst) {
    SwrCalRecord r;
    r.PowerStep = 0x01020304;
    r.FullScaleWatts = 150;
    r.MismatchSeconds = 6;
    r.MismatchWattsX10 = -300;
    r.Comment = "Dummy load, 50 ohm";
    r.Points[0] = {0, 0};
    r.Points[1] = {1023, 15000};
    r.Points[31] = {7, 8};
    r.NormalisedCentiWatts[1] = 160;
    r.NormalisedCentiWatts[31] = 5400;
    r.StepAdcCoarse[0] = 171;
    r.StepAdcCoarse[23] = 992;
    r.StepAdcFine[0] = 20;
    r.StepAdcFine[23] = 0x7FFF;
    const auto b = packSwrCalRecord(r);
    ASSERT_EQ(b.size(), 848u);

    const struct {
        size_t offset;
        int32_t value;
    } fields[] = {
        {0, 0x01020304},   {4, 150},        {8, 6},         {12, -300},         {272 + 8, 1023},
        {272 + 12, 15000}, {272 + 248, 7},  {272 + 252, 8}, {528 + 4, 160},     {528 + 124, 5400},
        {656, 171},        {656 + 92, 992}, {752, 20},      {752 + 92, 0x7FFF},
    };
    for (const auto& f : fields)
        EXPECT_EQ(static_cast<int32_t>(le32(&b[f.offset])), f.value) << "offset " << f.offset;
    EXPECT_EQ(b[0], 0x04); // low byte first
    EXPECT_EQ(b[16], r.Comment.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[17]), r.Comment.size()), r.Comment);

    auto back = unpackSwrCalRecord(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, r);
}

TEST(SwrCalRecord, CommentKeepsAtMost255CharactersAndItsLengthByte) {
    for (size_t length : {size_t{0}, size_t{1}, size_t{255}, size_t{300}}) {
        SwrCalRecord r;
        r.Comment = std::string(length, 'x');
        const auto b = packSwrCalRecord(r);
        EXPECT_EQ(b[16], std::min<size_t>(length, 255)) << length;
        auto back = unpackSwrCalRecord(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Comment.size(), std::min<size_t>(length, 255)) << length;
    }
}

TEST(SwrCalFile, WritesAtomicallyReadsBackAndRefusesOtherSizes) {
    const std::string path = tempPath("round.fwd");
    SwrCalRecord r = example();
    r.Comment = "bench";
    r.FullScaleWatts = 150;
    std::string error;
    ASSERT_TRUE(writeSwrCalFile(path, r, &error)) << error;
    EXPECT_EQ(std::filesystem::file_size(path), 848u);
    SwrFileRead read = readSwrCalFile(path);
    ASSERT_EQ(read.status, SwrFileStatus::Ok);
    EXPECT_EQ(read.record, r);

    // A file that is not exactly one record is refused, and the message names it and its size.
    for (size_t size : {size_t{0}, size_t{847}, size_t{849}, size_t{1696}}) {
        const std::string odd = tempPath("odd" + std::to_string(size) + ".fwd");
        ASSERT_TRUE(writeFileAtomic(odd, std::string(size, '\1')));
        SwrFileRead bad = readSwrCalFile(odd);
        EXPECT_EQ(bad.status, SwrFileStatus::WrongSize) << size;
        EXPECT_EQ(bad.size, size);
        const std::string text = swrWrongSizeText(odd, bad.size);
        EXPECT_NE(text.find(odd), std::string::npos);
        EXPECT_NE(text.find(std::to_string(size) + " bytes"), std::string::npos) << text;
    }
    EXPECT_EQ(readSwrCalFile(tempPath("missing.fwd")).status, SwrFileStatus::CannotOpen);

    // A folder that does not exist: nothing written, the reason given.
    EXPECT_FALSE(writeSwrCalFile(tempPath("no/such/folder.fwd"), r, &error));
    EXPECT_FALSE(error.empty());
}

TEST(SwrNormalise, RefusedDataGiveTheirMessageAndChangeNothing) {
    auto falling = [](bool adc) {
        SwrCalRecord r = example();
        r.Points[5] = adc ? SwrCalPoint{350, 4200} : SwrCalPoint{500, 2900};
        r.Points[4] = {400, 3000};
        return r;
    };
    SwrCalRecord adcFall = example();
    adcFall.Points[4] = {90, 3000}; // point 5 below point 4
    adcFall.Points[3] = {300, 2000};
    SwrCalRecord wattsFall = example();
    wattsFall.Points[4] = {400, 1900}; // point 5's watts below point 4's
    SwrCalRecord onlyZeroPoint = withPoints({{250, 100}});
    SwrCalRecord five = withPoints({{0, 0}, {100, 500}, {200, 1200}, {300, 2000}, {400, 3000}});
    SwrCalRecord laterFall = falling(true);
    SwrCalRecord laterWattsFall = falling(false);

    const struct {
        const char* what;
        SwrCalRecord record;
        std::string message;
        MsgButtons button;
    } cases[] = {
        {"new calibration", SwrCalRecord{}, "No ADC data  - Press OK to continue", MsgButtons::Ok},
        {"only point 1 holds data", onlyZeroPoint, "No ADC data  - Press OK to continue", MsgButtons::Ok},
        {"five points", five, "You have only 5 calibration points\n\r  - Press Abort :", MsgButtons::Abort},
        {"ADC falls from 4 to 5", adcFall,
         "ADC value 5 is less than ADC value 4\n\rData cannot be processed.  Press Abort :",
         MsgButtons::Abort},
        {"watts fall from 4 to 5", wattsFall,
         "Watts value 5 is less than Watts value 4\n\rData cannot be processed.  Press Abort :",
         MsgButtons::Abort},
        {"ADC falls from 5 to 6", laterFall,
         "ADC value 6 is less than ADC value 5\n\rData cannot be processed.  Press Abort :",
         MsgButtons::Abort},
        {"watts fall from 5 to 6", laterWattsFall,
         "Watts value 6 is less than Watts value 5\n\rData cannot be processed.  Press Abort :",
         MsgButtons::Abort},
    };
    for (const auto& c : cases) {
        SwrCalRecord working = c.record;
        SwrCalRecord normalised = example(); // anything: it must stay
        const SwrCalRecord normalisedBefore = normalised;
        SwrNormaliseResult r = Normalise(working, normalised);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
        EXPECT_EQ(r.buttons, c.button) << c.what;
        EXPECT_EQ(working, c.record) << c.what;
        EXPECT_EQ(normalised, normalisedBefore) << c.what;

        RecordingMessages shown;
        reportNormalise(r, shown);
        ASSERT_EQ(shown.shown().size(), 1u);
        EXPECT_EQ(shown.shown()[0].icon, MsgIcon::Error);
        EXPECT_EQ(shown.shown()[0].text, c.message);
        EXPECT_EQ(shown.shown()[0].buttons, c.button);
    }
}

TEST(SwrNormalise, TheWorkedExample) {
    SwrCalRecord working = example();
    working.PowerStep = 0;
    working.FullScaleWatts = 150;
    working.MismatchWattsX10 = 300;
    working.MismatchSeconds = 6;
    working.Comment = "six points";
    SwrCalRecord n;
    ASSERT_TRUE(Normalise(working, n).ok);

    const std::array<int32_t, SwrCalPoints> expected = {
        0,    160,  320,  480,  696,  920,  1144, 1392, 1648, 1904, 2200, 2520, 2840, 3192, 3576, 3960,
        5400, 5400, 5400, 5400, 5400, 5400, 5400, 5400, 5400, 5400, 5400, 5400, 5400, 5400, 5400, 5400};
    EXPECT_EQ(wattsOf(n), expected);
    for (int k = 0; k < SwrCalPoints; ++k)
        EXPECT_EQ(n.Points[static_cast<size_t>(k)].Adc, 32 * k);
    EXPECT_EQ(working.NormalisedCentiWatts, expected);
    // The entered points stay as entered; the header is copied.
    EXPECT_EQ(working.Points, example().Points);
    EXPECT_EQ(n.FullScaleWatts, 150);
    EXPECT_EQ(n.MismatchWattsX10, 300);
    EXPECT_EQ(n.MismatchSeconds, 6);
    EXPECT_EQ(n.Comment, "six points");
    // PowerStep 0: every step holds the ADC of the last pair with zero watts.
    for (int i = 0; i < SwrStepEntries; ++i) {
        EXPECT_EQ(working.StepAdcCoarse[static_cast<size_t>(i)], 0);
        EXPECT_EQ(working.StepAdcFine[static_cast<size_t>(i)], 0);
    }
}

TEST(SwrNormalise, EdgesOfTheTable) {
    struct Case {
        const char* what;
        SwrCalRecord record;
        std::vector<std::pair<int, int32_t>> expect; // pair index, watts x 100
    };
    // Equal neighbours pass; the flat part interpolates flat.
    SwrCalRecord equal = withPoints({{0, 0}, {100, 500}, {100, 500}, {300, 2000}, {300, 2000}, {500, 4200}});
    // Data past ADC 992: all 31 steps interpolated, nothing filled.
    SwrCalRecord full =
        withPoints({{0, 0}, {200, 400}, {400, 1600}, {600, 3600}, {800, 6400}, {1023, 10500}});
    // Every point at or below ADC 32: the first step already lies past the last point and stores 0;
    // the fill then takes the last point's larger watts.
    SwrCalRecord low = withPoints({{0, 0}, {5, 10}, {10, 20}, {15, 30}, {20, 40}, {25, 50}});
    // Point 1 is not examined: whatever it holds, pair 0 is (0, 0); its watts still shape the first span.
    SwrCalRecord oddZero = example();
    oddZero.Points[0] = {0, 77};
    // The last point's watts above the extrapolation (500, from the pair before it): the fill uses them.
    SwrCalRecord steepEnd = withPoints({{0, 0}, {100, 100}, {200, 200}, {300, 300}, {400, 400}, {401, 9000}});
    const Case cases[] = {
        {"equal neighbours", equal, {{3, 480}, {4, 710}, {9, 1910}, {15, 3980}, {16, 6400}, {31, 6400}}},
        {"data past 992", full, {{1, 64}, {30, 9341}, {31, 9930}}},
        {"first step past the data", low, {{0, 0}, {1, 0}, {2, 50}, {31, 50}}},
        {"point 1 holds watts", oddZero, {{0, 0}, {1, 212}, {16, 5400}}},
        {"fill from the last point", steepEnd, {{12, 384}, {13, 500}, {14, 9000}, {31, 9000}}},
    };
    for (const Case& c : cases) {
        SwrCalRecord working = c.record, n;
        ASSERT_TRUE(Normalise(working, n).ok) << c.what;
        for (auto [k, w] : c.expect)
            EXPECT_EQ(n.Points[static_cast<size_t>(k)].CentiWatts, w) << c.what << " pair " << k;
    }
}

// Damaged files whose zero point lies far below their first point: straight lines whose steps
// interpolate to exact values. The distance from the zero point goes beyond 32 bits, and distance times
// rise beyond 64; arithmetic narrower than that gives other values in any build (not only undefined
// behaviour a sanitizer reports): far off for the first line, one less for the second.
TEST(SwrNormalise, ZeroPointFarBelowInterpolatesExactly) {
    const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* what;
        SwrCalPoint zero, first;          // the first point repeated up to point 6
        int32_t base, slopeNum, slopeDen; // pair k's watts: base + 32 k * num / den
    } cases[] = {
        {"half a watt per count, beyond 32 bits",
         {-2147483646, 0},
         {2147483646, 2147483646},
         1073741823,
         1,
         2},
        {"one per count, beyond 64 bits", {lo, lo}, {hi, hi}, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SwrCalRecord working = withPoints({c.zero, c.first, c.first, c.first, c.first, c.first}), n;
        ASSERT_TRUE(Normalise(working, n).ok) << c.what;
        for (int k = 1; k < SwrCalPoints; ++k)
            EXPECT_EQ(n.Points[static_cast<size_t>(k)],
                      (SwrCalPoint{32 * k, c.base + 32 * k * c.slopeNum / c.slopeDen}))
                << c.what << ", pair " << k;
    }
}

TEST(SwrNormalise, StepTablesFollowPowerStep) {
    SwrCalRecord working = example();
    working.PowerStep = 100; // 10 W coarse steps, 1 W fine steps
    SwrCalRecord n;
    ASSERT_TRUE(Normalise(working, n).ok);
    // 10 W lies between ADC 160 (9.20 W) and 192 (11.44 W); 20 W between 288 and 320; beyond the
    // table's 54 W every step is the last pair's ADC.
    EXPECT_EQ(working.StepAdcCoarse[0], 171);
    EXPECT_EQ(working.StepAdcCoarse[1], 298);
    EXPECT_EQ(working.StepAdcCoarse[5], 992);
    EXPECT_EQ(working.StepAdcCoarse[23], 992);
    EXPECT_EQ(working.StepAdcFine[0], 20); // 1 W: 100 / 160 of the way to ADC 32
    const auto fine = BuildStepTable(n, 10);
    EXPECT_EQ(std::vector<int32_t>(working.StepAdcFine.begin(), working.StepAdcFine.end()),
              std::vector<int32_t>(fine.begin(), fine.end()));
}

TEST(SwrPayload, LayoutChannelAndChecksum) {
    SwrCalRecord n;
    // The all-zero forward payload: only the count and the "F" add up.
    auto zero = buildSwrCalPayload(n, SwrChannel::Forward);
    EXPECT_EQ(zero.size(), 72u);
    EXPECT_EQ(swrPayloadChecksum(zero), 142);

    SwrCalRecord working = example(), normalised;
    working.FullScaleWatts = 150;
    working.MismatchWattsX10 = 305;
    working.MismatchSeconds = 7;
    ASSERT_TRUE(Normalise(working, normalised).ok);
    normalised.Points[31].CentiWatts = 70000; // only the low 16 bits go
    const struct {
        SwrChannel channel;
        uint8_t letter;
    } channels[] = {{SwrChannel::Forward, 'F'}, {SwrChannel::Reflected, 'R'}};
    for (const auto& c : channels) {
        auto p = buildSwrCalPayload(normalised, c.channel);
        EXPECT_EQ(le16(&p[2]), 160);
        EXPECT_EQ(le16(&p[30]), 3960);
        EXPECT_EQ(le16(&p[62]), 70000 & 0xFFFF);
        EXPECT_EQ(le16(&p[64]), 150);
        EXPECT_EQ(le16(&p[66]), 305);
        EXPECT_EQ(le16(&p[68]), 7);
        EXPECT_EQ(p[70], c.letter);
        EXPECT_EQ(p[71], 0);
        uint32_t sum = 0x00 + 0x48;
        for (uint8_t b : p)
            sum += b;
        EXPECT_EQ(swrPayloadChecksum(p), static_cast<uint16_t>(sum));
    }
}

TEST(SwrAdcToWatts, InterpolatesWithinEachStepAndContinuesTheLastSlope) {
    std::array<int32_t, SwrCalPoints> t{};
    for (size_t k = 0; k < SwrCalPoints; ++k)
        t[k] = static_cast<int32_t>(k * k * 10); // a slope that grows, so each step's slope differs
    const struct {
        uint32_t adc;
        float watts;
    } cases[] = {
        {0, 0.0f},
        {16, 0.05f},                            // half-way to 10
        {32, 0.1f},                             // on an entry
        {1000, (9610 + 610 * 8 / 32.0f) / 100}, // entry 31 with the slope of 30..31 (9610 - 9000)
        {991, (9000 + 610 * 31 / 32.0f) / 100}, // the end of entry 30's step
        {992, 96.1f},
        {1023, (9610 + 610 * 31 / 32.0f) / 100},  // the last entry's slope is that of 30..31
        {1100, (9610 + 610 * 108 / 32.0f) / 100}, // above 1023: the same slope goes on
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(swrAdcToWatts(t, c.adc), c.watts) << c.adc;
}

TEST(SwrCaption, LongPathsLoseLeadingFoldersFirst) {
    auto within = [](size_t n) { return [n](const std::string& s) { return s.size() <= n; }; };
    const std::string p = "/home/ham/radio/calibration/Bramble_default.fwd";
    EXPECT_EQ(shortenPath(p, within(100)), p);
    EXPECT_EQ(shortenPath(p, within(45)), "/home/.../calibration/Bramble_default.fwd");
    EXPECT_EQ(shortenPath(p, within(30)), "/home/.../Bramble_default.fwd");
    EXPECT_EQ(shortenPath(p, within(25)), ".../Bramble_default.fwd");
    EXPECT_EQ(shortenPath(p, within(5)), "Bramble_default.fwd");
    EXPECT_EQ(shortenPath("untitled", within(3)), "untitled");
}

} // namespace tarnix::test
