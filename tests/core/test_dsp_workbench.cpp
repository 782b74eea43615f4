// The DSP window's tuning workbench without its widgets: the change history in its day files (written,
// read back, a torn or damaged line skipped, a day boundary), undo and redo over it, also after the
// history is read again, and the refusals; parameter sets compared with each other and with the DSP;
// the meter log's CSV; the simulated DSP answering to its AGC parameters.
#include "LinkTestSupport.h"

#include "base/Files.h"
#include "base/MeterLog.h"
#include "base/Text.h"
#include "base/WallClock.h"
#include "dsp/DspHistory.h"
#include "dsp/DspWorkbench.h"
#include "dsp/ParamCompare.h"
#include "shell/UsbScheduler.h"
#include "sim/SimTelemetry.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>

using namespace tarnix;
namespace fs = std::filesystem;

namespace {

class TempFolder {
public:
    TempFolder() {
        char tmpl[] = "/tmp/tarnix-workbench-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempFolder() { fs::remove_all(path); }
    std::string path;
};

// Local time to milliseconds since 1970.
long long localMs(int year, int month, int day, int hour, int minute, int second, int ms) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&t)) * 1000 + ms;
}

DspChangeRecord change(int param, uint8_t before, uint8_t after, long long timeMs = 0) {
    DspChangeRecord r;
    r.timeMs = timeMs ? timeMs : localMs(2031, 5, 6, 21, 14, 3, 512);
    r.param = param;
    r.name = "P" + std::to_string(param);
    r.colour = 1;
    r.modeGroup = 1;
    r.before = before;
    r.after = after;
    r.beforeText = std::to_string(before);
    r.afterText = std::to_string(after);
    r.sent = true;
    return r;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(DspHistory, RecordsReadBackAsWritten) {
    TempFolder dir;
    DspChangeHistory h(dir.path + "/History");
    DspChangeRecord a = change(14, 20, 30);
    a.name = "AGC\tdecay \\ slow\nline"; // tabs, backslashes and line breaks survive
    a.beforeText = "1.00";
    a.afterText = "1.50";
    DspChangeRecord b = change(79, 12, 14);
    b.route = DspRoute::Serial;
    b.before.reset(); // over the serial port: not known
    b.beforeText = "?";
    b.sent = false;
    b.colour = 3;
    b.modeGroup = 2;
    DspChangeRecord c = change(14, 30, 20);
    c.kind = DspChangeKind::Undo;
    c.ref = 1;
    for (DspChangeRecord* r : {&a, &b, &c})
        ASSERT_TRUE(h.append(*r));
    EXPECT_EQ(a.id, 1);
    EXPECT_EQ(c.id, 3);
    const DspHistoryRead read = DspChangeHistory(dir.path + "/History").load();
    ASSERT_EQ(read.records.size(), 3u);
    EXPECT_EQ(read.records[0], a);
    EXPECT_EQ(read.records[1], b);
    EXPECT_EQ(read.records[2], c);
    EXPECT_EQ(read.files, 1u);
    EXPECT_EQ(read.tornLines + read.damagedLines, 0u);
    // One line per change, readable as it stands.
    const std::string text = *readFile(dir.path + "/History/dsp-changes-2031-05-06.log");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_TRUE(startsWith(text, "2031-05-06 21:14:03.512\tid=1\t")) << text;
    EXPECT_NE(text.find("\tfrom=1.00\tto=1.50\troute=U\tsent=1\tkind=change\t"), std::string::npos);
    EXPECT_NE(text.find("\tbefore=?\t"), std::string::npos);
}

TEST(DspHistory, ATornLastLineIsSkippedAndTheNextChangeStartsALineOfItsOwn) {
    TempFolder dir;
    DspChangeHistory h(dir.path);
    DspChangeRecord a = change(14, 20, 30), b = change(15, 4, 8);
    ASSERT_TRUE(h.append(a));
    ASSERT_TRUE(h.append(b));
    // A kill in the middle of the third write leaves part of its line.
    DspChangeRecord torn = change(16, 10, 20);
    torn.id = 3;
    const std::string file = dir.path + "/" + DspHistoryFileName(a.timeMs);
    {
        std::ofstream out(file, std::ios::app | std::ios::binary);
        const std::string line = EncodeDspChangeLine(torn);
        out << line.substr(0, line.size() / 2);
    }
    DspChangeHistory again(dir.path);
    DspHistoryRead read = again.load();
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.records[1], b);
    EXPECT_EQ(read.tornLines, 1u);
    // The next change ends the torn line first; it then counts as damaged, the new one reads whole.
    DspChangeRecord c = change(17, 1, 2);
    ASSERT_TRUE(again.append(c));
    EXPECT_EQ(c.id, 3);
    read = DspChangeHistory(dir.path).load();
    ASSERT_EQ(read.records.size(), 3u);
    EXPECT_EQ(read.records[2], c);
    EXPECT_EQ(read.tornLines, 0u);
    EXPECT_EQ(read.damagedLines, 1u);
}

