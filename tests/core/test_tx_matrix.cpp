// Transmit safety: every way the transmitter is keyed against every way the program loses control of
// it, on the simulated controller, with the link trace as the judge. The cells are generated from two
// tables, keying sources and exits, so a new source or exit joins the matrix by adding one row.
//
// Each cell keys the transmitter through its source, then loses control through its exit, and reads
// the trace: when the exit concerns the source (every exit concerns every source, except the CAT
// server's own exits, which concern only what CAT keyed), a "$$$CTL_R" must follow the last
// "$$$CTL_T" before the exit's point (the link's close, or the first other traffic on a link found
// again); otherwise the key stays, and the program's end releases it. Every cell ends with the
// program's end, and no "$$$CTL_T" may be left without a "$$$CTL_R" before the close.
//
// The exits that need the windows or a process (the main window closed, File > Exit, signals) are
// cells of tests/gui/test_tx_safety.cpp and tests/integration/test_tx_safety.sh.
#include "LinkTestSupport.h"

#include "cat/CatLinkSide.h"
#include "cat/CatServer.h"
#include "controller/DdsStatusShare.h"
#include "controller/DdsTransactions.h"
#include "link/LinkTrace.h"
#include "shell/StatusPoll.h"
#include "shell/Transmitter.h"
#include "shell/UsbScheduler.h"
#include "sim/SimFault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tarnix::test {

namespace {

// One line of the link trace that matters here: a command written, an open or a close.
struct TraceEvent {
    enum Kind { Open, Close, Command } kind;
    std::string command; // for Command: the text before its NUL
    int line = 0;
};

// Reads the trace: "write N [-> M] HEX..." lines become the commands they carry.
std::vector<TraceEvent> readTrace(const std::string& path) {
    std::vector<TraceEvent> events;
    std::ifstream in(path);
    std::string text;
    int n = 0;
    while (std::getline(in, text)) {
        ++n;
        std::istringstream ls(text);
        std::string at, op;
        ls >> at >> op;
        if (op == "open" && text.find("status") == std::string::npos) {
            events.push_back({TraceEvent::Open, {}, n});
        } else if (op == "close") {
            events.push_back({TraceEvent::Close, {}, n});
        } else if (op == "write") {
            std::string count, word;
            ls >> count;
            std::string bytes;
            while (ls >> word) {
                if (word == "->") {
                    ls >> word; // the count written; the bytes follow
                    continue;
                }
                if (word == "status")
                    break;
                bytes.push_back(static_cast<char>(std::stoi(word, nullptr, 16)));
            }
            // Commands start with "$$$" and end with their NUL; payloads do not.
            if (bytes.rfind("$$$", 0) == 0)
                events.push_back({TraceEvent::Command, bytes.substr(0, bytes.find('\0')), n});
        }
    }
    return events;
}

bool isKey(const TraceEvent& e) {
    return e.kind == TraceEvent::Command && e.command == "$$$CTL_T";
}
bool isRelease(const TraceEvent& e) {
    return e.kind == TraceEvent::Command && e.command == "$$$CTL_R";
}

// Events [from, to): whether the last key among them is followed by a release among them.
bool releasedWithin(const std::vector<TraceEvent>& ev, size_t from, size_t to) {
    bool keyed = false;
    for (size_t i = from; i < to && i < ev.size(); ++i) {
        if (isKey(ev[i]))
            keyed = true;
        else if (isRelease(ev[i]))
            keyed = false;
    }
    return !keyed;
}

class TxRig;

// A way of keying the transmitter.
struct Source {
    std::string name;
    TxSource who;
    std::function<void(TxRig&)> key;
};

// A way of losing control. lose returns the index in the trace's events up to which the release must
// have come (the exit's point).
struct Exit {
    std::string name;
    std::function<size_t(TxRig&)> lose;
    // Whether the exit takes the control of what who keyed (else the key stays, as its own control does).
    std::function<bool(TxSource who)> concerns;
};

bool everyone(TxSource) {
    return true;
}
bool catOnly(TxSource who) {
    return who == TxSource::Cat;
}

class TxRig : public LinkTest {
public:
    using LinkTest::clock;
    using LinkTest::usb;
    void SetUp() override {
        LinkTest::SetUp();
        transmitter().reset();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        tracePath = (std::filesystem::temp_directory_path() /
                     ("tarnix-tx-" + std::to_string(getpid()) + "-" + name + ".trace"))
                        .string();
        auto owned = std::make_unique<SimFtdiDriver>(1);
        simulator = owned.get();
        trace = std::make_unique<TracingFtdiDriver>(std::move(owned), tracePath);
        ASSERT_TRUE(trace->ok());
        usb.setDriver(trace.get());
        transmitter().attach(usb);
        usb.setChooser([](const std::vector<TUsbDeviceEntry>&) { return 1; });
        poll();
        ASSERT_TRUE(usb.IsOpen);
        server = std::make_unique<CatServer>([this] { return clock.nowMs(); });
        side = std::make_unique<CatLinkSide>(*server, queue, share);
        side->bind([this]() -> TUsb& { return usb; }, [] { return DspRoute::Usb; });
        queue.setOperation(SlotPollUsbStatus, [this] { PollUsbStatus(usb, queue, needVersion); });
    }
    void TearDown() override {
        side.reset();
        server.reset();
        if (usb.IsOpen)
            usb.CloseLink();
        transmitter().reset();
        usb.setDriver(nullptr);
        trace.reset();
        LinkTest::TearDown();
        std::filesystem::remove(tracePath);
    }

