/*
 * Tests UsbScheduler's slot queue and the link guard it runs under. Recorder gives every slot an
 * operation that logs its index, so each test marks slots with request, drives tick and compares
 * the returned slot and the run order. tick(true) resumes the scan after the last slot served,
 * while tick(false) restarts it from zero. The later tests share the global linkGuard().
 * RecordingGuard resets it on entry and exit and collects misuses rather than aborting, so nesting
 * errors, refused device calls and queued runOnLink exchanges can be checked. A misuse in one test
 * then never leaks into the next.
 */
#include "shell/UsbScheduler.h"

#include "base/Pacer.h"
#include "link/LinkGuard.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace tarnix;

namespace {
// Each slot's operation appends its own index to ran, so ran shows the order of the runs. The
// lambdas capture this, so a Recorder must stay where it was built.
struct Recorder {
    UsbScheduler s;
    std::vector<int> ran;
    Recorder() {
        for (int i = 0; i < UsbSlotCount; ++i)
            s.setOperation(i, [this, i] { ran.push_back(i); });
    }
};
} // namespace

TEST(UsbScheduler, StartsIdleAndRunsOneSlotPerTick) {
    Recorder r;
    // A fresh queue holds 'X' in every entry, which is what an unmarked slot looks like.
    for (uint8_t v : r.s.USBqueue)
        EXPECT_EQ(v, 'X');
    // -1 means the tick ran nothing.
    EXPECT_EQ(r.s.tick(true), -1);
    r.s.request(30);
    r.s.request(5);
    // Scan position below 5: the lower slot first, the other on the following tick.
    EXPECT_EQ(r.s.tick(true), 5);
    EXPECT_EQ(r.s.tick(true), 30);
    EXPECT_EQ(r.s.tick(true), -1);
    EXPECT_EQ(r.ran, (std::vector<int>{5, 30}));
}

TEST(UsbScheduler, ScanResumesAfterTheSlotThatRan) {
    Recorder r;
    r.s.request(10);
    r.s.tick(true);
    // The position is one past the slot that ran (10 gives 11), so the next scan starts there.
    EXPECT_EQ(r.s.USBqueuePos, 11);
    r.s.request(5);
    r.s.request(20);
    EXPECT_EQ(r.s.tick(true), 20); // from 11 upward first, then round to 5
    EXPECT_EQ(r.s.tick(true), 5);
}

TEST(UsbScheduler, WithoutLinkTheScanStartsAtSlotZero) {
    Recorder r;
    r.s.request(10);
    r.s.tick(true);
    r.s.request(0);
    r.s.request(40);
    // Passing false sends the scan back to slot zero even though the position was 11, so 0 beats
    // 40.
    EXPECT_EQ(r.s.tick(false), 0);
}

// A mark is a flag, not a count: a second request before the tick adds nothing.
TEST(UsbScheduler, SlotMarkedTwiceRunsOnce) {
    Recorder r;
    r.s.request(42);
    r.s.request(42);
    r.s.tick(true);
    r.s.tick(true);
    EXPECT_EQ(r.ran, (std::vector<int>{42}));
}

TEST(UsbScheduler, ClosedWindowsRequestIsDropped) {
    UsbScheduler s;
    bool alive = false, ran = false;
    s.setOperation(
        16, [&] { ran = true; }, [&] { return alive; });
    s.request(16);
    // tick still reports slot 16 when its window check returns false, but the operation is skipped
    // and the mark is cleared, not kept for later.
    EXPECT_EQ(s.tick(true), 16);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(s.requested(16));
    alive = true;
    s.request(16);
    s.tick(true);
    EXPECT_TRUE(ran);
}

// The mark is cleared before the operation is called, so a request made from inside the operation
// survives and runs on the next tick.
TEST(UsbScheduler, SlotIsResetBeforeItsOperationSoItMayRequestItselfAgain) {
    UsbScheduler s;
    int runs = 0;
    s.setOperation(39, [&] {
        EXPECT_FALSE(s.requested(39));
        ++runs;
        s.request(39);
    });
    s.request(39);
    s.tick(true);
    EXPECT_TRUE(s.requested(39));
    s.tick(true);
    EXPECT_EQ(runs, 2);
}

