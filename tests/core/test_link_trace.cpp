// The link trace: one line per driver call and pause.
#include "LinkTestSupport.h"

#include "base/Files.h"
#include "base/Text.h"
#include "dsp/DspControl.h"
#include "dsp/DspTelemetry.h"
#include "link/LinkTrace.h"
#include "shell/StatusPoll.h"
#include "sim/SimFault.h"

#include <regex>

namespace tarnix::test {

namespace {

// The lines of a trace without their time stamps, after checking the stamps' form.
std::vector<std::string> ops(const std::string& path, std::vector<double>* times = nullptr) {
    std::vector<std::string> out;
    static const std::regex line(R"(^(\d+\.\d{3}) (.*)$)");
    for (const std::string& l : splitLines(readFile(path).value_or(""))) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(l, m, line)) << l;
        if (m.size() == 3) {
            out.push_back(m[2]);
            if (times)
                times->push_back(std::stod(m[1]));
        }
    }
    return out;
}

} // namespace

using LinkTrace = LinkTest;

TEST_F(LinkTrace, VersionQuery) {
    std::string path = ::testing::TempDir() + "tarnix_trace.txt";
    auto inner = std::make_unique<SimFtdiDriver>(1);
    SimFtdiDriver* simulator = inner.get();
    {
        TracingFtdiDriver traced(std::move(inner), path);
        ASSERT_TRUE(traced.ok());
        usb.setDriver(&traced);
        ASSERT_TRUE(usb.CheckLink());
        ASSERT_TRUE(usb.CheckLink());
        EXPECT_EQ(usb.QueryVersion(), "1.20");
        simulator->addFault(*parseSimFault("CFG_Z:short=1"));
        EXPECT_EQ(usb.QueryVersion(), "");
        usb.CloseLink();
        usb.setDriver(nullptr);
    }
    std::vector<double> times;
    auto lines = ops(path, &times);
    std::vector<std::string> expected{
        "list count -> 1",
        "list 0 description \"KELVOX simulator\"",
        "list 0 serial SIM00001",
        "list 0 description \"KELVOX simulator\"",
        "list 0 serial SIM00001",
        "open #0",
        "reset",
        "timeouts 20 20",
        "queue -> 0",
        "purge rx",
        "write 9 24 24 24 43 46 47 5F 5A 00",
        "pause 50",
        "read 9 -> 9 24 24 4B 58 31 2E 32 30 00",
        "purge rx",
        "write 9 24 24 24 43 46 47 5F 5A 00",
        "pause 50",
        "read 9 -> 8 24 24 4B 58 31 2E 32 30",
        "close",
    };
    EXPECT_EQ(lines, expected);
    ASSERT_EQ(times.size(), expected.size());
    // The pause shows on the clock: 50 ms between the write and the read; the short read waits
    // out its 20 ms time-out. (The queue query costs the virtual clock 1 ms.)
    EXPECT_NEAR(times[12] - times[10], 50.0, 0.001);
    EXPECT_NEAR(times[16] - times[14], 70.0, 0.001);
    std::remove(path.c_str());
}

// Messages run between the reply pause and the read in the DSP window's and monitor's reads; the
// MOX exchange reads only the head of the telemetry reply and leaves the rest to the purge before its
// command. (The pump marks its place in the trace with a pause of 0.)
TEST_F(LinkTrace, QueriesLetMessagesRunBeforeTheReadWhereAsked) {
    std::string path = ::testing::TempDir() + "tarnix_trace3.txt";
    {
        TracingFtdiDriver traced(std::make_unique<SimFtdiDriver>(1), path);
        usb.setDriver(&traced);
        ASSERT_TRUE(usb.CheckLink());
        setPump([] { pacer().pause(0); });
        DspStatusRecord status{};
        EXPECT_TRUE(DspReadStatus(usb, status));
        DspTelemetry t;
        EXPECT_TRUE(ReadTelemetryUsb(usb, t));
        EXPECT_TRUE(ToggleMox(usb, DspRoute::Usb));
        EXPECT_FALSE(usb.QueryVersion().empty());
        setPump(nullptr);
        usb.CloseLink();
        usb.setDriver(nullptr);
    }
    std::vector<std::string> shape;
    for (const std::string& l : ops(path)) {
        if (l.starts_with("write 9 "))
            shape.push_back("command " + l.substr(8, 26));
        else if (l.starts_with("read "))
            shape.push_back(l.substr(0, l.find(' ', l.find("-> ") + 3)));
        else if (l.starts_with("pause") || l == "purge rx")
            shape.push_back(l);
    }
    const std::string dspA = "command 24 24 24 44 53 50 5F 41 00",
                      dspT = "command 24 24 24 44 53 50 5F 54 00";
    const std::vector<std::string> expected{
        "purge rx",
        dspA,
        "pause 50",
        "pause 0",
        "read 113 -> 113", // DSP status
        "pause 0",
        "purge rx",
        dspT,
        "pause 50",
        "pause 0",
        "read 30 -> 30", // telemetry
        "pause 0",
        "purge rx",
        dspT,
        "pause 50",
        "pause 0",
        "read 24 -> 24", // MOX: the head
        "purge rx",
        "command 24 24 24 43 54 4C 5F 54 00", // then to transmit
        "purge rx",
        "command 24 24 24 43 46 47 5F 5A 00",
        "pause 50",
        "read 9 -> 9", // version: no pump
    };
    EXPECT_EQ(shape, expected);
    std::remove(path.c_str());
}

TEST_F(LinkTrace, FailingCallsShowTheirStatus) {
    std::string path = ::testing::TempDir() + "tarnix_trace2.txt";
    {
        TracingFtdiDriver traced(std::make_unique<SimFtdiDriver>(1), path);
        usb.setDriver(&traced);
        ASSERT_TRUE(usb.CheckLink());
        static_cast<SimFtdiDriver&>(traced.inner()).unplug(0);
        EXPECT_FALSE(usb.SendCommand("$$$CFG_Z"));
        usb.setDriver(nullptr);
    }
    auto lines = ops(path);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "write 9 -> 0 24 24 24 43 46 47 5F 5A 00 status 4");
    std::remove(path.c_str());
}

TEST(LinkTraceFile, UnwritableTraceIsReported) {
    TracingFtdiDriver traced(std::make_unique<SimFtdiDriver>(1), "/nonexistent-folder/trace.txt");
    EXPECT_FALSE(traced.ok());
}

} // namespace tarnix::test
