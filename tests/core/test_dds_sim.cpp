// The DDS window's logic and transactions against the simulated controller: the slots each action
// asks for, the bytes that go out, what failures leave behind, and the simulated transceiver's front
// panel (bands and their stacks, swap and copy, MOX, meters, VFOs kept across a power-off).
#include "LinkTestSupport.h"

#include "base/ByteOrder.h"
#include "controller/DdsControl.h"
#include "controller/DdsTransactions.h"
#include "shell/UsbScheduler.h"
#include "sim/SimFault.h"

#include <limits>
#include <optional>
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
    // The window's logic once the controller has told its state.
    void known(DdsControl& c) {
        ASSERT_TRUE(c.RunPollDdsStatus(usb));
        c.DecodeStatus();
        ASSERT_TRUE(c.StatusKnown);
    }
    UsbScheduler queue;
};

TEST_F(DdsLink, TypedFrequencyGoesToVfoB) {
    connected();
    DdsControl c(queue, DspRoute::Usb);
    known(c);
    ASSERT_TRUE(c.StartEntry(DdsVfoB));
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

TEST_F(DdsLink, SpinsAndWheelTuneByTheStep) {
    connected();
    DdsControl c(queue, DspRoute::Usb);
    known(c);
    const int32_t a = c.Status.VfoA.Freq, b = c.Status.VfoB.Freq;

    struct Case {
        int stepItem;
        int vfo; // -1: the wheel
        std::optional<int> underPointer;
        int selected;
        int direction;
        int wantVfo;
        int32_t delta;
    };
    const Case cases[] = {
        {0, DdsVfoA, {}, DdsVfoA, +1, DdsVfoA, 10},
        {1, DdsVfoA, {}, DdsVfoA, -1, DdsVfoA, -100},
        {2, DdsVfoB, {}, DdsVfoA, +1, DdsVfoB, 1000},
        {3, DdsVfoB, {}, DdsVfoA, -1, DdsVfoB, -10000},
        // The wheel elsewhere tunes the selected VFO; over a VFO's panel, that VFO.
        {3, -1, {}, DdsVfoA, +1, DdsVfoA, 10000},
        {1, -1, {}, DdsVfoB, -1, DdsVfoB, -100},
        {0, -1, DdsVfoB, DdsVfoA, +1, DdsVfoB, 10},
        {2, -1, DdsVfoA, DdsVfoB, -1, DdsVfoA, -1000},
    };
    for (const Case& k : cases) {
        c.SelectStep(k.stepItem);
        c.Status.SelectedVfo = k.selected;
        const int32_t before = c.Status.vfo(k.wantVfo).Freq;
        const int32_t other = c.Status.vfo(1 - k.wantVfo).Freq;
        if (k.vfo < 0)
            EXPECT_EQ(c.Wheel(k.direction, k.underPointer), k.wantVfo);
        else
            EXPECT_TRUE(c.Tune(k.vfo, k.direction));
        EXPECT_EQ(c.Status.vfo(k.wantVfo).Freq, before + k.delta);
        EXPECT_EQ(c.Status.vfo(1 - k.wantVfo).Freq, other);
        EXPECT_EQ(c.FreqCommandVfo, k.wantVfo);
        ASSERT_TRUE(c.RunSendVfoFrequency(usb));
        EXPECT_EQ(static_cast<int32_t>(le32(&state().dds[k.wantVfo ? 8 : 0])), before + k.delta);
    }
    EXPECT_NE(c.Status.VfoA.Freq, a);
    EXPECT_NE(c.Status.VfoB.Freq, b);
}

TEST_F(DdsLink, KeyboardTuningGoesTheSameWay) {
    connected();
    DdsControl c(queue, DspRoute::Usb);
    known(c);
    // The larger step (Page Up / Down) is ten steps of the tuning rate, sent as one frequency.
    struct Case {
        int stepItem;
        int direction;
        int32_t delta;
    };
    for (const Case& k : {Case{0, +1, 100}, Case{1, -1, -1000}, Case{3, +1, 100000}}) {
        c.SelectStep(k.stepItem);
        const int32_t before = c.Status.VfoA.Freq;
        EXPECT_TRUE(c.Tune(DdsVfoA, k.direction, DdsLargeStepFactor));
        EXPECT_EQ(c.FreqCommandHz, before + k.delta);
        ASSERT_TRUE(c.RunSendVfoFrequency(usb));
        EXPECT_EQ(static_cast<int32_t>(le32(&state().dds[0])), before + k.delta);
    }
    EXPECT_FALSE(c.Tune(DdsVfoA, +1, 0)); // no step is no frequency
    // A status read while a step waits to go out keeps the step: the next one goes on from it.
    c.SelectStep(0);
    const int32_t at = c.Status.VfoA.Freq;
    ASSERT_TRUE(c.Tune(DdsVfoA, +1));
    ASSERT_TRUE(c.RunPollDdsStatus(usb)); // before slot 18 has run
    c.DecodeStatus();
    EXPECT_EQ(c.Status.VfoA.Freq, at + 10);
    ASSERT_TRUE(c.Tune(DdsVfoA, +1));
    ASSERT_TRUE(c.RunSendVfoFrequency(usb));
    queue.withdraw(SlotSendVfoFrequency); // as the scheduler does when it runs the slot
    EXPECT_EQ(static_cast<int32_t>(le32(&state().dds[0])), at + 20);
    ASSERT_TRUE(c.RunPollDdsStatus(usb));
    c.DecodeStatus();
    EXPECT_EQ(c.Status.VfoA.Freq, at + 20);
    // Digits then Enter: 0372 is 3,720,000 Hz on VFO A.
    ASSERT_TRUE(c.StartEntry(DdsVfoA));
    for (char d : std::string("0372"))
        EXPECT_EQ(c.EntryKey(DdsEntryKey::Digit, d), DdsEntryOutcome::Changed);
    EXPECT_EQ(c.EntryKey(DdsEntryKey::Enter), DdsEntryOutcome::Completed);
    EXPECT_EQ(c.CompleteEntry(), DdsVfoA);
    ASSERT_TRUE(c.RunSendVfoFrequency(usb));
    EXPECT_EQ(le32(&state().dds[0]), 3720000u);
}

TEST_F(DdsLink, TuningStopsAtZero) {
    connected();
    constexpr int32_t top = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* what;
        int32_t from;
        int stepItem;
        int direction;
        bool wheel;
        std::optional<int32_t> sent; // nullopt: nothing goes out
    };
    const Case cases[] = {
        {"a step past 0 stops on it", 750, 2, -1, false, 0},
        {"the wheel too", 5, 0, -1, true, 0},
        {"a whole step down to 0", 10000, 3, -1, true, 0},
        {"at 0, down sends nothing", 0, 0, -1, false, std::nullopt},
        {"at 0, the wheel down sends nothing", 0, 3, -1, true, std::nullopt},
        {"at 0, up tunes", 0, 1, +1, false, 100},
        {"below 0 as the controller says, up", -250, 0, +1, false, 0},
        {"below 0, a larger step up", -250, 2, +1, true, 750},
        {"below 0, down sends nothing", -250, 0, -1, false, std::nullopt},
        {"the top of the range stops too", top - 5, 0, +1, false, top},
        {"at the top, up sends nothing", top, 0, +1, true, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        UsbScheduler q;
        DdsControl c(q, DspRoute::Usb);
        ASSERT_TRUE(c.RunPollDdsStatus(usb));
        c.DecodeStatus();
        c.Status.VfoB.Freq = k.from;
        c.Status.SelectedVfo = DdsVfoB;
        c.SelectStep(k.stepItem);
        const bool moved = k.wheel ? c.Wheel(k.direction).has_value() : c.Tune(DdsVfoB, k.direction);
        EXPECT_EQ(moved, k.sent.has_value());
        EXPECT_EQ(q.requested(SlotSendVfoFrequency), k.sent.has_value());
        EXPECT_EQ(c.Status.VfoB.Freq, k.sent.value_or(k.from));
        EXPECT_EQ(c.FrequencyText(DdsVfoB), DdsFrequencyText(k.sent.value_or(k.from)));
        if (k.sent) {
            EXPECT_EQ(c.FreqCommandHz, *k.sent);
            ASSERT_TRUE(c.RunSendVfoFrequency(usb));
            EXPECT_EQ(le32(&state().dds[8]), static_cast<uint32_t>(*k.sent));
        }
    }
    // A typed frequency cannot be negative either: eight zeros are 0 Hz.
    DdsControl c(queue, DspRoute::Usb);
    known(c);
    ASSERT_TRUE(c.StartEntry(DdsVfoA));
    for (int i = 0; i < DdsEntryDigits; ++i)
        c.EntryKey(DdsEntryKey::Digit, '0');
    EXPECT_EQ(c.CompleteEntry(), DdsVfoA);
    EXPECT_EQ(c.FreqCommandHz, 0);
    EXPECT_EQ(c.FrequencyText(DdsVfoA), "   0.000.000");
    // Nor does the frequency order send one, whoever asks (the command line, a client): it goes out
    // not at all, and the VFO keeps its frequency.
    const uint32_t before = le32(&state().dds[0]);
    const int commands = sim->controller(0).commandsDone();
    EXPECT_FALSE(DdsSendFrequency(usb, -250, 0));
    EXPECT_EQ(sim->controller(0).commandsDone(), commands);
    EXPECT_EQ(le32(&state().dds[0]), before);
    EXPECT_TRUE(DdsSendFrequency(usb, DdsLowestHz, 0));
    EXPECT_EQ(le32(&state().dds[0]), 0u);
}

TEST_F(DdsLink, NothingIsTunedOrSwitchedWhileTheStateIsUnknown) {
    SimFtdiDriver& s = connected();
    DdsControl c(queue, DspRoute::Usb);
    // Before the first status: every action does nothing, the labels say so.
    const auto nothingAsked = [&] {
        for (int slot : {SlotSendVfoFrequency, SlotSendDdsButton, SlotPollDdsStatus})
            if (queue.requested(slot))
                return false;
        return true;
    };
    EXPECT_FALSE(c.Tune(DdsVfoA, -1));
    EXPECT_FALSE(c.Tune(DdsVfoB, +1));
    EXPECT_EQ(c.Wheel(+1), std::nullopt);
    EXPECT_EQ(c.Wheel(-1, DdsVfoB), std::nullopt);
    EXPECT_FALSE(c.Button(DdsButton::FilterA));
    EXPECT_FALSE(c.Button(DdsButton::Split));
    EXPECT_FALSE(c.StartEntry(DdsVfoA));
    EXPECT_FALSE(c.Entry.active());
    EXPECT_TRUE(nothingAsked());
    EXPECT_TRUE(c.PollTimerEnabled);
    EXPECT_EQ(c.Status.VfoA.Freq, 0);
    EXPECT_EQ(c.FrequencyText(DdsVfoA), DdsFrequencyUnknownText);
    EXPECT_EQ(c.FrequencyText(DdsVfoB), DdsFrequencyUnknownText);
    EXPECT_FALSE(c.FollowLink(false));

    // The first status makes it known.
    known(c);
    EXPECT_EQ(c.FrequencyText(DdsVfoA), "   7.100.000");
    EXPECT_FALSE(c.FollowLink(true));
    EXPECT_TRUE(c.StatusKnown);

    // The link goes while a Stop-poll button waits and an entry runs: all of it is forgotten, and
    // the poll is on again to find the controller when it comes back.
    ASSERT_TRUE(c.Button(DdsButton::FilterB));
    ASSERT_FALSE(c.PollTimerEnabled);
    ASSERT_TRUE(c.StartEntry(DdsVfoB));
    state().mox = true;
    ASSERT_TRUE(c.RunPollDdsStatus(usb));
    c.DecodeStatus();
    ASSERT_TRUE(c.RunReadSwrMeter(usb));
    s.unplug(0);
    EXPECT_TRUE(c.FollowLink(false));
    EXPECT_FALSE(c.StatusKnown);
    EXPECT_TRUE(c.PollTimerEnabled);
    EXPECT_FALSE(c.Entry.active());
    EXPECT_FALSE(c.Status.Transmitting);
    EXPECT_EQ(c.LastReadings, SwrReadings{});
    EXPECT_EQ(c.FrequencyText(DdsVfoA), DdsFrequencyUnknownText);
    EXPECT_FALSE(c.FollowLink(false));
    queue.ClearUsbQueue(); // what the status poll does when it finds the link gone
    EXPECT_FALSE(c.Tune(DdsVfoA, +1));
    EXPECT_FALSE(c.Button(DdsButton::Rit));
    EXPECT_TRUE(nothingAsked());
    // No poll while the link is down; a failed read leaves it unknown.
    c.FreqTimerTick(false);
    EXPECT_FALSE(queue.requested(SlotPollDdsStatus));
    EXPECT_FALSE(c.RunPollDdsStatus(usb));
    EXPECT_FALSE(c.StatusKnown);
}

TEST_F(DdsLink, StopPollButtonsAndTheirFailure) {
    SimFtdiDriver& s = connected();
    DdsControl c(queue, DspRoute::Usb);
    known(c);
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