// Every slot is marked and the test ticks once per slot. Slot 39 re-marks itself each time it
// runs, but the scan moves past it, so it waits behind the slots above it instead of running again
// at once.
TEST(UsbScheduler, EveryMarkedSlotServedWithinOneRotationDespiteAHungrySlot) {
    Recorder r;
    // Slot 39 asks for itself again every time it runs; all other slots are marked once.
    r.s.setOperation(39, [&] {
        r.ran.push_back(39);
        r.s.request(39);
    });
    for (int i = 0; i < UsbSlotCount; ++i)
        r.s.request(i);
    for (int t = 0; t < UsbSlotCount; ++t)
        r.s.tick(true);
    for (int i = 0; i < UsbSlotCount; ++i)
        EXPECT_NE(std::find(r.ran.begin(), r.ran.end(), i), r.ran.end()) << "slot " << i << " starved";
}

TEST(UsbScheduler, ClearDropsEveryPendingRequest) {
    Recorder r;
    r.s.request(16);
    r.s.request(30);
    // ClearUsbQueue unmarks every slot, so the next tick finds nothing.
    r.s.ClearUsbQueue();
    EXPECT_EQ(r.s.tick(true), -1);
    EXPECT_TRUE(r.ran.empty());
}

// usbSlotInfo is a static table: placeholder slots have a null window, and named slots carry their
// operation's name.
TEST(UsbScheduler, PlaceholderSlotsHaveNoOwner) {
    EXPECT_EQ(usbSlotInfo(17).window, nullptr);
    EXPECT_EQ(usbSlotInfo(29).window, nullptr);
    EXPECT_EQ(usbSlotInfo(31).window, nullptr);
    EXPECT_STREQ(usbSlotInfo(42).operation, "SendParamValue");
    EXPECT_STREQ(usbSlotInfo(51).operation, "RunParamsUpload");
}

// runs counts only calls to the operation. A request dropped because its window is gone counts 0,
// as does a slot never requested.
TEST(UsbScheduler, CountsTheRunsOfEachSlot) {
    Recorder r;
    const auto nothing = [] {};
    const auto windowGone = [] { return false; };
    r.s.setOperation(7, nothing, windowGone);
    for (int i = 0; i < 3; ++i) {
        r.s.request(30);
        r.s.tick(true);
    }
    r.s.request(7); // its window is gone: dropped, not run
    r.s.tick(true);
    EXPECT_EQ(r.s.runs(30), 3u);
    EXPECT_EQ(r.s.runs(7), 0u);
    EXPECT_EQ(r.s.runs(39), 0u);
}

// --- the link's transactions ----------------------------------------------------------------------

namespace {
// A guard that records its misuses instead of stopping (the production handler refuses and logs).
struct RecordingGuard {
    std::vector<std::string> misuses;
    RecordingGuard() {
        // Reset first so a handler or open transaction from an earlier test does not carry over.
        linkGuard().reset();
        linkGuard().setMisuseHandler([this](const std::string& w) { misuses.push_back(w); });
    }
    // Reset again on the way out: the handler captures this, and later tests must not call it.
    ~RecordingGuard() { linkGuard().reset(); }
};
} // namespace

TEST(LinkGuard, ATransactionInsideAnotherIsRefusedAndNamesBoth) {
    RecordingGuard g;
    {
        LinkTransaction outer("PollDdsStatus");
        ASSERT_TRUE(outer.ok());
        LinkTransaction inner("ReadRtcKind");
        EXPECT_FALSE(inner.ok());
        ASSERT_EQ(g.misuses.size(), 1u);
        EXPECT_EQ(g.misuses[0], "transaction \"ReadRtcKind\" started inside \"PollDdsStatus\"");
        // The refused one does not end the open one.
    }
    // Both transactions are gone, and the refused inner one closed nothing of its own, so nothing
    // is open and a new one succeeds.
    EXPECT_FALSE(linkGuard().open());
    LinkTransaction after("ReadRtcKind");
    EXPECT_TRUE(after.ok());
}