TEST(DspHistory, DamagedLinesAreSkipped) {
    const std::string good = EncodeDspChangeLine(change(14, 20, 30));
    ASSERT_TRUE(DecodeDspChangeLine(good));
    auto resummed = [](std::string line) {
        // A line whose fields are wrong but whose sum fits them.
        line = line.substr(0, line.rfind("\tsum="));
        uint32_t h = 2166136261u;
        for (unsigned char ch : line) {
            h ^= ch;
            h *= 16777619u;
        }
        char sum[16];
        std::snprintf(sum, sizeof sum, "%08x", h);
        return line + "\tsum=" + sum;
    };
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string l = good;
        l.replace(l.find(from), from.size(), to);
        return l;
    };
    const struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"a changed character", replaced("after=30", "after=31")},
        {"no sum", good.substr(0, good.rfind("\tsum="))},
        {"cut short", good.substr(0, good.size() - 3)},
        {"a field missing", resummed(replaced("\tp=14", ""))},
        {"a value beyond a byte", resummed(replaced("after=30", "after=300"))},
        {"an unknown kind", resummed(replaced("kind=change", "kind=maybe"))},
        {"a broken escape", resummed(replaced("name=P14", "name=P\\x"))},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(DecodeDspChangeLine(c.line)) << c.what;
    DspHistoryRead read;
    ReadDspHistoryText(good + "\n" + cases[0].line + "\n\n" + good + "\n", read);
    EXPECT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.damagedLines, 1u);
}

TEST(DspHistory, EachLocalDayHasItsFile) {
    TempFolder dir;
    DspChangeHistory h(dir.path);
    DspChangeRecord late = change(14, 20, 30, localMs(2031, 12, 31, 23, 59, 59, 900));
    DspChangeRecord early = change(14, 30, 40, localMs(2032, 1, 1, 0, 0, 0, 100));
    ASSERT_TRUE(h.append(late));
    ASSERT_TRUE(h.append(early));
    EXPECT_EQ(filesIn(dir.path),
              (std::vector<std::string>{"dsp-changes-2031-12-31.log", "dsp-changes-2032-01-01.log"}));
    DspHistoryRead read = DspChangeHistory(dir.path).load();
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.files, 2u);
    EXPECT_EQ(read.records[0], late);
    EXPECT_EQ(read.records[1], early);
    // A limit keeps the newest.
    read = DspChangeHistory(dir.path).load(1);
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0], early);
}

TEST(DspUndoStack, UndoAndRedoGoBackAndForthInOrder) {
    // Each step: a record (by kind and the change it refers to), then the ids the next undo and redo
    // would take (0: none).
    struct Step {
        DspChangeKind kind;
        long long ref;
        bool sent;
        long long undo, redo;
    };
    const Step steps[] = {
        {DspChangeKind::Change, 0, true, 1, 0},   // 1
        {DspChangeKind::Change, 0, true, 2, 0},   // 2
        {DspChangeKind::Change, 0, true, 3, 0},   // 3
        {DspChangeKind::Undo, 3, true, 2, 3},     // 4 undoes 3
        {DspChangeKind::Undo, 2, false, 2, 3},    // 5: an undo that did not go out changes nothing
        {DspChangeKind::Undo, 2, true, 1, 2},     // 6 undoes 2
        {DspChangeKind::Redo, 2, true, 2, 3},     // 7 redoes 2
        {DspChangeKind::Change, 0, false, 2, 3},  // 8: a change that did not go out is not undone
        {DspChangeKind::FromFile, 0, true, 9, 0}, // 9: a file's value sent back forgets what was undone
        {DspChangeKind::Undo, 9, true, 2, 9},     // 10
        {DspChangeKind::Undo, 2, true, 1, 2},     // 11
        {DspChangeKind::Undo, 1, true, 0, 1},     // 12
        {DspChangeKind::Redo, 1, true, 1, 2},     // 13
    };
    DspUndoStack stack;
    std::vector<DspChangeRecord> all;
    long long id = 0;
    for (const Step& s : steps) {
        DspChangeRecord r = change(14, 1, 2);
        r.id = ++id;
        r.kind = s.kind;
        r.ref = s.ref;
        r.sent = s.sent;
        stack.apply(r);
        all.push_back(r);
        SCOPED_TRACE("record " + std::to_string(id));
        EXPECT_EQ(stack.nextUndo() ? stack.nextUndo()->id : 0, s.undo);
        EXPECT_EQ(stack.nextRedo() ? stack.nextRedo()->id : 0, s.redo);
    }
    // The same records replayed (as after the window opens again) leave the same stacks.
    DspUndoStack replayed;
    replayed.replay(all);
    EXPECT_EQ(replayed.nextUndo()->id, 1);
    EXPECT_EQ(replayed.nextRedo()->id, 2);
    EXPECT_TRUE(replayed.undone(2));
    EXPECT_FALSE(replayed.undone(1));
}

