// The simulator's random fault rate: its switch, the share of commands it disturbs, its replayable
// draws, and the controller coming back after a drawn vanish.
#include "LinkTestSupport.h"

#include "link/CommandCatalogue.h"
#include "link/Transaction.h"
#include "sim/SimFault.h"

#include <algorithm>
#include <array>

namespace tarnix::test {

namespace {

// The version query, written as the PC writes it.
const Bytes versionQuery = {'$', '$', '$', 'C', 'F', 'G', '_', 'Z', 0};

// A controller with one fault switch, fed the version query count times 100 ms apart; returns, per
// command, the fault kind drawn (-1: none), read from the controller's own counts.
std::vector<int> drawsOf(const std::string& faultText, int count) {
    SimController sim("SIM00001");
    sim.setReadTimeout(20);
    sim.setFaults({*parseSimFault(faultText)});
    std::vector<int> draws;
    std::array<long, 5> before{};
    for (int i = 0; i < count; ++i) {
        const double now = i * 100.0;
        sim.receive(versionQuery.data(), versionQuery.size(), now);
        sim.takeRandomVanish();
        sim.purge(now + 1e9);
        int kind = -1;
        for (int k = 0; k < 5; ++k)
            if (sim.randomFaultCounts()[static_cast<size_t>(k)] != before[static_cast<size_t>(k)])
                kind = k;
        before = sim.randomFaultCounts();
        draws.push_back(kind);
    }
    return draws;
}

long faulted(const std::vector<int>& draws) {
    return std::count_if(draws.begin(), draws.end(), [](int k) { return k >= 0; });
}

} // namespace

TEST(SimFaultRate, ParsesTheSwitch) {
    struct Case {
        const char* text;
        bool ok;
        const char* command;
        double rate;
        uint64_t seed;
    } cases[] = {
        {"*:rate=1", true, "*", 1, 1},
        {"DSP_A:rate=0.5,seed=42", true, "$$$DSP_A", 0.5, 42},
        {"*:RATE=100, seed=18446744073709551615", true, "*", 100, 18446744073709551615ull},
        {"*:rate=0", true, "*", 0, 1},
        {"*:rate=101", false, "", 0, 0},
        {"*:rate=-1", false, "", 0, 0},
        {"*:rate=", false, "", 0, 0},
        {"*:rate=1.2.3", false, "", 0, 0},
        {"*:rate=1%", false, "", 0, 0},
        {"*:rate=1,seed=", false, "", 0, 0},
        {"*:rate=1,seed=-4", false, "", 0, 0},
        {"*:rate=1,seed=18446744073709551616", false, "", 0, 0},
        {"*:rate=1,sead=4", false, "", 0, 0},
        {"DSP_X:rate=1", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        auto f = parseSimFault(c.text, &error);
        ASSERT_EQ(f.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(f->command, c.command);
        EXPECT_EQ(f->kind, SimFault::Random);
        EXPECT_DOUBLE_EQ(f->ratePercent, c.rate);
        EXPECT_EQ(f->seed, c.seed);
    }
}

// Loose bounds (about five standard deviations): the rate is honoured, every kind is drawn, and
// vanish is the rarest.
TEST(SimFaultRate, DisturbsTheGivenShareOfCommands) {
    struct Case {
        const char* text;
        int commands;
        long low, high;
    } cases[] = {
        {"*:rate=1,seed=7", 20000, 130, 280},
        {"*:rate=25,seed=8", 4000, 860, 1140},
        {"*:rate=0,seed=9", 4000, 0, 0},
        {"DSP_A:rate=100", 200, 0, 0}, // another command's rate leaves this one alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const long n = faulted(drawsOf(c.text, c.commands));
        EXPECT_GE(n, c.low);
        EXPECT_LE(n, c.high);
    }
    const std::vector<int> all = drawsOf("*:rate=100,seed=3", 2600);
    EXPECT_EQ(faulted(all), 2600);
    std::array<long, 5> kinds{};
    for (int k : all)
        ++kinds[static_cast<size_t>(k)];
    for (int k = 0; k < 4; ++k) {
        EXPECT_GT(kinds[static_cast<size_t>(k)], 450) << "kind " << k;
        EXPECT_GT(kinds[static_cast<size_t>(k)], kinds[SimFault::Vanish]) << "kind " << k;
    }
    EXPECT_GT(kinds[SimFault::Vanish], 100);
}

TEST(SimFaultRate, ASeedReplaysItsFaults) {
    EXPECT_EQ(drawsOf("*:rate=20,seed=11", 500), drawsOf("*:rate=20,seed=11", 500));
    EXPECT_NE(drawsOf("*:rate=20,seed=11", 500), drawsOf("*:rate=20,seed=12", 500));
}

// Every drawn fault shows on the wire: the reply is missing, short, wrong or later than the read
// time-out after its pause.
TEST(SimFaultRate, EachDrawnFaultDisturbsTheReply) {
    SimController clean("SIM00001");
    SimController sim("SIM00001");
    sim.setReadTimeout(20);
    sim.setFaults({*parseSimFault("*:rate=100,seed=5")});
    const CommandInfo& c = command("$$$CFG_Z");
    const double waited = c.pauseBeforeReply + 20;
    clean.receive(versionQuery.data(), versionQuery.size(), 0);
    Bytes good(9);
    ASSERT_EQ(clean.take(good.data(), good.size(), waited), good.size());
    for (int i = 0; i < 200; ++i) {
        const double now = i * 1000.0;
        sim.receive(versionQuery.data(), versionQuery.size(), now);
        Bytes got(64);
        got.resize(sim.take(got.data(), got.size(), now + waited));
        EXPECT_NE(got, good) << "command " << i;
        sim.purge(now + 1e9);
        sim.takeRandomVanish();
    }
}

class SimFaultRateLink : public LinkTest {};

// A drawn vanish takes the controller off the bus; a moment later it is back, as after a replug, and
// the program's link finds it again.
TEST_F(SimFaultRateLink, AVanishedControllerComesBack) {
    connected();
    sim->addFault(*parseSimFault("*:rate=100,seed=2"));
    std::vector<uint8_t> reply;
    int commands = 0;
    while (sim->plugged(0) && commands < 500) {
        usbQuery(usb, command("$$$CFG_Z"), reply);
        ++commands;
    }
    ASSERT_FALSE(sim->plugged(0)) << "no vanish drawn in " << commands << " commands";
    sim->clearFaults();
    EXPECT_FALSE(usb.CheckLink()); // lets go of the vanished handle
    clock.advance(SimFtdiDriver::ReplugMs / 2);
    EXPECT_FALSE(usb.CheckLink()) << "back too early";
    clock.advance(SimFtdiDriver::ReplugMs / 2);
    EXPECT_TRUE(usb.CheckLink());
    EXPECT_TRUE(usbQuery(usb, command("$$$CFG_Z"), reply));
}

} // namespace tarnix::test