// pumpMessages runs the pump while PollDdsStatus is open. A device call from that pump is refused
// and reported, even though the transaction's own calls are allowed.
TEST(LinkGuard, DeviceCallsFromItsPumpOrOutsideAreRefusedBeforeTheWire) {
    RecordingGuard g;
    int reached = 0;
    setPump([&] {
        // What a click handled inside the pump would do.
        if (linkGuard().permitsIo("purge"))
            ++reached;
    });
    {
        LinkTransaction t("PollDdsStatus");
        EXPECT_TRUE(linkGuard().permitsIo("write")); // its own calls
        pumpMessages();
        EXPECT_EQ(reached, 0);
        ASSERT_EQ(g.misuses.size(), 1u);
        EXPECT_EQ(g.misuses[0], "purge from messages run inside \"PollDdsStatus\"");
    }
    // The pump captures locals of this test, so it is cleared before they go.
    setPump(nullptr);
    // Outside any transaction: allowed for the command-line tool, refused for the windows.
    EXPECT_TRUE(linkGuard().permitsIo("read"));
    // With this set, a call outside any transaction is refused and reported instead of allowed.
    linkGuard().setRequireTransaction(true);
    EXPECT_FALSE(linkGuard().permitsIo("read"));
    EXPECT_EQ(g.misuses.back(), "read outside any transaction");
}

// abortOnLinkMisuse stops the process with a message that EXPECT_DEATH matches as a pattern
// against stderr. The reset afterwards restores the surviving process.
TEST(LinkGuardDeathTest, InTestsAndOnSimulatedControllersAMisuseStopsTheProgram) {
    linkGuard().reset();
    linkGuard().setMisuseHandler(abortOnLinkMisuse);
    EXPECT_DEATH(
        {
            LinkTransaction outer("PollDdsStatus");
            LinkTransaction inner("ToggleMox");
        },
        "link misuse: transaction \"ToggleMox\" started inside \"PollDdsStatus\"");
    linkGuard().reset();
}

TEST(UsbScheduler, EachSlotAndEachExchangeRunsAsOneTransactionNeverInsideAnother) {
    RecordingGuard g;
    UsbScheduler s;
    std::vector<std::string> seen;
    // Begin and end events are logged as +name and -name; Change events are ignored.
    const int observer = linkGuard().addObserver([&](LinkEvent e, const LinkTransactionInfo& t) {
        if (e != LinkEvent::Change)
            seen.push_back((e == LinkEvent::Begin ? "+" : "-") + t.name);
    });
    std::vector<std::string> order;
    s.setOperation(SlotPollDdsStatus, [&] {
        order.push_back("poll");
        // An exchange asked for while the poll runs waits for it, then runs ahead of the next slot.
        EXPECT_FALSE(s.runOnLink("ToggleMox", [&] { order.push_back("mox"); }));
        EXPECT_FALSE(s.runOnLink("RefreshDebugLists", [&] { order.push_back("debug"); }));
        EXPECT_FALSE(s.runOnLink(
            "CatPtt", [&] { order.push_back("ptt"); }, true)); // ahead of the others
    });
    s.setOperation(SlotReadRtcKind, [&] { order.push_back("rtc"); });
    s.request(SlotPollDdsStatus);
    s.request(SlotReadRtcKind);
    // Slots come back in scan order, ReadRtcKind's first.
    EXPECT_EQ(s.tick(true), SlotReadRtcKind);
    EXPECT_EQ(s.tick(true), SlotPollDdsStatus);
    EXPECT_EQ(s.waitingExchanges(), 3u);
    // Each tick runs one queued exchange, the prioritised one first and then the rest in request
    // order, and returns DirectExchangeRan instead of a slot.
    EXPECT_EQ(s.tick(true), DirectExchangeRan);
    EXPECT_EQ(s.tick(true), DirectExchangeRan);
    EXPECT_EQ(s.tick(true), DirectExchangeRan);
    EXPECT_EQ(s.tick(true), -1);
    EXPECT_EQ(order, (std::vector<std::string>{"rtc", "poll", "ptt", "mox", "debug"}));
    // With the link free an exchange runs at once, and the scheduler shows no transaction open.
    EXPECT_TRUE(s.runOnLink("ToggleMox", [&] { order.push_back("now"); }));
    EXPECT_EQ(order.back(), "now");
    EXPECT_EQ(seen, (std::vector<std::string>{"+ReadRtcKind", "-ReadRtcKind", "+PollDdsStatus",
                                              "-PollDdsStatus", "+CatPtt", "-CatPtt", "+ToggleMox",
                                              "-ToggleMox", "+RefreshDebugLists", "-RefreshDebugLists",
                                              "+ToggleMox", "-ToggleMox"}));
    EXPECT_TRUE(g.misuses.empty());
    // The observer captures seen, so it is removed before seen goes.
    linkGuard().removeObserver(observer);
}

