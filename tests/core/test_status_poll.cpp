/*
 * Tests the USB status poll and the transmit toggle against a simulated controller. Each
 * PollUsbStatus call takes the link, the request queue and a needVersion flag. The flag is cleared
 * once the version text is read and set again when the link drops, so the tests poll in sequence
 * and check the flag between calls. ToggleMox is judged by the simulated controller's own transmit
 * state.
 */
#include "LinkTestSupport.h"

#include "shell/Globals.h"
#include "shell/StatusPoll.h"
#include "shell/UsbScheduler.h"
#include "sim/SimFault.h"

using namespace tarnix;
using tarnix::test::LinkTest;

using StatusPollTest = LinkTest;

TEST_F(StatusPollTest, FindsLosesAndFindsAgain) {
    SimFtdiDriver& sim = simulate(1);
    UsbScheduler queue;
    bool needVersion = true;

    // No connected() call comes first: this poll must open the link itself, as the IsOpen check
    // confirms.
    StatusPollResult r = PollUsbStatus(usb, queue, needVersion);
    EXPECT_TRUE(r.linkUp);
    EXPECT_TRUE(usb.IsOpen);
    EXPECT_EQ(r.leftText, "USB: KELVOX simulator  s/n: SIM00001");
    ASSERT_TRUE(r.kelvoxText);
    EXPECT_EQ(*r.kelvoxText, "Kelvox v1.20 ready");
    EXPECT_FALSE(needVersion);

    // With the version known, later polls leave the version pane alone.
    r = PollUsbStatus(usb, queue, needVersion);
    EXPECT_FALSE(r.kelvoxText);

    // Unplugged with requests pending: all of them are dropped.
    queue.request(16);
    queue.request(30);
    sim.unplug(0);
    r = PollUsbStatus(usb, queue, needVersion);
    EXPECT_FALSE(r.linkUp);
    EXPECT_FALSE(usb.IsOpen);
    EXPECT_EQ(r.leftText, "USB: Kelvox not detected");
    EXPECT_TRUE(r.clearKelvox);
    EXPECT_TRUE(needVersion);
    EXPECT_FALSE(queue.requested(16));
    EXPECT_FALSE(queue.requested(30));

    sim.replug(0);
    r = PollUsbStatus(usb, queue, needVersion);
    EXPECT_TRUE(r.linkUp);
    ASSERT_TRUE(r.kelvoxText); // asked again after the re-plug
    EXPECT_FALSE(needVersion);
}

TEST_F(StatusPollTest, AFailedVersionQueryIsAskedAgainNextPoll) {
    SimFtdiDriver& sim = simulate(1);
    // A garbage reply to the version query leaves needVersion set; the next poll, with faults
    // cleared, asks again and gets the text.
    sim.addFault(*parseSimFault("CFG_Z:garbage"));
    UsbScheduler queue;
    bool needVersion = true;
    StatusPollResult r = PollUsbStatus(usb, queue, needVersion);
    EXPECT_TRUE(r.linkUp);
    EXPECT_FALSE(r.kelvoxText);
    EXPECT_TRUE(needVersion);
    sim.clearFaults();
    r = PollUsbStatus(usb, queue, needVersion);
    EXPECT_TRUE(r.kelvoxText);
}

TEST_F(StatusPollTest, MoxTogglesFromTheTelemetryTransmitBit) {
    SimFtdiDriver& sim = connected(1);
    EXPECT_TRUE(ToggleMox(usb, DspRoute::Usb));
    EXPECT_TRUE(sim.controller(0).state().mox);
    // The second call finds transmit on and turns it off.
    EXPECT_TRUE(ToggleMox(usb, DspRoute::Usb));
    EXPECT_FALSE(sim.controller(0).state().mox);
    // The serial route does not go through the controller.
    EXPECT_FALSE(ToggleMox(usb, DspRoute::Serial));
    EXPECT_FALSE(sim.controller(0).state().mox);
}

TEST_F(StatusPollTest, MoxSendsNothingWhenTheTransmitStateCannotBeRead) {
    SimFtdiDriver& sim = connected(1);
    // The exchange reads only the first 24 of the 30 telemetry bytes: cut into those.
    sim.addFault(*parseSimFault("DSP_T:short=10"));
    // With the transmit state unreadable, ToggleMox returns false and the controller's mox stays
    // off.
    EXPECT_FALSE(ToggleMox(usb, DspRoute::Usb));
    EXPECT_FALSE(sim.controller(0).state().mox);
}