TEST(DspUndoStack, RefusalsSayWhy) {
    DspUndoState ok;
    ok.linkUp = true;
    ok.statusKnown = true;
    ok.colour = 1;
    ok.modeGroup = 1;
    DspChangeRecord agc = change(14, 20, 30); // green, SSB
    agc.name = "AGC decay";
    DspChangeRecord locked = change(79, 12, 14);
    locked.name = "TX equaliser high";
    DspChangeRecord unknown = change(14, 0, 30);
    unknown.before.reset();
    DspChangeRecord yellowCw = change(14, 20, 30);
    yellowCw.colour = 2;
    yellowCw.modeGroup = 2;
    DspChangeRecord modeSwitch = change(3, 0, 1); // the switches belong to no set
    modeSwitch.colour = 2;

    auto with = [&ok](auto change) {
        DspUndoState s = ok;
        change(s);
        return s;
    };
    const struct {
        const char* what;
        const DspChangeRecord* target;
        DspUndoState state;
        DspChangeKind kind;
        std::optional<std::string> why;
    } cases[] = {
        {"nothing to undo", nullptr, ok, DspChangeKind::Undo, "Nothing to undo."},
        {"nothing to redo", nullptr, ok, DspChangeKind::Redo, "Nothing to redo."},
        {"the controller is gone", &agc, with([](DspUndoState& s) { s.linkUp = false; }), DspChangeKind::Undo,
         "The Kelvox does not answer, so nothing can be sent to the DSP."},
        {"the serial port is closed", &agc, with([](DspUndoState& s) {
             s.linkUp = false;
             s.route = DspRoute::Serial;
         }),
         DspChangeKind::Undo, "The serial port to the DSP is not open, so nothing can be sent to the DSP."},
        {"a change on its way", &agc, with([](DspUndoState& s) { s.changeOnItsWay = true; }),
         DspChangeKind::Undo, "The last change is still on its way to the DSP; try again in a moment."},
        {"no status yet", &agc, with([](DspUndoState& s) { s.statusKnown = false; }), DspChangeKind::Undo,
         "The DSP's values are not known yet; try again when the window shows them."},
        {"a locked row", &locked, ok, DspChangeKind::Undo,
         "Parameter 79 (TX equaliser high) is locked: uncheck \"Lock xparams\" to undo its change."},
        {"an unlocked row", &locked, with([](DspUndoState& s) { s.lockXparams = false; }),
         DspChangeKind::Undo, std::nullopt},
        {"another set", &yellowCw, ok, DspChangeKind::Redo,
         "That change was made in the yellow set (CW); the DSP runs the green set (SSB) now. Select the "
         "yellow set and switch to a CW mode to redo it."},
        {"a file value of another set", &yellowCw, with([](DspUndoState& s) { s.modeGroup = 2; }),
         DspChangeKind::FromFile,
         "That value belongs to the yellow set (CW); the DSP runs the green set (CW) now. Select the yellow "
         "set to send it."},
        {"a switch in any set", &modeSwitch, ok, DspChangeKind::Undo, std::nullopt},
        {"an unknown value before", &unknown, ok, DspChangeKind::Undo,
         "The value Parameter 14 (P14) had before that change is not known, so it cannot be undone."},
        {"redo needs no value before", &unknown, ok, DspChangeKind::Redo, std::nullopt},
        {"all well", &agc, ok, DspChangeKind::Undo, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DspUndoRefusal(c.target, c.state, c.kind), c.why) << c.what;
}

// What the DSP holds now against what the history says an undo (its change's value after) or a redo
// (its value before) finds there.
TEST(DspUndoMismatch, AsksWhereTheDspHoldsAnotherValueThanTheHistory) {
    DspChangeRecord treble = change(13, 100, 110); // "5.00 -> 5.50"
    treble.name = "RX treble";
    treble.beforeText = "5.00";
    treble.afterText = "5.50";
    DspChangeRecord unknownBefore = treble;
    unknownBefore.before.reset();
    unknownBefore.beforeText = "?";
    const std::string undoChoices =
        "\nYes: send 5.00. No: send nothing and let undo go on past that change. Cancel: do nothing.";
    struct Case {
        const char* what;
        const DspChangeRecord& target;
        DspChangeKind kind;
        std::optional<uint8_t> now;
        const char* nowText;
        DspRoute route;
        std::optional<std::string> question;
        bool alreadyThere;
    };
    const Case cases[] = {
        {"undo: the DSP holds what the change left", treble, DspChangeKind::Undo, 110, "5.50", DspRoute::Usb,
         std::nullopt, false},
        {"undo: it holds the value before already (after a restart)", treble, DspChangeKind::Undo, 100,
         "5.00", DspRoute::Usb,
         "The DSP holds 13 RX treble 5.00 now, not 5.50 as the history has it after that change: it holds "
         "the "
         "value undo would send already.\nYes: send 5.00 all the same. No: send nothing and let undo go on "
         "past that change. Cancel: do nothing.",
         true},
        {"undo: it holds a third value (parameters loaded since)", treble, DspChangeKind::Undo, 120, "6.00",
         DspRoute::Usb,
         "The DSP holds 13 RX treble 6.00 now, not 5.50 as the history has it after that change (it was "
         "changed by other means since). Undo would send 5.00.\nYes: send 5.00. No: keep 6.00, send nothing "
         "and let undo go on past that change. Cancel: do nothing.",
         false},
        {"undo: nothing is read back over the serial port", treble, DspChangeKind::Undo, std::nullopt, "?",
         DspRoute::Serial,
         "What the DSP holds of 13 RX treble now is not known (nothing is read back over the serial port), "
         "so "
         "whether it still holds 5.50 as the history has it after that change cannot be told. Undo would "
         "send 5.00." +
             undoChoices,
         false},
        {"redo: the DSP holds what the change replaced", treble, DspChangeKind::Redo, 100, "5.00",
         DspRoute::Usb, std::nullopt, false},
        {"redo: it holds the value after already", treble, DspChangeKind::Redo, 110, "5.50", DspRoute::Usb,
         "The DSP holds 13 RX treble 5.50 now, not 5.00 as the history has it before that change: it holds "
         "the "
         "value redo would send already.\nYes: send 5.50 all the same. No: send nothing and let redo go on "
         "past that change. Cancel: do nothing.",
         true},
        {"redo: a third value", treble, DspChangeKind::Redo, 120, "6.00", DspRoute::Usb,
         "The DSP holds 13 RX treble 6.00 now, not 5.00 as the history has it before that change (it was "
         "changed by other means since). Redo would send 5.50.\nYes: send 5.50. No: keep 6.00, send nothing "
         "and let redo go on past that change. Cancel: do nothing.",
         false},
        {"redo of a change whose value before is not known: nothing to hold it against", unknownBefore,
         DspChangeKind::Redo, 120, "6.00", DspRoute::Serial, std::nullopt, false},
        {"redo of it where the DSP holds its value after", unknownBefore, DspChangeKind::Redo, 110, "5.50",
         DspRoute::Serial,
         "The DSP holds 13 RX treble 5.50 now: it holds the value redo would send already.\nYes: send 5.50 "
         "all "
         "the same. No: send nothing and let redo go on past that change. Cancel: do nothing.",
         true},
    };
    for (const Case& c : cases) {
        const auto q = DspUndoMismatch(c.target, c.kind, c.now, c.nowText, c.route);
        EXPECT_EQ(q ? std::optional<std::string>(q->text) : std::nullopt, c.question) << c.what;
        if (q) {
            EXPECT_EQ(q->now, c.now) << c.what;
            EXPECT_EQ(q->alreadyThere, c.alreadyThere) << c.what;
        }
    }
}

namespace tarnix::test {

// The workbench on the DSP window's logic against the simulated controller (route U): changes go out
// through slot 42 and are recorded; undo and redo send the earlier values the same way.
class WorkbenchSim : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        connected();
        DspParamInfos infos;
        for (int p = 1; p < 100; ++p)
            infos[static_cast<size_t>(p)] = {"P" + std::to_string(p), 100, 255, 0};
        infos[14] = {"AGC decay", 5, 40, 1};
        dsp.Open(infos);
        status();
    }
    SimState& state() { return sim->controller(0).state(); }
    void status() { ASSERT_TRUE(dsp.ReadDspStatus(usb)); }
    int rowOf(int p) {
        for (int row = 1; row <= DspRowCount; ++row)
            if (dsp.record(row).PARAMNO == p)
                return row;
        return 0;
    }
    // An editor change as the window makes it, and slot 42 running it.
    void edit(int param, double editorValue) {
        dsp.OpenEditor(rowOf(param), false);
        dsp.ChangeFromEditor(editorValue);
        runSlot42();
    }
    void runSlot42() {
        ASSERT_TRUE(queue.requested(SlotSendParamValue));
        queue.withdraw(SlotSendParamValue);
        ASSERT_TRUE(dsp.RunSendParamValue(usb));
    }
    DspUndoState undoState() {
        DspUndoState s;
        s.linkUp = true;
        s.lockXparams = false;
        s.statusKnown = dsp.StatusSeen;
        s.changeOnItsWay = queue.requested(SlotSendParamValue);
        s.colour = dsp.CurColour;
        s.modeGroup = dsp.ModeGroup;
        return s;
    }

    TempFolder dir;
    UsbScheduler queue;
    DspControl dsp{queue, DspRoute::Usb};
    long long now = localMs(2031, 5, 6, 20, 0, 0, 0);
};

