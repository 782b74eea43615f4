// The DSP control window's logic: rows, what a status block does to them, the value editor, the
// switches with their pending flags, and the requests and serial frames the clicks produce.
#include "dsp/DspControl.h"

#include "SerialLineModel.h"
#include "base/Pacer.h"
#include "shell/UsbScheduler.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarnix;

namespace {

DspParamInfos demoInfos() {
    DspParamInfos infos;
    for (int p = 1; p < 100; ++p)
        infos[static_cast<size_t>(p)] = {"Param " + std::to_string(p), 100, 200, 0};
    infos[41] = {"A name that is longer than twenty-six characters", 5, 200, 20};
    return infos;
}

// A status block with the given mode, colour and encoders; parameter p holds p + 100.
DspStatusRecord status(int mode, int colour, std::vector<uint8_t> encoders = {}) {
    DspStatusRecord s{};
    for (int p = 11; p <= 100; ++p)
        s[static_cast<size_t>(p)] = static_cast<uint8_t>(p + 100);
    s[2] = static_cast<uint8_t>(mode);
    s[10] = static_cast<uint8_t>(colour);
    for (size_t k = 0; k < encoders.size(); ++k)
        s[101 + k] = encoders[k];
    return s;
}

struct DspControlTest : ::testing::Test {
    UsbScheduler queue;
    VirtualPacer clock;
    DspControl dsp{queue, DspRoute::Usb};
    int storedReads = 0;
    std::vector<uint8_t> line;

    void SetUp() override {
        setPacer(&clock);
        dsp.Open(demoInfos());
        dsp.serialWriter = [this](uint8_t b) {
            line.push_back(b);
            return true;
        };
    }
    void TearDown() override { setPacer(nullptr); }

    DspControl::StatusOutcome apply(const DspStatusRecord& s) {
        return dsp.ApplyStatus(s, [this](DspStoredSet& set) {
            ++storedReads;
            set.fill(7);
            return true;
        });
    }
    int rowOfParam(int p) const {
        for (int row = 1; row <= DspRowCount; ++row)
            if (dsp.record(row).PARAMNO == p)
                return row;
        return 0;
    }
};

} // namespace

TEST(DspRows, TableAndGrids) {
    const auto& rows = dspRows();
    EXPECT_EQ(rows[0].no, 11);
    EXPECT_EQ(rows[35].no, 58);
    // Row 38 is the one that differs by mode group; row 59 ends the right grid.
    EXPECT_EQ(rows[37].no, 62);
    EXPECT_EQ(rows[37].ssbParam, 63);
    EXPECT_EQ(rows[37].cwParam, 64);
    EXPECT_EQ(rows[58].ssbParam, 95);
    int extras = 0;
    for (const DspRow& r : rows)
        extras += r.extra ? 1 : 0;
    EXPECT_EQ(extras, 12);
    EXPECT_TRUE(rows[4].extra);   // 15
    EXPECT_TRUE(rows[48].extra);  // 77 shows 78
    EXPECT_FALSE(rows[47].extra); // 76 shows 77
    EXPECT_EQ(dspGridOfRow(20), 0);
    EXPECT_EQ(dspGridOfRow(21), 1);
    EXPECT_EQ(dspGridOfRow(41), 2);
    EXPECT_EQ(dspRowsInGrid(0) + dspRowsInGrid(1) + dspRowsInGrid(2), DspRowCount);
}