    // The status poll as the program's scheduler runs it: one transaction.
    void poll() {
        LinkTransaction t("PollUsbStatus");
        PollUsbStatus(usb, queue, needVersion);
    }
    // Scheduler ticks 10 ms apart on the virtual clock, the CAT server served between them.
    void runScheduler(int ticks = 60) {
        for (int i = 0; i < ticks; ++i) {
            server->service();
            side->serve();
            clock.advance(10);
            queue.tick(usb.IsOpen);
        }
    }
    std::vector<TraceEvent> events() const { return readTrace(tracePath); }
    bool transmitting() { return simulator->controller(0).state().mox; }

    std::string tracePath;
    SimFtdiDriver* simulator = nullptr;
    std::unique_ptr<TracingFtdiDriver> trace;
    UsbScheduler queue;
    DdsStatusShare share;
    bool needVersion = true;
    std::unique_ptr<CatServer> server;
    std::unique_ptr<CatLinkSide> side;
    int catClient = 0;
};

std::vector<Source> sources() {
    auto moxButton = [](TxSource who) {
        return [who](TxRig& r) {
            LinkTransaction t("ToggleMox");
            ASSERT_TRUE(ToggleMox(r.usb, DspRoute::Usb, who));
        };
    };
    return {
        {"MoxButton", TxSource::Mox, moxButton(TxSource::Mox)},
        {"CatPtt", TxSource::Cat,
         [](TxRig& r) {
             r.catClient = r.server->addClient();
             r.server->receive(r.catClient, "T 1\n");
             r.runScheduler();
             ASSERT_EQ(r.server->takeOutput(r.catClient), "RPRT 0\n");
         }},
        {"CliDdsMox", TxSource::Cli, [](TxRig& r) { ASSERT_TRUE(DdsSendMox(r.usb, true, TxSource::Cli)); }},
        {"TourShot", TxSource::Tour, moxButton(TxSource::Tour)},
    };
}

// Index of the first event after the last one present now.
size_t mark(TxRig& r) {
    return r.events().size();
}

std::vector<Exit> exits() {
    return {
        {"ProgramEnd",
         [](TxRig& r) {
             // Every end of the programs closes the link (the main window, Exit, signals and the session
             // all come to it); the release goes before the close.
             r.usb.CloseLink();
             const auto ev = r.events();
             for (size_t i = ev.size(); i-- > 0;)
                 if (ev[i].kind == TraceEvent::Close)
                     return i;
             ADD_FAILURE() << "no close in the trace";
             return ev.size();
         },
         everyone},
        {"LinkLostAndFound",
         [](TxRig& r) {
             r.simulator->unplug(0);
             r.poll();
             EXPECT_FALSE(r.usb.IsOpen);
             r.simulator->replug(0);
             // The controller's own state after a power cycle would hide a missing release: keyed again.
             r.simulator->controller(0).state().mox = true;
             const size_t from = mark(r);
             r.poll();
             EXPECT_TRUE(r.usb.IsOpen);
             EXPECT_FALSE(r.transmitting());
             // The first command on the link found again is the release.
             const auto ev = r.events();
             for (size_t i = from; i < ev.size(); ++i)
                 if (ev[i].kind == TraceEvent::Command)
                     return i + 1;
             return ev.size();
         },
         everyone},
        {"CatServerOff",
         [](TxRig& r) {
             transmitter().releaseIfKeyedBy(r.usb, TxSource::Cat, "the CAT server was switched off");
             r.side.reset();
             r.server.reset();
             return mark(r);
         },
         catOnly},
        {"KeyingClientGone",
         [](TxRig& r) {
             if (r.catClient)
                 r.server->removeClient(r.catClient);
             else
                 r.server->removeClient(r.server->addClient()); // a client that keyed nothing leaves
             r.runScheduler();
             return mark(r);
         },
         catOnly},
        {"TransmitTimeOut",
         [](TxRig& r) {
             r.server->txTimeoutMs = 60000;
             r.clock.advance(61000);
             r.runScheduler();
             return mark(r);
         },
         catOnly},
    };
}

class TxMatrix : public TxRig, public ::testing::WithParamInterface<std::tuple<size_t, size_t>> {};

TEST_P(TxMatrix, AReleaseFollowsEveryKeyBeforeControlIsLost) {
    const Source source = sources()[std::get<0>(GetParam())];
    const Exit exit = exits()[std::get<1>(GetParam())];
    source.key(*this);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(transmitting()) << source.name << " did not key the transmitter";
    ASSERT_EQ(transmitter().keyedBy(), source.who);

    const size_t point = exit.lose(*this);
    const auto ev = events();
    if (exit.concerns(source.who)) {
        EXPECT_TRUE(releasedWithin(ev, 0, point))
            << source.name << " keyed, then " << exit.name << ": no $$$CTL_R before the exit's point";
        EXPECT_FALSE(transmitter().mayBeKeyed());
    } else {
        // Not this exit's to release: the source keeps its own control.
        EXPECT_FALSE(releasedWithin(ev, 0, point))
            << exit.name << " released what " << source.name << " keyed";
        EXPECT_EQ(transmitter().keyedBy(), source.who);
        EXPECT_TRUE(transmitting());
    }

    // And whatever is left goes back to receive before the program's end closes the link.
    if (usb.IsOpen)
        usb.CloseLink();
    const auto all = events();
    size_t lastClose = all.size();
    for (size_t i = all.size(); i-- > 0;)
        if (all[i].kind == TraceEvent::Close) {
            lastClose = i;
            break;
        }
    EXPECT_TRUE(releasedWithin(all, 0, lastClose)) << "the trace ends keyed before its close";
}

INSTANTIATE_TEST_SUITE_P(SourcesByExits, TxMatrix,
                         ::testing::Combine(::testing::Range<size_t>(0, sources().size()),
                                            ::testing::Range<size_t>(0, exits().size())),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, size_t>>& info) {
                             return sources()[std::get<0>(info.param)].name + "_" +
                                    exits()[std::get<1>(info.param)].name;
                         });