TEST_F(WorkbenchSim, UndoSendsTheOldValuesBackInReverseOrderAndRedoAgain) {
    DspWorkbench bench(dsp, dir.path, [this] { return now += 1000; });
    bench.open();
    const uint8_t was14 = state().dsp[14], was22 = state().dsp[22], was41 = state().dsp[41];
    edit(14, 1.50); // 30 with multiplier 5
    status();
    edit(22, 9);
    edit(41, 7);
    ASSERT_EQ(bench.records().size(), 3u);
    EXPECT_EQ(bench.records()[0].beforeText, DspDisplayValue(5, was14));
    EXPECT_EQ(bench.records()[0].afterText, "1.50");
    EXPECT_EQ(state().dsp[14], 30);

    ASSERT_EQ(bench.Undo(undoState()), std::nullopt);
    // Refused while that undo waits for slot 42.
    EXPECT_EQ(bench.Undo(undoState()),
              "The last change is still on its way to the DSP; try again in a moment.");
    runSlot42();
    EXPECT_EQ(state().dsp[41], was41);
    ASSERT_EQ(bench.Undo(undoState()), std::nullopt);
    runSlot42();
    EXPECT_EQ(state().dsp[22], was22);
    EXPECT_EQ(state().dsp[14], 30);
    const DspChangeRecord& undo = bench.records().back();
    EXPECT_EQ(undo.kind, DspChangeKind::Undo);
    EXPECT_EQ(undo.ref, bench.records()[1].id);
    EXPECT_EQ(undo.after, was22);
    EXPECT_EQ(*undo.before, 9);

    // Opened again: the history knows what was undone; redo sends 22's value again, then undo goes on
    // with the first change.
    DspControl again{queue, DspRoute::Usb};
    again.Open(dsp.params());
    ASSERT_TRUE(again.ReadDspStatus(usb));
    DspWorkbench reopened(again, dir.path, [this] { return now += 1000; });
    EXPECT_EQ(reopened.open().records.size(), 5u);
    ASSERT_TRUE(reopened.stack().nextRedo());
    EXPECT_EQ(reopened.stack().nextRedo()->param, 22);
    DspUndoState s = undoState();
    s.statusKnown = true;
    ASSERT_EQ(reopened.Redo(s), std::nullopt);
    queue.withdraw(SlotSendParamValue);
    ASSERT_TRUE(again.RunSendParamValue(usb));
    EXPECT_EQ(state().dsp[22], 9);
    ASSERT_TRUE(again.ReadDspStatus(usb));
    ASSERT_EQ(reopened.Undo(s), std::nullopt); // the redone 22 first
    queue.withdraw(SlotSendParamValue);
    ASSERT_TRUE(again.RunSendParamValue(usb));
    ASSERT_EQ(reopened.Undo(s), std::nullopt);
    queue.withdraw(SlotSendParamValue);
    ASSERT_TRUE(again.RunSendParamValue(usb));
    EXPECT_EQ(state().dsp[14], was14);
    EXPECT_EQ(DspChangeHistory(dir.path).load().records.size(), 8u);
}