// While another transaction is open, tick runs nothing and keeps the mark, so the slot runs on the
// first tick after it closes.
TEST(UsbScheduler, ATickInsideAnOpenTransactionRunsNothing) {
    RecordingGuard g;
    UsbScheduler s;
    int ran = 0;
    s.setOperation(SlotReadDspStatus, [&] { ++ran; });
    s.request(SlotReadDspStatus);
    {
        LinkTransaction mox("ToggleMox");
        EXPECT_EQ(s.tick(true), -1);
    }
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(s.requested(SlotReadDspStatus));
    EXPECT_EQ(s.tick(true), SlotReadDspStatus);
    EXPECT_EQ(ran, 1);
}

TEST(UsbScheduler, PendingWhileASlotOrAnExchangeWaitsAndEachRequestIsReported) {
    Recorder r;
    int reported = 0;
    // onRequest fires both for request and for withdraw, hence 2 below.
    r.s.onRequest = [&] { ++reported; };
    EXPECT_FALSE(r.s.pending());
    r.s.request(12);
    EXPECT_TRUE(r.s.pending());
    r.s.withdraw(12);
    EXPECT_FALSE(r.s.pending());
    EXPECT_EQ(reported, 2);
    {
        LinkTransaction holder("Holder");
        // The exchange is queued behind Holder and keeps pending() true until a tick runs it.
        EXPECT_FALSE(r.s.runOnLink("Waiting", [] {}));
        EXPECT_TRUE(r.s.pending());
    }
    EXPECT_EQ(r.s.tick(true), DirectExchangeRan);
    EXPECT_FALSE(r.s.pending());
}

// idle(true) stands in for the seven empty ticks. Both recorders take 40 before 3, as a scan
// resuming after slot 20 would.
TEST(UsbScheduler, SkippedEmptyScansKeepTheOrder) {
    // A host that skips the ticks while nothing is pending sees the same order as one that ticks.
    Recorder ticking, sleeping;
    for (Recorder* r : {&ticking, &sleeping}) {
        r->s.request(20);
        r->s.tick(true);
    }
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ticking.s.tick(true), -1);
    sleeping.s.idle(true);
    for (Recorder* r : {&ticking, &sleeping}) {
        r->s.request(3);
        r->s.request(40);
        r->s.tick(true);
        r->s.tick(true);
    }
    EXPECT_EQ(ticking.ran, sleeping.ran);
    EXPECT_EQ(sleeping.ran, (std::vector<int>{20, 40, 3}));
    // Without the link the empty scans send the next one to slot zero; so does idle.
    for (Recorder* r : {&ticking, &sleeping}) {
        r->s.request(30);
        r->s.tick(true);
    }
    // An empty tick(false) still moves the position to zero; idle(false) must do the same, so the
    // positions match.
    EXPECT_EQ(ticking.s.tick(false), -1);
    sleeping.s.idle(false);
    EXPECT_EQ(ticking.s.USBqueuePos, sleeping.s.USBqueuePos);
}