TEST(DspDisplay, ValueTextsAndCells) {
    struct Case {
        int multiplier, value;
        const char* text;
    } cases[] = {
        {100, 37, "37"},     {5, 201, "10.10"},  {5, 7, "0.35"},   {5, 0, "0.00"},
        {50, 255, "128.00"}, {25, 199, "49.80"}, {33, 3, "0.99"},  {255, 255, "650.00"},
        {10, 99, "9.90"},    {1, 1, "0.01"},     {0, 200, "0.00"}, {200, 3, "6.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DspDisplayValue(c.multiplier, c.value), c.text) << c.multiplier << " x " << c.value;
    EXPECT_EQ(DspEncoderText(0), "");
    EXPECT_EQ(DspEncoderText(3), "3");
    EXPECT_EQ(DspEncoderText(9), "A");
    EXPECT_EQ(DspEncoderText(10), "B");
    EXPECT_STREQ(dspModeName(3), "CW_U");
    EXPECT_EQ(dspModeName(4), nullptr);
    EXPECT_STREQ(dspWidthCaption(0), "Wide");
    EXPECT_STREQ(dspWidthCaption(2), "Nar.");
}

TEST(DspEditor, RangeStepAndSentValue) {
    DspEditorSetup e = DspEditorFor(41, 5, 200, 20, 67, true);
    EXPECT_TRUE(e.enabled);
    EXPECT_EQ(e.decimals, 2);
    EXPECT_DOUBLE_EQ(e.step, 0.05);
    EXPECT_DOUBLE_EQ(e.maximum, 10.0);
    EXPECT_DOUBLE_EQ(e.minimum, 1.0);
    EXPECT_DOUBLE_EQ(e.value, 3.35);
    EXPECT_EQ(DspValueFromEditor(3.35, 5), 67);
    EXPECT_EQ(DspValueFromEditor(10.0, 5), 200);
    EXPECT_EQ(DspValueFromEditor(0.05, 5), 1);
    EXPECT_EQ(DspValueFromEditor(57.0, 100), 57);
    EXPECT_EQ(DspValueFromEditor(0.58, 58), 1);

    DspEditorSetup whole = DspEditorFor(41, 100, 150, 3, 20, true);
    EXPECT_EQ(whole.decimals, 0);
    EXPECT_DOUBLE_EQ(whole.step, 1);
    EXPECT_DOUBLE_EQ(whole.maximum, 150);

    // Locked extra parameters: 79 is one, 77 is not; unlocking frees 79.
    EXPECT_FALSE(DspEditorFor(79, 100, 200, 0, 0, true).enabled);
    EXPECT_TRUE(DspEditorFor(77, 100, 200, 0, 0, true).enabled);
    EXPECT_TRUE(DspEditorFor(79, 100, 200, 0, 0, false).enabled);
    // A multiplier of 0 cannot be turned back into a stored value.
    EXPECT_FALSE(DspEditorFor(41, 0, 200, 0, 0, false).enabled);
    EXPECT_EQ(DspValueFromEditor(1.0, 0), 0);
}

// The looks follow from a few rules rather than from a table: the active set's button is the one in
// bold and in its full colour, every other button shows the same pale colour whichever set is active,
// and the menus name the active set; only yellow and red can fall back to the green value.
TEST(DspLooks, ColourSetLooksFollowTheActiveSet) {
    const char* const names[3] = {"green", "yellow", "red"};
    std::array<DspRgb, 3> full{}, pale{};
    for (int c = 1; c <= 3; ++c) {
        const auto buttons = DspColourButtons(c);
        for (int b = 1; b <= 3; ++b) {
            const auto& look = buttons[static_cast<size_t>(b - 1)];
            EXPECT_EQ(look.bold, b == c) << c << "/" << b;
            (b == c ? full : pale)[static_cast<size_t>(b - 1)] = look.colour;
        }
    }
    for (int c = 1; c <= 3; ++c) {
        // The pale colour of a button is the same whichever of the other sets is active.
        const int other = c == 1 ? 2 : 1, third = 6 - c - other;
        EXPECT_EQ(DspColourButtons(other)[static_cast<size_t>(c - 1)].colour,
                  DspColourButtons(third)[static_cast<size_t>(c - 1)].colour);
        // Pale is lighter than full in every channel, and the two differ.
        const DspRgb f = full[static_cast<size_t>(c - 1)], p = pale[static_cast<size_t>(c - 1)];
        EXPECT_GE(p.r, f.r);
        EXPECT_GE(p.g, f.g);
        EXPECT_GE(p.b, f.b);
        EXPECT_NE(p, f);

        const DspColourSetLook look = DspLookOfColourSet(c);
        const std::string name = names[c - 1];
        EXPECT_EQ(look.set254Visible, c != 1);
        EXPECT_EQ(look.set254Caption.empty(), c == 1);
        if (c != 1) {
            EXPECT_EQ(look.set254Caption, "Set this " + name + " param to use green value");
        }
        EXPECT_EQ(look.backupCaption, "Set this " + name + " param to backup value");
        EXPECT_EQ(look.editorHint.find("green value") != std::string::npos, look.set254Visible);
        EXPECT_NE(look.editorHint.find("backup value"), std::string::npos);
    }
}

TEST_F(DspControlTest, FirstStatusRebuildsAndWritesEveryRow) {
    auto out = apply(status(1, 1));
    EXPECT_TRUE(out.rebuilt);
    EXPECT_EQ(out.changedRows.size(), static_cast<size_t>(DspRowCount));
    EXPECT_EQ(storedReads, 1);
    EXPECT_EQ(dsp.StoredSet[0], 7);
    EXPECT_EQ(dsp.record(1).VALUE, 111);
    EXPECT_EQ(dsp.record(1).PARAMNAME, "Param 11");
    EXPECT_EQ(dsp.record(rowOfParam(41)).PARAMNAME.size(), 26u);
    EXPECT_EQ(dsp.record(rowOfParam(41)).DISPLAYVALUE, "7.05"); // 5 x 141

    // The same block again: nothing is rebuilt or rewritten.
    out = apply(status(1, 1));
    EXPECT_FALSE(out.rebuilt);
    EXPECT_TRUE(out.changedRows.empty());
    EXPECT_EQ(storedReads, 1);

    // One value moves: only its row is written.
    DspStatusRecord s = status(1, 1);
    s[45] = 3;
    out = apply(s);
    EXPECT_EQ(out.changedRows, (std::vector<int>{rowOfParam(45)}));
    EXPECT_EQ(dsp.record(rowOfParam(45)).VALUE, 3);
}

TEST_F(DspControlTest, EncoderChangeReadsTheStoredSetAgain) {
    apply(status(1, 1, {0, 0, 22, 0, 0, 0, 0, 0, 31, 32}));
    EXPECT_EQ(dsp.record(rowOfParam(22)).ENCODER, 3);
    EXPECT_EQ(DspEncoderText(dsp.record(rowOfParam(31)).ENCODER), "A");
    EXPECT_EQ(DspEncoderText(dsp.record(rowOfParam(32)).ENCODER), "B");
    // The encoders are taken over by the next status that brings no mode or colour change.
    apply(status(1, 1, {0, 0, 22, 0, 0, 0, 0, 0, 31, 32}));
    const int reads = storedReads;

    auto out = apply(status(1, 1, {0, 0, 41, 0, 0, 0, 0, 0, 31, 32}));
    EXPECT_TRUE(out.rebuilt);
    EXPECT_EQ(storedReads, reads + 1);
    EXPECT_EQ(DspEncoderText(dsp.record(rowOfParam(41)).ENCODER), "3");
    EXPECT_EQ(DspEncoderText(dsp.record(rowOfParam(22)).ENCODER), "");
}

TEST_F(DspControlTest, EncoderChangeWithAModeChangeRebuildsTwice) {
    apply(status(1, 1, {22}));
    apply(status(1, 1, {22}));
    EXPECT_TRUE(apply(status(0, 1, {41})).rebuilt);
    EXPECT_TRUE(apply(status(0, 1, {41})).rebuilt);
    EXPECT_FALSE(apply(status(0, 1, {41})).rebuilt);
}

TEST_F(DspControlTest, RowsFollowTheModeGroup) {
    apply(status(3, 1));
    EXPECT_EQ(dsp.ModeGroup, 2);
    EXPECT_EQ(dsp.record(38).PARAMNO, 64);
    EXPECT_EQ(dsp.record(38).VALUE, 164);
    EXPECT_EQ(dsp.record(38).USERNO, 62);
    auto out = apply(status(1, 1));
    EXPECT_TRUE(out.rebuilt);
    EXPECT_EQ(dsp.record(38).PARAMNO, 63);
    EXPECT_EQ(dsp.record(38).VALUE, 163);
}

TEST_F(DspControlTest, ShortStoredSetReadKeepsTheOldSet) {
    dsp.StoredSet.fill(9);
    dsp.ApplyStatus(status(1, 2), [](DspStoredSet& set) {
        set.fill(1); // a failing read may have scribbled on its buffer
        return false;
    });
    EXPECT_EQ(dsp.StoredSet[5], 9);
}

TEST_F(DspControlTest, ControlGoneDuringTheStoredSetReadIsLeftAlone) {
    apply(status(1, 1));
    dsp.StoredSet.fill(9);
    const int holdOff = dsp.HoldOffCount = 0;
    // The read lets messages run, and the window goes away meanwhile.
    bool gone = false;
    auto out = dsp.ApplyStatus(
        status(3, 2),
        [&](DspStoredSet& set) {
            set.fill(1);
            gone = true;
            return true;
        },
        [&] { return !gone; });
    EXPECT_TRUE(out.gone);
    EXPECT_FALSE(out.rebuilt);
    EXPECT_TRUE(out.changedRows.empty());
    // Nothing after the read was touched: the old set, rows, previous mode and colour, hold-off.
    EXPECT_EQ(dsp.StoredSet[0], 9);
    EXPECT_EQ(dsp.PrevMode, 1);
    EXPECT_EQ(dsp.PrevColour, 1);
    EXPECT_EQ(dsp.record(38).PARAMNO, 63);
    EXPECT_EQ(dsp.record(38).VALUE, 163);
    EXPECT_EQ(dsp.HoldOffCount, holdOff);

    // While it lives, the same status goes all the way.
    out = dsp.ApplyStatus(
        status(3, 2), [](DspStoredSet&) { return true; }, [] { return true; });
    EXPECT_FALSE(out.gone);
    EXPECT_TRUE(out.rebuilt);
    EXPECT_EQ(dsp.record(38).PARAMNO, 64);
}

TEST_F(DspControlTest, SerialFrameOnlyWhenThePortIsReadyAndEachOutcomeReported) {
    dsp.Route = DspRoute::Serial;
    std::vector<bool> results;
    dsp.serialResult = [&](bool sent) { results.push_back(sent); };
    struct Case {
        const char* what;
        bool ready, writes, drains;
        size_t bytes;
        bool sent;
    };
    const Case cases[] = {
        {"port ready", true, true, true, 5, true},
        {"port cannot be opened", false, true, true, 0, false},
        {"write fails", true, false, true, 5, false},
        {"line cannot be drained", true, true, false, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        line.clear();
        results.clear();
        clock.clear();
        int readyAsked = 0;
        dsp.serialReady = [&] {
            ++readyAsked;
            return c.ready;
        };
        dsp.serialWriter = [&](uint8_t b) {
            line.push_back(b);
            return c.writes;
        };
        dsp.serialDrain = [&] { return c.drains; };
        EXPECT_EQ(dsp.SendSerialParam(7, 1), c.sent);
        EXPECT_EQ(readyAsked, 1);
        EXPECT_EQ(line.size(), c.bytes);
        EXPECT_EQ(results, std::vector<bool>{c.sent});
        EXPECT_EQ(clock.pauses(), std::vector<int>{DspSerialPauseMs});
    }
    // A switch whose frame did not go out keeps showing what it showed before the click.
    dsp.serialReady = [] { return false; };
    const bool before = dsp.SwitchChecked[4];
    EXPECT_FALSE(dsp.SwitchClick(4, !before));
    EXPECT_EQ(dsp.SwitchChecked[4], before);
    dsp.serialReady = [] { return true; };
    dsp.serialWriter = [](uint8_t) { return true; };
    dsp.serialDrain = [] { return true; };
    EXPECT_TRUE(dsp.SwitchClick(4, !before));
    EXPECT_EQ(dsp.SwitchChecked[4], !before);
}

TEST_F(DspControlTest, SwitchWaitsForItsConfirmation) {
    apply(status(1, 1));
    EXPECT_FALSE(dsp.SwitchChecked[0]);
    queue.request(SlotReadDspStatus);
    EXPECT_TRUE(dsp.SwitchClick(0, true));
    EXPECT_TRUE(queue.requested(SlotSendParamValue));
    EXPECT_FALSE(queue.requested(SlotReadDspStatus)); // the waiting status read is withdrawn
    EXPECT_EQ(dsp.ChangeParam, 1);
    EXPECT_EQ(dsp.ChangeValue, 1);
    EXPECT_TRUE(dsp.SwitchPending[0]);

    // A second click before the status confirms it is refused; the box keeps the change on its way.
    EXPECT_FALSE(dsp.SwitchClick(0, false));
    EXPECT_TRUE(dsp.SwitchChecked[0]);

    // A status that has not caught up leaves the box; the confirming one clears the flag.
    apply(status(1, 1));
    EXPECT_TRUE(dsp.SwitchChecked[0]);
    EXPECT_TRUE(dsp.SwitchPending[0]);
    DspStatusRecord on = status(1, 1);
    on[1] = 1;
    apply(on);
    EXPECT_FALSE(dsp.SwitchPending[0]);
    EXPECT_TRUE(dsp.SwitchChecked[0]);
}

TEST_F(DspControlTest, LostSwitchChangeGivesUpAfterAFewStatuses) {
    apply(status(1, 1));
    ASSERT_TRUE(dsp.SwitchClick(2, true)); // auto notch, parameter 4
    queue.tick(true);                      // the change goes out, and is lost on the way
    for (int i = 1; i < DspUnconfirmedLimit; ++i) {
        apply(status(1, 1));
        EXPECT_TRUE(dsp.SwitchPending[2]);
    }
    apply(status(1, 1));
    EXPECT_FALSE(dsp.SwitchPending[2]);
    EXPECT_FALSE(dsp.SwitchChecked[2]);
    EXPECT_TRUE(dsp.SwitchClick(2, true));
}

TEST_F(DspControlTest, SwitchClickWhileAnotherChangeWaitsIsNotSent) {
    apply(status(1, 1));
    dsp.OpenEditor(rowOfParam(41), true);
    dsp.ChangeFromEditor(3.35);
    EXPECT_FALSE(dsp.SwitchClick(5, true));
    EXPECT_FALSE(dsp.SwitchChecked[5]);
    EXPECT_FALSE(dsp.SwitchPending[5]);
    EXPECT_EQ(dsp.ChangeParam, 41);
}

TEST_F(DspControlTest, EditorChangeStoresAndRequests) {
    apply(status(1, 2));
    const int row = rowOfParam(41);
    DspEditorSetup e = dsp.OpenEditor(row, true);
    EXPECT_DOUBLE_EQ(e.value, 7.05);
    dsp.ChangeFromEditor(3.35);
    EXPECT_EQ(dsp.ChangeParam, 41);
    EXPECT_EQ(dsp.ChangeValue, 67);
    EXPECT_EQ(*dsp.stored(41), 67);
    EXPECT_TRUE(queue.requested(SlotSendParamValue));
    // A faster second change replaces the first.
    dsp.ChangeFromEditor(3.40);
    EXPECT_EQ(dsp.ChangeValue, 68);

    dsp.SetToGreen();
    EXPECT_EQ(dsp.ChangeValue, 254);
    EXPECT_TRUE(dsp.usesGreen(41));
    dsp.RestoreFromBackup();
    EXPECT_TRUE(queue.requested(SlotRestoreParam));
    dsp.CopyToBackup();
    EXPECT_TRUE(queue.requested(SlotCopyToBackup));
    EXPECT_TRUE(line.empty());
}

TEST_F(DspControlTest, AnEditorValueTheDspAlreadyHoldsIsNotSent) {
    apply(status(1, 1));
    const int row = rowOfParam(41); // the status holds 141, shown 7.05
    const DspEditorSetup e = dsp.OpenEditor(row, true);
    std::vector<DspSentChange> sent;
    dsp.onSent = [&](const DspSentChange& c) { sent.push_back(c); };
    // Return on the value shown.
    EXPECT_TRUE(dsp.ChangeFromEditor(e.value).empty());
    EXPECT_FALSE(queue.requested(SlotSendParamValue));
    EXPECT_EQ(dsp.pendingValue(41), std::nullopt);
    // A real change goes out; the same value confirmed again does not go out a second time.
    EXPECT_EQ(dsp.ChangeFromEditor(3.35), (std::vector<int>{row}));
    ASSERT_TRUE(queue.requested(SlotSendParamValue));
    queue.withdraw(SlotSendParamValue);
    EXPECT_TRUE(dsp.ChangeFromEditor(3.35).empty());
    EXPECT_FALSE(queue.requested(SlotSendParamValue));
    // Back to the DSP's value before the first one went out is a change again.
    EXPECT_EQ(dsp.ChangeFromEditor(7.05), (std::vector<int>{row}));
    EXPECT_EQ(dsp.ChangeValue, 141);
    EXPECT_TRUE(sent.empty()); // slot 42 has not run in this test
}

TEST(DspTypedEditorValue, TakesNumbersInRangeAndRefusesTheRestNamingTheRange) {
    DspEditorSetup agc; // AGC decay: multiplier 5, limits 1 and 40
    agc.decimals = 2;
    agc.minimum = 0.05;
    agc.maximum = 2.00;
    DspEditorSetup gain; // multiplier 100, limits 0 and 60
    gain.maximum = 60;
    struct Case {
        const DspEditorSetup& setup;
        const char* text;
        std::optional<double> value;
        const char* refusal;
    };
    const Case cases[] = {
        {agc, "1.5", 1.5, ""},
        {agc, "2.00", 2.0, ""},
        {agc, "0.05", 0.05, ""},
        {agc, ".5", 0.5, ""},
        {agc, " 1.25 ", 1.25, ""},
        {agc, "4.5", std::nullopt, "AGC decay: 4.5 is outside 0.05 to 2.00, not sent"},
        {agc, "0", std::nullopt, "AGC decay: 0 is outside 0.05 to 2.00, not sent"},
        {agc, "-1", std::nullopt, "AGC decay: -1 is outside 0.05 to 2.00, not sent"},
        {agc, "", std::nullopt, "AGC decay: \"\" is not a value (0.05 to 2.00), not sent"},
        {agc, "1.234", std::nullopt, "AGC decay: \"1.234\" is not a value (0.05 to 2.00), not sent"},
        {gain, "32", 32.0, ""},
        {gain, "61", std::nullopt, "AGC decay: 61 is outside 0 to 60, not sent"},
        {gain, "3.5", std::nullopt, "AGC decay: \"3.5\" is not a value (0 to 60), not sent"},
    };
    for (const Case& c : cases) {
        const DspTypedValue v = DspTypedEditorValue(c.text, "AGC decay", c.setup);
        EXPECT_EQ(v.value, c.value) << c.text;
        EXPECT_EQ(v.refusal, c.refusal) << c.text;
    }
    // While typing, any number (or the start of one) stands, whatever its range.
    for (const char* t : {"", "-", ".", "4", "4.", "4.5", "45.25"})
        EXPECT_TRUE(DspEditorTextTypable(t, 2)) << t;
    for (const char* t : {"4.567", "a", "4.5.", "1e3", "4-"})
        EXPECT_FALSE(DspEditorTextTypable(t, 2)) << t;
    EXPECT_FALSE(DspEditorTextTypable("4.", 0));
}

TEST_F(DspControlTest, EditedValueShowsAtOnceAndStatusesFromBeforeItDoNotBringTheOldOneBack) {
    apply(status(1, 1));
    const int row = rowOfParam(41); // multiplier 5; the status holds 141, shown 7.05
    ASSERT_EQ(dsp.record(row).DISPLAYVALUE, "7.05");
    dsp.StartHoldOff(); // the click in the value cell
    dsp.OpenEditor(row, true);
    EXPECT_EQ(dsp.ChangeFromEditor(3.35), (std::vector<int>{row}));
    EXPECT_EQ(dsp.record(row).VALUE, 67);
    EXPECT_EQ(dsp.record(row).DISPLAYVALUE, "3.35");
    EXPECT_EQ(dsp.pendingValue(41), 67);

    // Statuses read before the change reached the DSP, a rebuild by an encoder change among them:
    // the row keeps the new value for as long as the hold-off runs.
    for (int i = 0; i < DspUnconfirmedLimit + 2; ++i) {
        apply(status(1, 1, i == 2 ? std::vector<uint8_t>{41} : std::vector<uint8_t>{}));
        EXPECT_EQ(dsp.record(row).DISPLAYVALUE, "3.35") << i;
        EXPECT_EQ(dsp.record(row).VALUE, 67) << i;
    }
    // Another row's value still follows the status.
    DspStatusRecord s = status(1, 1);
    s[42] = 9;
    apply(s);
    EXPECT_EQ(dsp.record(rowOfParam(42)).VALUE, 9);

    // The DSP confirms it: nothing waits any more, and later values come from the status again.
    s[41] = 67;
    apply(s);
    EXPECT_EQ(dsp.pendingValue(41), std::nullopt);
    s[41] = 70;
    apply(s);
    EXPECT_EQ(dsp.record(row).VALUE, 70);
}

TEST_F(DspControlTest, AnEditThatNeverArrivesGivesWayToTheDspAfterTheHoldOff) {
    apply(status(1, 1));
    const int row = rowOfParam(41);
    dsp.StartHoldOff();
    dsp.OpenEditor(row, true);
    dsp.ChangeFromEditor(3.35);
    apply(status(1, 1));
    while (!dsp.StatusTick(true, false, false)) {
    }
    for (int i = 1; i < DspUnconfirmedLimit; ++i) {
        apply(status(1, 1));
        EXPECT_EQ(dsp.record(row).DISPLAYVALUE, "3.35") << i;
    }
    auto out = apply(status(1, 1));
    EXPECT_EQ(dsp.record(row).DISPLAYVALUE, "7.05");
    EXPECT_EQ(out.changedRows, (std::vector<int>{row}));

    // Without a hold-off (a change typed into the focused row) the same few statuses decide.
    dsp.OpenEditor(row, true);
    dsp.ChangeFromEditor(1.00);
    EXPECT_EQ(dsp.record(row).DISPLAYVALUE, "1.00");
    apply(status(1, 1));
    EXPECT_EQ(dsp.record(row).DISPLAYVALUE, "1.00");

    // Another colour set runs other values: the edit made in the old one is not kept on show.
    apply(status(1, 2));
    EXPECT_EQ(dsp.record(row).DISPLAYVALUE, "7.05");
    EXPECT_EQ(dsp.pendingValue(41), std::nullopt);
}

TEST_F(DspControlTest, ColourClickIgnoredWhileAChangeWaits) {
    queue.request(SlotReadDspStatus);
    EXPECT_TRUE(dsp.ColourClick(2));
    EXPECT_FALSE(queue.requested(SlotReadDspStatus));
    EXPECT_TRUE(queue.requested(SlotSelectColourSet));
    EXPECT_EQ(dsp.NewColour, 2);
    EXPECT_FALSE(dsp.ColourClick(1)); // "&G" while yellow still waits
    EXPECT_EQ(dsp.NewColour, 2);
    queue.withdraw(SlotSelectColourSet);
    EXPECT_TRUE(dsp.ColourClick(1));
    EXPECT_EQ(dsp.NewColour, 1);
}

TEST_F(DspControlTest, ModeAndWidthButtons) {
    apply(status(3, 1));
    dsp.ModeClick();
    EXPECT_EQ(dsp.CurMode, 0);
    EXPECT_EQ(dsp.ChangeParam, 2);
    EXPECT_EQ(dsp.ChangeValue, 0);
    EXPECT_TRUE(queue.requested(SlotSendParamValue));
    EXPECT_EQ(clock.pauses(), (std::vector<int>{1000}));
    // The rows change group only with the next status.
    EXPECT_EQ(dsp.record(38).PARAMNO, 64);

    dsp.WidthClick();
    EXPECT_EQ(dsp.CurWidth, 1);
    EXPECT_EQ(dsp.ChangeParam, 6);
    EXPECT_EQ(dsp.ChangeValue, 1);
    dsp.WidthClick();
    EXPECT_EQ(dsp.CurWidth, 0);
}

TEST_F(DspControlTest, SerialRouteSendsFramesAndWaitsForNothing) {
    dsp.Route = DspRoute::Serial;
    dsp.ModeClick();
    dsp.SwitchClick(4, true); // VOX / QSK, parameter 7
    EXPECT_FALSE(dsp.SwitchPending[4]);
    EXPECT_TRUE(dsp.SwitchClick(4, false)); // a second click goes out too
    dsp.OpenEditor(rowOfParam(41), true);
    dsp.ChangeFromEditor(3.35);
    EXPECT_EQ(line, (std::vector<uint8_t>{0x7E, 2, 1, 0x7E, 0x7E, 0x7E, 7,  1,  0x7E, 0x7E,
                                          0x7E, 7, 0, 0x7E, 0x7E, 0x7E, 41, 67, 0x7E, 0x7E}));
    EXPECT_EQ(clock.pauses(), (std::vector<int>{30, 30, 30, 30}));
    EXPECT_FALSE(queue.requested(SlotSendParamValue));
    // No status polling on the serial route.
    EXPECT_FALSE(dsp.StatusTick(true, false, false));
}

TEST_F(DspControlTest, SerialFramesAreThirtyMsApartOnA9600BaudLine) {
    test::SerialLineModel wire(clock);
    wire.open();
    dsp.Route = DspRoute::Serial;
    dsp.serialWriter = [&](uint8_t b) { return wire.write(b); };
    dsp.serialDrain = [&] { return wire.drain(); };
    dsp.SwitchClick(4, true);
    dsp.SwitchClick(4, false);
    dsp.ModeClick();
    ASSERT_EQ(wire.wire.size(), 15u);
    for (size_t frame = 1; frame < 3; ++frame)
        EXPECT_GE(wire.gapBefore(5 * frame), DspSerialPauseMs - 1e-6) << "frame " << frame;
    // The pause follows the frame's last byte, so the next change cannot run into it.
    EXPECT_GE(clock.nowMs() - wire.wire.back().endMs, DspSerialPauseMs - 1e-6);

    // A line that cannot be drained fails the send.
    dsp.serialDrain = [] { return false; };
    EXPECT_FALSE(dsp.SendSerialParam(7, 1));
}

TEST_F(DspControlTest, StatusTicksAndHoldOff) {
    EXPECT_TRUE(dsp.StatusTick(true, false, false));
    EXPECT_FALSE(dsp.StatusTick(false, false, false));
    EXPECT_FALSE(dsp.StatusTick(true, true, false));
    EXPECT_FALSE(dsp.StatusTick(true, false, true));
    dsp.StartHoldOff();
    for (int i = 1; i < DspHoldOffTicks; ++i)
        EXPECT_FALSE(dsp.StatusTick(true, false, false)) << i;
    EXPECT_TRUE(dsp.StatusTick(true, false, false)); // the tenth tick ends it
    EXPECT_TRUE(dsp.TelemetryWanted(true, false));
    EXPECT_FALSE(dsp.TelemetryWanted(true, true));
    EXPECT_FALSE(dsp.TelemetryWanted(false, false));
}
