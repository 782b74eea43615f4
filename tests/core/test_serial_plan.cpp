/*
 * Checks the step lists that dsp/SerialPlan builds for a DSP code image, for a direct parameter
 * set and for one parameter change, and the player that runs such a list into a sink. A plan is a
 * vector of SerialStep values of kinds such as Open, Write, Pause, Label and Pump. planBytes and
 * planPauseMs flatten it into the byte stream and the summed delay that the tests compare.
 * playSerialPlan takes its pauses from the pacer installed with setPacer, so the last test
 * installs a VirtualPacer and clears it again before it returns.
 */
#include "base/Pacer.h"
#include "dsp/SerialPlan.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarnix;

namespace {

using K = SerialStep::Kind;

// A small image of the serial target: head, one record, trailer, tail.
std::vector<uint8_t> smallImage() {
    std::string s = "$$$\r";
    s += std::string("$DP\x02\x00\x00\x01\x12\x34\x56", 10);
    s += std::string("$DP\x37\xFE\x00\x01\x00\x10\x00\r", 11);
    s += "#######";
    return {s.begin(), s.end()};
}

// Stands in for the serial line: it keeps every accepted byte and, in call order, the open, close
// and label events. With failAfter at -1 every write succeeds. With failAfter set to some n of 0
// or more, the write that would add byte n+1 is refused, so exactly n bytes are kept.
class RecordingSink : public SerialSink {
public:
    bool open() override {
        events.push_back("open");
        return true;
    }
    bool write(uint8_t b) override {
        if (failAfter >= 0 && static_cast<int>(bytes.size()) == failAfter)
            return false;
        bytes.push_back(b);
        return true;
    }
    void close() override { events.push_back("close"); }
    void label(const std::string& t) override { events.push_back(t); }
    std::vector<uint8_t> bytes;
    std::vector<std::string> events;
    int failAfter = -1;
};

} // namespace

TEST(SerialCodePlan, LineCarriesLoadStartImageAndStartFrame) {
    auto image = smallImage();
    SerialPlan plan = serialCodePlan(image);
    auto bytes = planBytes(plan);
    // The expected line is the three-byte load start frame, then the image unchanged, then the
    // six-byte start frame.
    std::vector<uint8_t> want = {0x7E, 0x6F, 0x00};
    want.insert(want.end(), image.begin(), image.end());
    for (int b : {'$', 'G', 'O', '\0', '\0', '\r'})
        want.push_back(static_cast<uint8_t>(b));
    EXPECT_EQ(bytes, want);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10),
              (std::vector<uint8_t>{0x7E, 0x6F, 0x00, '$', '$', '$', '\r', '$', 'D', 'P'}));

    // Pauses: 30 after the load start frame, 20 before every "$" of the image, 100 after the image
    // and after the start frame.
    std::vector<int> pauses;
    for (const auto& s : plan)
        if (s.kind == K::Pause)
            pauses.push_back(s.ms);
    // smallImage holds five "$" characters, three in its head and one at the start of each of its
    // two records, so eight pauses are expected: 1 + 5 + 2.
    size_t dollars = static_cast<size_t>(std::count(image.begin(), image.end(), '$'));
    ASSERT_EQ(pauses.size(), 1 + dollars + 2);
    EXPECT_EQ(pauses.front(), 30);
    EXPECT_TRUE(std::all_of(pauses.begin() + 1, pauses.end() - 2, [](int ms) { return ms == 20; }));
    EXPECT_EQ(pauses[pauses.size() - 2], 100);
    EXPECT_EQ(pauses.back(), 100);
    // Every "$" on the line comes right after a pause (labels and message pumps aside).
    const SerialStep* last = nullptr;
    // last points at the previous step that is neither a label nor a pump, so those steps may sit
    // between a pause and its "$" without failing the check.
    for (const auto& s : plan) {
        if (s.kind == K::Write && s.byte == '$') {
            ASSERT_TRUE(last);
            EXPECT_EQ(last->kind, K::Pause);
        }
        if (s.kind != K::Label && s.kind != K::Pump)
            last = &s;
    }
    EXPECT_EQ(plan.front().kind, K::Open);
    EXPECT_EQ(plan.back().kind, K::Close);
}

TEST(SerialCodePlan, ProgressLabelEveryHundredBytes) {
    // 250 bytes of 0x11 hold no "$", so the only pauses are the 30 after the load start frame and
    // the two of 100. Labels fall at offsets 0, 100 and 200, followed by the closing count.
    std::vector<uint8_t> image(250, 0x11);
    SerialPlan plan = serialCodePlan(image);
    std::vector<std::string> labels;
    for (const auto& s : plan)
        if (s.kind == K::Label)
            labels.push_back(s.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"bytes:  0", "bytes:  100", "bytes:  200",
                                                "DSP codes: 250 bytes send to DSP."}));
    EXPECT_EQ(planPauseMs(plan), 30 + 100 + 100);
}

