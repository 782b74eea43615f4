// The DDS window's logic and transactions against the simulated controller: the slots each action
// asks for, the bytes that go out, what failures leave behind, and the simulated transceiver's front
// panel (bands and their stacks, swap and copy, MOX, meters, VFOs kept across a power-off).
#include "LinkTestSupport.h"

#include "base/ByteOrder.h"
#include "controller/DdsControl.h"
#include "controller/DdsTransactions.h"
#include "shell/UsbScheduler.h"
#include "sim/SimFault.h"

#include <set>

namespace tarnix::test {

class DdsLink : public LinkTest {
protected:
    SimState& state() { return sim->controller(0).state(); }
    // A front-panel action through the window's logic and slot 19.
    void press(DdsControl& c, DdsButton b) {
        c.Button(b);
        ASSERT_TRUE(c.RunSendDdsButton(usb));
        c.DecodeStatus();
    }
    UsbScheduler queue;
};

TEST_F(DdsLink, TypedFrequencyGoesToVfoB) {
    connected();
    DdsControl c(queue, DspRoute::Usb);
    c.StartEntry(DdsVfoB);
    for (char d : std::string("1430700"))
        EXPECT_EQ(c.EntryKey(DdsEntryKey::Digit, d), DdsEntryOutcome::Changed);
    EXPECT_EQ(c.EntryKey(DdsEntryKey::Digit, '0'), DdsEntryOutcome::Completed);
    EXPECT_EQ(c.CompleteEntry(), DdsVfoB);
    EXPECT_FALSE(c.Entry.active());
    EXPECT_EQ(c.Status.VfoB.Freq, 14307000); // shown at once
    EXPECT_TRUE(queue.requested(SlotSendVfoFrequency));
    EXPECT_EQ(c.FreqCommandHz, 14307000);
    EXPECT_EQ(c.FreqCommandVfo, 1);

    ASSERT_TRUE(c.RunSendVfoFrequency(usb));
    EXPECT_EQ(le32(&state().dds[8]), 14307000u);
    EXPECT_EQ(state().dds[23], 5); // 20 m
    ASSERT_TRUE(c.RunPollDdsStatus(usb));
    c.DecodeStatus();
    EXPECT_EQ(c.Status.VfoB.Freq, 14307000);
}

TEST_F(DdsLink, SpinsAndWheelTuneByTheStepWithoutRangeCheck) {
    connected();
    DdsControl c(queue, DspRoute::Usb);
    ASSERT_TRUE(c.RunPollDdsStatus(usb));
    c.DecodeStatus();
    const int32_t a = c.Status.VfoA.Freq, b = c.Status.VfoB.Freq;

    struct Case {
        int stepItem;
        int vfo; // -1: the wheel (the selected VFO)
        int direction;
        int wantVfo;
        int32_t delta;
    };
    const Case cases[] = {
        {0, DdsVfoA, +1, DdsVfoA, 10},     {1, DdsVfoA, -1, DdsVfoA, -100}, {2, DdsVfoB, +1, DdsVfoB, 1000},
        {3, DdsVfoB, -1, DdsVfoB, -10000}, {3, -1, +1, DdsVfoA, 10000},
    };
    for (const Case& k : cases) {
        c.SelectStep(k.stepItem);
        const int32_t before = c.Status.vfo(k.wantVfo).Freq;
        if (k.vfo < 0)
            EXPECT_EQ(c.Wheel(k.direction), k.wantVfo);
        else
            c.Tune(k.vfo, k.direction);
        EXPECT_EQ(c.Status.vfo(k.wantVfo).Freq, before + k.delta);
        EXPECT_EQ(c.FreqCommandVfo, k.wantVfo);
        ASSERT_TRUE(c.RunSendVfoFrequency(usb));
        EXPECT_EQ(static_cast<int32_t>(le32(&state().dds[k.wantVfo ? 8 : 0])), before + k.delta);
    }
    EXPECT_NE(c.Status.VfoA.Freq, a);
    EXPECT_NE(c.Status.VfoB.Freq, b);

    // With B selected the wheel tunes B; below zero is sent as a negative number.
    press(c, DdsButton::VfoB);
    c.Status.VfoB.Freq = 5;
    c.SelectStep(0);
    EXPECT_EQ(c.Wheel(-1), DdsVfoB);
    EXPECT_EQ(c.FreqCommandHz, -5);
    ASSERT_TRUE(c.RunSendVfoFrequency(usb));
    EXPECT_EQ(le32(&state().dds[8]), 0xFFFFFFFBu);
}

TEST_F(DdsLink, StopPollButtonsAndTheirFailure) {
    SimFtdiDriver& s = connected();
    DdsControl c(queue, DspRoute::Usb);
    c.FreqTimerTick(true);
    EXPECT_TRUE(queue.requested(SlotPollDdsStatus));

    // "Narrow" stops the poll and withdraws a poll already asked for; a colour button does not.
    c.Button(DdsButton::RedA);
    EXPECT_TRUE(c.PollTimerEnabled);
    EXPECT_TRUE(queue.requested(SlotPollDdsStatus));
    c.Button(DdsButton::FilterA);
    EXPECT_FALSE(c.PollTimerEnabled);
    EXPECT_FALSE(queue.requested(SlotPollDdsStatus));
    EXPECT_TRUE(queue.requested(SlotSendDdsButton));
    EXPECT_EQ(c.ButtonCommand.bytes, (std::array<uint8_t, 3>{'F', 0, 3}));
    c.FreqTimerTick(true);
    EXPECT_FALSE(queue.requested(SlotPollDdsStatus));

    // The command goes out, then the status is read at once and the poll runs again.
    clock.clear();
    const uint8_t filterBefore = state().dds[5];
    ASSERT_TRUE(c.RunSendDdsButton(usb));
    EXPECT_EQ(clock.pauses(), (std::vector<int>{50, 50}));
    EXPECT_EQ(state().button, (std::array<uint8_t, 3>{'F', 0, 3}));
    EXPECT_NE(state().dds[5], filterBefore);
    EXPECT_EQ(c.StatusBuffer[5], state().dds[5]);
    EXPECT_TRUE(c.PollTimerEnabled);

    // A payload that never gets out: no refresh, and the poll stays stopped.
    c.Button(DdsButton::IP3B);
    s.addFault(*parseSimFault("DDS_B:vanish=9"));
    const DdsStatusBlock before = c.StatusBuffer;
    EXPECT_FALSE(c.RunSendDdsButton(usb));
    EXPECT_FALSE(c.PollTimerEnabled);
    EXPECT_EQ(c.StatusBuffer, before);
}

TEST_F(DdsLink, TimerAsksForTheMetersOnlyWhileTransmittingOnRouteU) {
    connected();
    struct Case {
        bool linkUp;
        bool transmitting;
        DspRoute route;
        bool poll, meters;
    };
    const Case cases[] = {
        {false, true, DspRoute::Usb, false, false},
        {true, false, DspRoute::Usb, true, false},
        {true, true, DspRoute::Usb, true, true},
        {true, true, DspRoute::Serial, true, false},
    };
    for (const Case& k : cases) {
        UsbScheduler q;
        DdsControl c(q, k.route);
        c.Open();
        EXPECT_EQ(q.requested(SlotReadSwrScale), k.route == DspRoute::Usb);
        c.Status.Transmitting = k.transmitting;
        c.FreqTimerTick(k.linkUp);
        EXPECT_EQ(q.requested(SlotPollDdsStatus), k.poll);
        EXPECT_EQ(q.requested(SlotReadSwrMeter), k.meters);
    }
}

TEST_F(DdsLink, FailedReadsKeepWhatWasThere) {
    SimFtdiDriver& s = connected();
    DdsControl c(queue, DspRoute::Usb);
    ASSERT_TRUE(c.RunPollDdsStatus(usb));
    const DdsStatusBlock first = c.StatusBuffer;
    state().dds[0] ^= 0x55;
    s.addFault(*parseSimFault("DDS_S:short"));
    EXPECT_FALSE(c.RunPollDdsStatus(usb));
    EXPECT_EQ(c.StatusBuffer, first);

    // Full scales: the controller's, or 1400 and 200.
    s.clearFaults();
    s.controller(0).eeprom("swrF")[64] = 75; // calibrated 75 W: 750 tenths
    s.controller(0).eeprom("swrF")[65] = 0;
    c.RunReadSwrScale(usb);
    EXPECT_EQ(c.FullScale.Fwd, 750);
    s.addFault(*parseSimFault("SWR_F:noreply"));
    c.RunReadSwrScale(usb);
    EXPECT_EQ(c.FullScale, DdsDefaultFullScale);

    // Meters: transmitting gives readings; a failed read keeps them.
    s.clearFaults();
    state().mox = true;
    ASSERT_TRUE(c.RunReadSwrMeter(usb));
    const SwrReadings got = c.LastReadings;
    EXPECT_GT(got.Fwd, 0);
    EXPECT_GE(got.Swr, 100);
    const SwrMeterValues m = c.Meters();
    EXPECT_GT(m.Fwd, 0);
    EXPECT_GE(m.Swr, 0);
    s.addFault(*parseSimFault("SWR_S:short=3"));
    clock.advance(1500);
    EXPECT_FALSE(c.RunReadSwrMeter(usb));
    EXPECT_EQ(c.LastReadings, got);
}

TEST_F(DdsLink, FrontPanelOfTheSimulatedTransceiver) {
    connected();
    DdsControl c(queue, DspRoute::Usb);
    ASSERT_TRUE(c.RunPollDdsStatus(usb));
    c.DecodeStatus();
    ASSERT_EQ(c.Status.VfoA.Freq, 7100000);
    ASSERT_EQ(c.Status.BandA, 3); // 40 m

    // Bands: up leaves 7,123,450 on the 40 m stack and goes to 30 m, where the EEPROM's band stack
    // has a CW slot; down finds 7,123,450 again. A stack slot off its band gives the band's centre.
    const FmSlot cw30{10136000, 3, 1, 0, 2};
    PutFmSlot(&sim->controller(0).eeprom("bandlast")[8 * 4], cw30);
    PutFmSlot(&sim->controller(0).eeprom("bandlast")[8 * 2], FmSlot{14074000, 1, 0, 1, 1});
    ASSERT_TRUE(DdsSendFrequency(usb, 7123450, 0));
    press(c, DdsButton::BandAUp);
    EXPECT_EQ(DdsBandLabel(c.Status.BandA), "30");
    EXPECT_EQ(c.Status.VfoA, cw30);
    press(c, DdsButton::BandADown);
    press(c, DdsButton::BandADown);
    EXPECT_EQ(DdsBandLabel(c.Status.BandA), "60");
    EXPECT_EQ(c.Status.VfoA.Freq, 5357000);
    press(c, DdsButton::BandAUp);
    EXPECT_EQ(DdsBandLabel(c.Status.BandA), "40");
    EXPECT_EQ(c.Status.VfoA.Freq, 7123450);
    for (int i = 0; i < 12; ++i)
        press(c, DdsButton::BandADown);
    EXPECT_EQ(DdsBandLabel(c.Status.BandA), "160"); // the table's end stops it

    // Swap, copy, mode, colour, switches.
    const FmSlot a = c.Status.VfoA, b = c.Status.VfoB;
    press(c, DdsButton::ABswap);
    EXPECT_EQ(c.Status.VfoA, b);
    EXPECT_EQ(c.Status.VfoB, a);
    press(c, DdsButton::AtoB);
    EXPECT_EQ(c.Status.VfoB, c.Status.VfoA);
    press(c, DdsButton::CwhB);
    EXPECT_EQ(c.Status.VfoB.Mode, 3);
    press(c, DdsButton::YellowB);
    EXPECT_EQ(c.Status.VfoB.Colour, 2);
    press(c, DdsButton::BtoA);
    EXPECT_EQ(c.Status.VfoA, c.Status.VfoB);
    for (DdsButton t : {DdsButton::Rit, DdsButton::Split, DdsButton::Dnr, DdsButton::Atten, DdsButton::VfoB})
        press(c, t);
    EXPECT_TRUE(c.Status.Rit && c.Status.Split && c.Status.Nr && c.Status.Atten);
    EXPECT_EQ(c.Status.SelectedVfo, DdsVfoB);
    EXPECT_EQ(state().dsp[2], 3); // the DSP follows the selected VFO's mode

    // MOX: the status says transmitting and the S-meter reads nothing; back to receive.
    ASSERT_TRUE(DdsSendMox(usb, true));
    ASSERT_TRUE(c.RunPollDdsStatus(usb));
    c.DecodeStatus();
    EXPECT_TRUE(c.Status.Transmitting);
    EXPECT_EQ(c.Status.Smeter, 0);
    EXPECT_EQ(DdsViewOf(c.Status).transmitMark, DdsVfoA); // RIT and split on B: A transmits
    ASSERT_TRUE(DdsSendMox(usb, false));
    ASSERT_TRUE(c.RunPollDdsStatus(usb));
    c.DecodeStatus();
    EXPECT_FALSE(c.Status.Transmitting);
}

TEST_F(DdsLink, SmeterMovesAndVfosSurviveAPowerOff) {
    SimFtdiDriver& s = connected();
    DdsStatusBlock block{};
    std::set<uint8_t> readings;
    for (int i = 0; i < 40; ++i) {
        clock.advance(500);
        ASSERT_TRUE(DdsReadStatus(usb, block));
        readings.insert(block[24]);
    }
    EXPECT_GT(readings.size(), 5u);

    ASSERT_TRUE(DdsSendFrequency(usb, 14307000, 1));
    ASSERT_TRUE(DdsSendFrequency(usb, 3727000, 0));
    const std::string saved = s.controller(0).saveEeprom();
    SimController fresh("SIM00009");
    ASSERT_TRUE(fresh.loadEeprom(saved));
    EXPECT_EQ(le32(&fresh.state().dds[0]), 3727000u);
    EXPECT_EQ(le32(&fresh.state().dds[8]), 14307000u);
    EXPECT_EQ(fresh.state().dds[22], 1); // 80 m
}

} // namespace tarnix::test