TEST_F(WorkbenchSim, ChangesThatCollapseIntoOneSendAreOneRecord) {
    DspWorkbench bench(dsp, dir.path, [this] { return now += 1000; });
    bench.open();
    const uint8_t was = state().dsp[22];
    dsp.OpenEditor(rowOf(22), false);
    dsp.ChangeFromEditor(was + 1);
    dsp.ChangeFromEditor(was + 2); // before slot 42 ran
    runSlot42();
    ASSERT_EQ(bench.records().size(), 1u);
    EXPECT_EQ(*bench.records()[0].before, was);
    EXPECT_EQ(bench.records()[0].after, was + 2);
}

TEST_F(WorkbenchSim, AChangeThatCannotBeWrittenToTheHistoryIsStillUndone) {
    // The history folder's name is taken by a file: no line can be written.
    const std::string folder = dir.path + "/History";
    ASSERT_TRUE(writeFileAtomic(folder, "in the way"));
    DspWorkbench bench(dsp, folder, [this] { return now += 1000; });
    bench.open();
    const uint8_t was = state().dsp[22];
    edit(22, 9);
    ASSERT_EQ(bench.records().size(), 1u);
    EXPECT_EQ(bench.writeError(), "cannot make the folder " + folder);
    ASSERT_EQ(bench.Undo(undoState()), std::nullopt);
    runSlot42();
    EXPECT_EQ(state().dsp[22], was);
    EXPECT_EQ(*readFile(folder), "in the way");
}