// ---------------------------------------------------------------------------------------------------
// The owner's bookkeeping beside the matrix.

using TransmitterTest = TxRig;

TEST_F(TransmitterTest, EverySourceGoesThroughTheOwnerWhichKnowsWhoKeyedAndWhen) {
    for (const Source& s : sources()) {
        SCOPED_TRACE(s.name);
        clock.advance(1000);
        const double before = clock.nowMs();
        s.key(*this);
        ASSERT_EQ(transmitter().state(), TxState::Keyed);
        EXPECT_EQ(transmitter().keyedBy(), s.who);
        EXPECT_GE(transmitter().keyedAtMs(), before);
        EXPECT_EQ(transmitter().release(usb, "test"), Transmitter::Release::Sent);
        EXPECT_FALSE(transmitting());
        EXPECT_EQ(transmitter().release(usb, "test"), Transmitter::Release::NotKeyed);
        if (catClient) {
            server->removeClient(catClient);
            catClient = 0;
            runScheduler();
        }
    }
}

TEST_F(TransmitterTest, AKeyWhoseOutcomeIsUnknownIsReleasedAsSoonAsTheLinkIsBack) {
    // The controller goes while the order is being written: it may or may not have taken it.
    simulator->addFault(*parseSimFault("CTL_T:vanish=4"));
    EXPECT_FALSE(DdsSendMox(usb, true, TxSource::Cli));
    EXPECT_EQ(transmitter().state(), TxState::Unknown);
    EXPECT_TRUE(transmitter().mayBeKeyed());
    // Without a link the release waits; the close of a dead link sends nothing.
    poll();
    EXPECT_FALSE(usb.IsOpen);
    EXPECT_EQ(transmitter().release(usb, "test"), Transmitter::Release::NoLink);
    simulator->clearFaults();
    simulator->replug(0);
    simulator->controller(0).state().mox = true;
    const size_t from = mark(*this);
    poll();
    ASSERT_TRUE(usb.IsOpen);
    const auto ev = events();
    size_t first = from;
    while (first < ev.size() && ev[first].kind != TraceEvent::Command)
        ++first;
    ASSERT_LT(first, ev.size());
    EXPECT_EQ(ev[first].command, "$$$CTL_R") << "the first command on the link found again";
    EXPECT_FALSE(transmitting());
    EXPECT_EQ(transmitter().state(), TxState::Receive);
}