TEST(DirectParamPlan, SendsTheGreenSsbValuesAndDerivesParameter65) {
    // 255 fills every slot, so only parameters 20 and 63 carry values. The expected stream still
    // sends parameters 5 and 6 as 0 and adds parameter 65, which 60 in parameter 63 turns into 90.
    // All of this sits between the mode-on pair (0x6C, 1) and the mode-off pair (0x6C, 0), 21
    // bytes in all.
    std::array<uint8_t, 100> green;
    green.fill(255);
    green[20] = 7;
    green[63] = 60;
    SerialPlan plan = directParamPlan(green);
    EXPECT_EQ(planBytes(plan),
              (std::vector<uint8_t>{0x7E, 0x6C, 0x01, 0x7E, 0x05, 0x00, 0x7E, 0x06, 0x00, 0x7E, 0x14,
                                    0x07, 0x7E, 0x3F, 60,   0x7E, 0x41, 90,   0x7E, 0x6C, 0x00}));
    // 50 ms before and after the mode-on pair, 50 ms before the mode-off pair, 2 ms before every byte.
    EXPECT_EQ(planPauseMs(plan), 50 * 3 + 2 * 21);
    EXPECT_EQ(plan.front().kind, K::Open);
    EXPECT_EQ(plan.back().kind, K::Close);
    // The set in memory changes as the send changes it.
    EXPECT_EQ(green[5], 0);
    EXPECT_EQ(green[6], 0);
    EXPECT_EQ(green[65], 90);
    EXPECT_EQ(green[20], 7);
}

TEST(DirectParamPlan, AMarkerInParameter63LeavesParameter65Alone) {
    // 255 is no value and the green set has no green value for 254 to stand for: nothing to derive.
    for (uint8_t marker : {uint8_t{254}, uint8_t{255}}) {
        std::array<uint8_t, 100> green;
        green.fill(255);
        green[63] = marker;
        green[65] = 77;
        auto bytes = planBytes(directParamPlan(green));
        EXPECT_EQ(green[65], 77) << int(marker);
        const std::vector<uint8_t> pair65{0x7E, 65, 77};
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), pair65.begin(), pair65.end()), bytes.end())
            << int(marker);
    }
}

TEST(DirectParamPlan, MarkersAndValuesBelow254) {
    std::array<uint8_t, 100> green;
    green.fill(255);
    green[3] = 1;
    green[30] = 0;
    green[31] = 253;
    green[32] = 254; // "use the green value" in the green set: sends the value as it is
    green[63] = 100;
    auto bytes = planBytes(directParamPlan(green));
    // Slots at 255 are skipped, while 0, 253 and 254 are sent as they are. Here 100 in parameter
    // 63 derives 120 for parameter 65.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x7E, 108,  1,    0x7E, 3,    1,    0x7E, 5,    0,    0x7E,
                                           6,    0,    0x7E, 30,   0,    0x7E, 31,   253,  0x7E, 32,
                                           254,  0x7E, 63,   100,  0x7E, 65,   120,  0x7E, 108,  0}));
}

TEST(SerialParamChange, FiveBytesThenThirtyMs) {
    auto plan = serialParamChange(42, 9);
    // The change is the 0x7E marker, the parameter number and the value, then two more 0x7E bytes,
    // followed by a single 30 ms pause.
    EXPECT_EQ(planBytes(plan), (std::vector<uint8_t>{0x7E, 42, 9, 0x7E, 0x7E}));
    EXPECT_EQ(planPauseMs(plan), 30);
}

TEST(PlaySerialPlan, PausesThroughThePacerAndStopsAtAFailedWrite) {
    VirtualPacer v;
    setPacer(&v);
    RecordingSink sink;
    auto plan = serialCodePlan(smallImage());
    EXPECT_TRUE(playSerialPlan(plan, sink));
    EXPECT_EQ(sink.bytes, planBytes(plan));
    // The virtual pacer's total equals the plan's summed pauses, so the player waits only through
    // the pacer.
    EXPECT_EQ(v.totalPaused(), planPauseMs(plan));
    EXPECT_EQ(sink.events.front(), "open");
    EXPECT_EQ(sink.events.back(), "close");

    RecordingSink failing;
    // The sixth write is refused: the player returns false with five bytes delivered and still
    // closes the sink.
    failing.failAfter = 5;
    EXPECT_FALSE(playSerialPlan(plan, failing));
    EXPECT_EQ(failing.bytes.size(), 5u);
    EXPECT_EQ(failing.events.back(), "close");
    // Cleared so that later tests do not pace through this stack object once it is gone.
    setPacer(nullptr);
}