// After a restart the DSP holds another value than the history's last change left: undo does not send
// blindly. It asks; an answer about a value the DSP no longer holds is refused; "send" sends the value
// before, "keep" sends nothing and lets undo go on with the change before it.
TEST_F(WorkbenchSim, UndoAfterARestartStartsFromWhatTheDspHolds) {
    const uint8_t was14 = state().dsp[14], was22 = state().dsp[22];
    {
        DspWorkbench bench(dsp, dir.path, [this] { return now += 1000; });
        bench.open();
        edit(14, 1.50); // 30
        edit(22, 9);
        status();
        dsp.onSent = nullptr;
    }
    // Another session loaded other values into the DSP meanwhile.
    state().dsp[22] = was22;
    state().dsp[14] = 33;
    DspControl again{queue, DspRoute::Usb};
    again.Open(dsp.params());
    ASSERT_TRUE(again.ReadDspStatus(usb));
    DspWorkbench bench(again, dir.path, [this] { return now += 1000; });
    bench.open();
    DspUndoState s = undoState();
    s.statusKnown = true;

    // 22 went back to the value before its change: undo asks, and the refusing Undo sends nothing.
    const auto q = bench.Question(DspChangeKind::Undo);
    ASSERT_TRUE(q && q->alreadyThere && q->now == was22);
    EXPECT_EQ(bench.Undo(s), q->text);
    DspUndoOutcome asked = bench.Step(DspChangeKind::Undo, s);
    EXPECT_EQ(asked.what, DspUndoOutcome::What::Ask);
    EXPECT_EQ(asked.now, was22);
    EXPECT_FALSE(queue.requested(SlotSendParamValue));
    // An answer given about another value than the DSP holds now.
    EXPECT_EQ(bench.Step(DspChangeKind::Undo, s, DspUndoAnswer{DspUndoChoice::Send, 9}).what,
              DspUndoOutcome::What::Refused);
    EXPECT_FALSE(queue.requested(SlotSendParamValue));
    // Keep: nothing sent or recorded; undo goes on with 14, and redo would take 22 up again.
    const DspUndoOutcome kept =
        bench.Step(DspChangeKind::Undo, s, DspUndoAnswer{DspUndoChoice::Keep, asked.now});
    EXPECT_EQ(kept.what, DspUndoOutcome::What::Kept);
    EXPECT_FALSE(queue.requested(SlotSendParamValue));
    EXPECT_EQ(bench.records().size(), 2u);
    ASSERT_TRUE(bench.stack().nextUndo() && bench.stack().nextRedo());
    EXPECT_EQ(bench.stack().nextUndo()->param, 14);
    EXPECT_EQ(bench.stack().nextRedo()->param, 22);
    EXPECT_EQ(bench.Question(DspChangeKind::Redo), std::nullopt); // the DSP holds 22's value before

    // 14 holds a third value: send anyway sends the value before the change, recorded as its undo.
    asked = bench.Step(DspChangeKind::Undo, s);
    ASSERT_EQ(asked.what, DspUndoOutcome::What::Ask);
    EXPECT_EQ(asked.now, 33);
    EXPECT_EQ(bench.Step(DspChangeKind::Undo, s, DspUndoAnswer{DspUndoChoice::Send, asked.now}).what,
              DspUndoOutcome::What::Sent);
    ASSERT_TRUE(queue.requested(SlotSendParamValue));
    queue.withdraw(SlotSendParamValue);
    ASSERT_TRUE(again.RunSendParamValue(usb));
    EXPECT_EQ(state().dsp[14], was14);
    EXPECT_EQ(bench.records().back().kind, DspChangeKind::Undo);
    EXPECT_EQ(*bench.records().back().before, 33);
    EXPECT_EQ(bench.records().back().after, was14);
}

} // namespace tarnix::test

namespace {

std::string paramFileText(const std::vector<std::string>& lines) {
    std::string t = std::string(ParamFileHeading1) + "\r\n" + ParamFileHeading2 + "\r\n";
    for (const auto& l : lines)
        t += l + "\r\n";
    return t + "END FILE\r\n";
}

const char* const AgcLine = "AGC decay, 14, 14, 20, 30, 10, 8, 254, 4, 1, 40, .05, 1";
const char* const NrLine = "NR strength, 22, 22, 6, 8, 12, 4, 254, 8, 0, 15, 1, 2";

} // namespace

