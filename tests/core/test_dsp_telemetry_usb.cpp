// The DSP monitor's two controller transactions against the simulated controller: the telemetry
// record and the power meters' full scales, with their pauses and their failures.
#include "LinkTestSupport.h"

#include "dsp/DspTelemetry.h"
#include "sim/SimFault.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace tarnix::test {

using DspTelemetryLink = LinkTest;

namespace {

// Bytes that have arrived on the serial line; reads past the end time out.
class QueuedLine : public TelemetryByteSource {
public:
    explicit QueuedLine(const std::vector<uint8_t>& bytes) : bytes_(bytes.begin(), bytes.end()) {}
    bool readByte(uint8_t& b, int) override {
        if (bytes_.empty())
            return false;
        b = bytes_.front();
        bytes_.pop_front();
        return true;
    }
    size_t available() override { return bytes_.size(); }
    void discard(size_t n) override {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<long>(std::min(n, bytes_.size())));
    }

private:
    std::deque<uint8_t> bytes_;
};

} // namespace

TEST_F(DspTelemetryLink, TelemetryRecordMovesAndShortRepliesKeepTheOldOne) {
    SimFtdiDriver& s = connected();
    DspTelemetry t;
    clock.clear();
    ASSERT_TRUE(ReadTelemetryUsb(usb, t));
    EXPECT_EQ(clock.pauses(), std::vector<int>{50});
    EXPECT_FALSE(t.transmitting());
    const auto first = t.Telemetry;

    // Seconds later the station has faded: the record is a different one.
    clock.advance(2500);
    ASSERT_TRUE(ReadTelemetryUsb(usb, t));
    EXPECT_NE(t.Telemetry, first);

    // Transmitting: bit 7 set, power and SWR filled in.
    s.controller(0).state().mox = true;
    ASSERT_TRUE(ReadTelemetryUsb(usb, t));
    EXPECT_TRUE(t.transmitting());
    EXPECT_GT(t.forward(), 0);
    EXPECT_GE(t.swr100(), 100);

    // One byte short, or no reply: the record keeps its contents.
    const auto before = t.Telemetry;
    s.addFault(*parseSimFault("DSP_T:short"));
    clock.advance(700);
    EXPECT_FALSE(ReadTelemetryUsb(usb, t));
    EXPECT_EQ(t.Telemetry, before);
    s.clearFaults();
    s.addFault(*parseSimFault("DSP_T:noreply"));
    EXPECT_FALSE(ReadTelemetryUsb(usb, t));
    EXPECT_EQ(t.Telemetry, before);
}

TEST_F(DspTelemetryLink, PowerScaleAndItsFallBack) {
    SimFtdiDriver& s = connected();
    bool ok = false;
    clock.clear();
    const PowerScale scale = ReadPowerScaleUsb(usb, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(clock.pauses(), std::vector<int>{50});
    EXPECT_GT(scale.FwdFullScale, 0);
    EXPECT_GT(scale.RefFullScale, 0);

    s.addFault(*parseSimFault("SWR_F:short=2"));
    const PowerScale fallBack = ReadPowerScaleUsb(usb, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(fallBack.FwdFullScale, 140);
    EXPECT_EQ(fallBack.RefFullScale, 20);

    // No link at all: the same fall-back.
    s.clearFaults();
    usb.CloseLink();
    const PowerScale closed = ReadPowerScaleUsb(usb, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(closed.FwdFullScale, 140);
}

// The DSP window's poll on either route: through the controller a short reply keeps the record (drawn
// again); on the serial route nothing goes over the link, and only a whole frame replaces the record,
// keeping the power bytes a USB record left.
TEST_F(DspTelemetryLink, PollOnEitherRoute) {
    SimFtdiDriver& s = connected();
    s.controller(0).state().mox = true;
    DspTelemetry t;
    EXPECT_EQ(PollDspTelemetry(DspRoute::Usb, usb, nullptr, t), DspTelemetryPoll::NewRecord);
    ASSERT_GT(t.forward(), 0);
    const DspTelemetry fromUsb = t;
    s.addFault(*parseSimFault("DSP_T:short"));
    EXPECT_EQ(PollDspTelemetry(DspRoute::Usb, usb, nullptr, t), DspTelemetryPoll::Unchanged);
    EXPECT_EQ(t.Telemetry, fromUsb.Telemetry);
    s.clearFaults();

    std::vector<uint8_t> frame{'~', '~'};
    for (int i = 0; i < 22; ++i)
        frame.push_back(static_cast<uint8_t>(0x40 + i));
    std::vector<uint8_t> noSecondSync = frame;
    noSecondSync[1] = 'x';
    const std::vector<uint8_t> cut(frame.begin(), frame.begin() + 10);
    struct Case {
        const char* what;
        bool lineOpen;
        std::vector<uint8_t> bytes;
        DspTelemetryPoll poll;
    };
    const Case cases[] = {
        {"no open line", false, frame, DspTelemetryPoll::NotRead},
        {"a whole frame", true, frame, DspTelemetryPoll::NewRecord},
        {"no second sync byte", true, noSecondSync, DspTelemetryPoll::NotRead},
        {"a frame cut short", true, cut, DspTelemetryPoll::NotRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DspTelemetry u = fromUsb;
        QueuedLine line(c.bytes);
        clock.clear();
        EXPECT_EQ(PollDspTelemetry(DspRoute::Serial, usb, c.lineOpen ? &line : nullptr, u), c.poll);
        EXPECT_TRUE(clock.pauses().empty()); // the controller is not asked
        if (c.poll != DspTelemetryPoll::NewRecord) {
            EXPECT_EQ(u.Telemetry, fromUsb.Telemetry);
            continue;
        }
        for (size_t i = 2; i < 24; ++i)
            EXPECT_EQ(u.Telemetry[i], frame[i]) << i;
        EXPECT_EQ(u.forward(), fromUsb.forward());
        EXPECT_EQ(u.swr100(), fromUsb.swr100());
    }
}

TEST(DspRouteCaption, NamesTheRoute) {
    EXPECT_STREQ(DspRouteCaption(DspRoute::Usb), "USB-Kelvox");
    EXPECT_STREQ(DspRouteCaption(DspRoute::Serial), "Serial-DSP");
}

} // namespace tarnix::test