TEST_F(TransmitterTest, AReleaseNeverRunsInsideAnotherTransaction) {
    {
        LinkTransaction t("ToggleMox");
        ASSERT_TRUE(ToggleMox(usb, DspRoute::Usb, TxSource::Mox));
        // Asked while the transaction holds the link: refused, not nested; still owed.
        EXPECT_EQ(transmitter().release(usb, "test"), Transmitter::Release::Busy);
        EXPECT_TRUE(transmitting());
    }
    EXPECT_EQ(linkGuard().misuses(), 0);
    EXPECT_EQ(transmitter().release(usb, "test"), Transmitter::Release::Sent);
    EXPECT_FALSE(transmitting());
}

TEST_F(TransmitterTest, TheCommandLinesOneShotKeyIsHandedOverAndNotReleasedAtTheEnd) {
    ASSERT_TRUE(DdsSendMox(usb, true, TxSource::Cli));
    transmitter().handOver();
    usb.CloseLink();
    const auto ev = events();
    EXPECT_FALSE(releasedWithin(ev, 0, ev.size()));
    EXPECT_TRUE(transmitting());
}

TEST_F(TransmitterTest, AKeyByOtherMeansIsNotTheProgramsToRelease) {
    // The transceiver keyed at the radio: the program's end leaves it to the operator.
    simulator->controller(0).state().mox = true;
    usb.CloseLink();
    const auto ev = events();
    for (const TraceEvent& e : ev)
        EXPECT_FALSE(isRelease(e)) << "line " << e.line;
}

} // namespace

} // namespace tarnix::test