TEST(ParamCompare, PairsOfFiles) {
    TempFolder dir;
    auto file = [&](const std::string& name, const std::vector<std::string>& lines) {
        const std::string path = dir.path + "/" + name;
        EXPECT_TRUE(writeFileAtomic(path, paramFileText(lines)));
        return path;
    };
    const std::string base = file("A.KVQ", {AgcLine, NrLine});
    const struct {
        const char* what;
        std::vector<std::string> other;
        std::vector<std::string> lines; // the differences, as "params diff" prints them
    } cases[] = {
        {"equal", {AgcLine, NrLine}, {}},
        {"one value",
         {"AGC decay, 14, 14, 20, 30, 12, 8, 254, 4, 1, 40, .05, 1", NrLine},
         {"14\tAGC decay\tred\tSSB\t0.50\t0.60"}},
        {"the marker 254 against a number",
         {"AGC decay, 14, 14, 20, 30, 10, 8, 9, 4, 1, 40, .05, 1", NrLine},
         {"14\tAGC decay\tyellow\tCW\tgreen\t0.45"}},
        {"no value against a number",
         {AgcLine, "NR strength, 22, 22, 6, 8, 12, 255, 254, 8, 0, 15, 1, 2"},
         {"22\tNR strength\tgreen\tCW\t4\tnone"}},
        {"a name",
         {"AGC decay slow, 14, 14, 20, 30, 10, 8, 254, 4, 1, 40, .05, 1", NrLine},
         {"14\tAGC decay\tname\t-\tAGC decay\tAGC decay slow"}},
        // Stored values are compared as stored: a new multiplier is one difference, not six.
        {"limits and multiplier",
         {"AGC decay, 14, 14, 20, 30, 10, 8, 254, 4, 2, 40, .10, 1", NrLine},
         {"14\tAGC decay\tmin\t-\t1\t2", "14\tAGC decay\tx\t-\t.05\t.10"}},
        {"a parameter only one file has", {AgcLine}, {"22\tNR strength\tdefined\t-\tyes\tno"}},
    };
    Diagnostics found;
    TParams a("", "");
    ASSERT_EQ(ReadParamFileAlone(base, a, found), std::nullopt);
    for (const auto& c : cases) {
        TParams b("", "");
        ASSERT_EQ(ReadParamFileAlone(file("B.KVQ", c.other), b, found), std::nullopt) << c.what;
        std::vector<std::string> lines;
        for (const ParamFileDifference& d : CompareParamSets(a, b))
            lines.push_back(ParamDifferenceLine(d));
        EXPECT_EQ(lines, c.lines) << c.what;
    }
    EXPECT_TRUE(found.empty());

    // A file that does not read: the same reason the parameter file check gives.
    const std::string cut = dir.path + "/cut.KVQ";
    ASSERT_TRUE(writeFileAtomic(cut, std::string(ParamFileHeading1) + "\r\n" + ParamFileHeading2 + "\r\n" +
                                         "AGC decay, 14, 14, 20\r\n"));
    TParams b("", "");
    const auto problem = ReadParamFileAlone(cut, b, found);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->reason, CheckParameterFile(cut)->reason);
    EXPECT_EQ(problem->line, 3u);
    EXPECT_EQ(ReadParamFileAlone(dir.path + "/gone.KVQ", b, found)->reason,
              "Cannot find your parameter file:  " + dir.path + "/gone.KVQ");
}

TEST(ParamCompare, TheDspAgainstTheFilesAndItsValuesWrittenIn) {
    TempFolder dir;
    fs::create_directory(dir.path + "/Filters");
    const std::string user = dir.path + "/User.KVQ", extra = dir.path + "/Filters/xparams.kvq";
    ASSERT_TRUE(
        writeFileAtomic(user, paramFileText({AgcLine, NrLine,
                                             "AGC thr. SSB, 62, 63, 60, 254, 80, 60, "
                                             "254, 254, 20, 120, 1, 6",
                                             "Derived, 63, 65, 7, 254, 7, 90, 254, 254, 45, 235, 1, 6"})));
    ASSERT_TRUE(
        writeFileAtomic(extra, paramFileText({"AGC attack, 15, 15, 4, 254, 254, 2, 254, 254, 1, 20, 1, 1"})));
    TParams files(dir.path, "User.KVQ");
    Diagnostics found;
    ASSERT_TRUE(files.LoadParameterFiles(found));

    // The DSP runs what a load of these files sends, green SSB and yellow CW read; one change in each.
    auto setOf = [&files](int colour, int group) {
        TParams loaded = files;
        for (int c = 1; c <= 3; ++c)
            loaded.DeriveParam65(c);
        DspStoredSet s{};
        for (int p = 11; p <= 99; ++p)
            s[static_cast<size_t>(p - 11)] = loaded.SetValues[p][SetIndex(colour, group)];
        return s;
    };
    std::array<std::optional<DspStoredSet>, 6> seen;
    seen[SetIndex(1, 1)] = setOf(1, 1);
    seen[SetIndex(2, 2)] = setOf(2, 2);
    EXPECT_TRUE(DiffDspAgainstFiles(seen, files).empty()) << "parameter 65 compares as a load sends it";
    (*seen[SetIndex(1, 1)])[14 - 11] = 30;
    (*seen[SetIndex(2, 2)])[15 - 11] = 6;
    const auto diffs = DiffDspAgainstFiles(seen, files);
    ASSERT_EQ(diffs.size(), 2u);
    EXPECT_EQ(diffs[0], (DspFileDifference{14, "AGC decay", 1, 1, 30, 20, "1.50", "1.00"}));
    EXPECT_EQ(diffs[1], (DspFileDifference{15, "AGC attack", 2, 2, 6, 254, "6", "green"}));

    const std::string userBefore = *readFile(user), extraBefore = *readFile(extra);
    std::vector<std::string> backups;
    std::string error;
    ASSERT_TRUE(WriteDspValuesIntoFiles(files, diffs, &error, &backups)) << error;
    EXPECT_EQ(backups, (std::vector<std::string>{dir.path + "/User.BAK", dir.path + "/Filters/xparams.BAK"}));
    EXPECT_EQ(*readFile(dir.path + "/User.BAK"), userBefore);
    EXPECT_EQ(*readFile(dir.path + "/Filters/xparams.BAK"), extraBefore);
    TParams reread(dir.path, "User.KVQ");
    ASSERT_TRUE(reread.LoadParameterFiles(found));
    EXPECT_EQ(reread.SetValues[14][SetIndex(1, 1)], 30);
    EXPECT_EQ(reread.SetValues[15][SetIndex(2, 2)], 6);
    EXPECT_TRUE(DiffDspAgainstFiles(seen, reread).empty());

    // Nothing is written when the files cannot be read.
    fs::remove(extra);
    EXPECT_FALSE(WriteDspValuesIntoFiles(files, diffs, &error));
    EXPECT_EQ(error, "Cannot find your parameter file:  " + extra);
    EXPECT_EQ(reread.SetValues[14][SetIndex(1, 1)], 30);
}

TEST(MeterLog, KeepsAQuarterOfAnHourAndWritesTheSpanAsCsv) {
    MeterLog log({{"dB", 0, 100, 1}}, {{"a", "A", 0, 0, true}, {"b,c", "B", 0, 0, true}}, 10000);
    const long long t0 = localMs(2031, 5, 6, 21, 0, 0, 0);
    log.add(t0, {1.0f, 2.5f});
    log.add(t0 + 500, {3.0f, NAN});
    log.mark(t0 + 500, "14 AGC decay 1.00 -> 1.50");
    log.add(t0 + 400, {9.0f, 9.0f}); // earlier than the last: ignored
    log.add(t0 + 1000, {4.0f});      // a value short: none
    log.mark(t0 + 1200, "say \"when\"");
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(log.lowerBound(t0 + 1), 1u);
    EXPECT_EQ(log.csv(t0 + 500, t0 + 1500), "time,seconds,a,\"b,c\",change\n"
                                            "2031-05-06 21:00:00.500,0.000,,,14 AGC decay 1.00 -> 1.50\n"
                                            "2031-05-06 21:00:00.500,0.000,3.00,,\n"
                                            "2031-05-06 21:00:01.000,0.500,4.00,,\n"
                                            "2031-05-06 21:00:01.200,0.700,,,\"say \"\"when\"\"\"\n");
    // Older samples and marks go as new ones come.
    log.add(t0 + 10600, {5.0f, 5.0f});
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(log.timeAt(0), t0 + 1000);
    ASSERT_EQ(log.marks().size(), 1u);
    EXPECT_EQ(log.marks()[0].label, "say \"when\"");
}

// Readings more than MeterGapMs apart are a gap in the polls: the charts draw a break there.
TEST(MeterLog, ReadingsFarApartAreAGap) {
    MeterLog log({{"dB", 0, 100, 1}}, {{"a", "A", 0, 0, true}});
    const long long t0 = 1'000'000;
    for (long long t :
         {t0, t0 + 400, t0 + 400 + MeterGapMs, t0 + 10'400 + MeterGapMs, t0 + 10'800 + MeterGapMs})
        log.add(t, {1.0f});
    std::vector<bool> gaps;
    for (size_t i = 0; i <= log.size(); ++i)
        gaps.push_back(log.gapBefore(i));
    EXPECT_EQ(gaps, (std::vector<bool>{false, false, false, true, false, false}));
}

// The simulated receiver's AGC: slower attack, hang and decay each show in how its gain and the S-meter
// move around the strong burst (from 9.5 s to 11.5 s of every 13 s).
TEST(SimDspModel, AgcTimingShowsInTheMeters) {
    struct Run {
        std::vector<double> gain, smeter;
        std::vector<bool> hang;
    };
    auto run = [](const SimDspSettings& s) {
        SimDspModel m;
        Run r;
        for (double t = 20000; t <= 27000; t += 100) {
            const auto rec = m.record(t, false, s);
            r.gain.push_back(m.agcGainDb());
            r.smeter.push_back(rec[19]);
            r.hang.push_back((rec[4] & 0x40) != 0);
        }
        return r;
    };
    auto at = [](double ms) { return static_cast<size_t>((ms - 20000) / 100); };
    const SimDspSettings base;
    const Run normal = run(base);
    SimDspSettings slowAttack = base, longHang = base, slowDecay = base;
    slowAttack.agcAttack = 20;
    longHang.agcHang = 30;
    slowDecay.agcDecay = 40;
    const Run attack = run(slowAttack), hang = run(longHang), decay = run(slowDecay);

    // 200 ms into the burst the normal AGC has come down most of the way, the slow one much less.
    EXPECT_LT(normal.gain[at(22700)] + 10, attack.gain[at(22700)]);
    EXPECT_GT(normal.smeter[at(22700)], attack.smeter[at(22700)] + 8);
    // After the burst (at 24.5 s) the gain is held for the hang time (1 s here, 3 s with the longer
    // hang), with the hang flag up.
    EXPECT_TRUE(normal.hang[at(24800)]);
    EXPECT_FALSE(normal.hang[at(25800)]);
    EXPECT_TRUE(hang.hang[at(25800)]);
    EXPECT_NEAR(hang.gain[at(25800)], hang.gain[at(24600)], 0.5);
    // Then it recovers with the decay time: more slowly with twice the decay value.
    EXPECT_GT(normal.gain[at(27000)], decay.gain[at(27000)] + 5);
}
