// The CAT protocol codec: how request lines are read, which controller action each request asks for,
// and the reply texts in the plain and extended forms, also under a locale with a decimal comma; the
// command table they all come from, row by row; what Hamlib's client asks from its 4.6 release on.
#include "cat/CatCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <locale>
#include <string>
#include <unistd.h>

namespace tarnix {
namespace {

DdsStatus sampleStatus() {
    DdsStatus s;
    s.VfoA = {14074000, 1, 0, 0, 1}; // USB, wide
    s.VfoB = {7030000, 3, 1, 0, 1};  // CW upper, narrow
    s.SelectedVfo = DdsVfoA;
    s.Smeter = 60; // S9 + 6 dB
    return s;
}

// Every request of the line answered from one status, replies joined.
std::string answer(const std::string& line, const DdsStatus& s, CatClientState state = {}) {
    std::string out;
    for (const auto& r : CatParseLine(line, state)) {
        CatApplyState(r, state);
        out += CatReply(r, {CatOk, &s, std::nullopt});
    }
    return out;
}

TEST(CatCodec, RequestsAreReadWithTheirArgumentsOrRefused) {
    struct Case {
        const char* line;
        CatCmd cmd;
        int error;
        char sep;
    } cases[] = {
        {"f", CatCmd::GetFreq, CatOk, 0},
        {"\\get_freq", CatCmd::GetFreq, CatOk, 0},
        {"F 14074000", CatCmd::SetFreq, CatOk, 0},
        {"F 14074000.000000", CatCmd::SetFreq, CatOk, 0},
        {"\\set_freq 7.0e6", CatCmd::SetFreq, CatOk, 0},
        {"F 14074000,5", CatCmd::SetFreq, CatInvalid, 0}, // the C locale's point only
        {"F -5", CatCmd::SetFreq, CatInvalid, 0},
        {"F 1e99", CatCmd::SetFreq, CatInvalid, 0},
        {"F nan", CatCmd::SetFreq, CatInvalid, 0},
        {"F", CatCmd::SetFreq, CatInvalid, 0},
        {"M USB 2400", CatCmd::SetMode, CatOk, 0},
        {"M CWR -1", CatCmd::SetMode, CatOk, 0},
        {"M AM 0", CatCmd::SetMode, CatRejected, 0},
        {"M PKTUSB 3000", CatCmd::SetMode, CatRejected, 0},
        {"M USB wide", CatCmd::SetMode, CatInvalid, 0},
        {"V VFOB", CatCmd::SetVfo, CatOk, 0},
        {"V VFOC", CatCmd::SetVfo, CatInvalid, 0},
        {"S 1 VFOB", CatCmd::SetSplit, CatOk, 0},
        {"S 2 VFOB", CatCmd::SetSplit, CatInvalid, 0},
        {"T 1", CatCmd::SetPtt, CatOk, 0},
        {"T x", CatCmd::SetPtt, CatInvalid, 0},
        {"l STRENGTH", CatCmd::GetLevel, CatOk, 0},
        {"l RFPOWER", CatCmd::GetLevel, CatNotAvailable, 0},
        {"+f", CatCmd::GetFreq, CatOk, '\n'},
        {";m", CatCmd::GetMode, CatOk, ';'},
        {"|\\get_vfo", CatCmd::GetVfo, CatOk, '|'},
        {"\\dump_state", CatCmd::DumpState, CatOk, 0},
        {"G", CatCmd::Unknown, CatNotImpl, 0},
        {"\\set_level AF 0.5", CatCmd::Unknown, CatNotImpl, 0},
        {"\x01\xff\x7f", CatCmd::Unknown, CatNotImpl, 0},
    };
    for (const auto& c : cases) {
        const auto rs = CatParseLine(c.line, {});
        ASSERT_EQ(rs.size(), 1u) << c.line;
        EXPECT_EQ(rs[0].cmd, c.cmd) << c.line;
        EXPECT_EQ(rs[0].error, c.error) << c.line;
        EXPECT_EQ(rs[0].sep, c.sep) << c.line;
    }
    const auto f = CatParseLine("F 14074000.6", {});
    EXPECT_EQ(f[0].hz, 14074001);
}

// A number that is not exactly what the request takes is refused, never rounded into something else:
// "T 1.4" is not "on". Frequencies may carry a fraction (clients send "14074000.000000").
TEST(CatCodec, MalformedNumbersAreRefused) {
    struct Case {
        const char* line;
        bool ok;
    } cases[] = {
        {"T 1", true},
        {"T 0", true},
        {"T 3", true}, // transmit, data
        {"T 1.4", false},
        {"T 1.0", false},
        {"T 0.4", false},
        {"T 1e0", false},
        {"T +1", false},
        {"T 0x1", false},
        {"T 1abc", false},
        {"T -1", false},
        {"T 4", false},
        {"T 99999999999", false},
        {"S 1 VFOB", true},
        {"S 1.4 VFOB", false},
        {"S 0.0 VFOA", false},
        {"\\set_vfo_opt 1", true},
        {"\\set_vfo_opt 1.4", false},
        {"\\set_vfo_opt 2", false},
        {"M USB 2400", true},
        {"M USB -1", true}, // "keep the passband"
        {"M USB 2400.5", false},
        {"M USB 2.4e3", false},
        {"X USB 24OO", false},
        {"F 14074000", true},
        {"F 14074000.000000", true},
        {"F 14O74000", false},
        {"F 0x11E1A300", false},
        {"F 14074000Hz", false},
        {"F +14074000", false},
        {"F inf", false},
        {"I 14074000.", true},
        {"I 14074000..0", false},
    };
    for (const auto& c : cases) {
        const auto rs = CatParseLine(c.line, {});
        ASSERT_EQ(rs.size(), 1u) << c.line;
        EXPECT_EQ(rs[0].error == CatOk, c.ok) << c.line;
        if (c.ok)
            continue;
        if (rs[0].cmd != CatCmd::SetMode && rs[0].cmd != CatCmd::SetSplitMode) {
            EXPECT_EQ(rs[0].error, CatInvalid) << c.line;
        }
        EXPECT_EQ(CatActionFor(rs[0], nullptr), CatAction{}) << c.line; // nothing goes out
    }
    EXPECT_EQ(answer("T 1.4", sampleStatus()), "RPRT -1\n");
}

TEST(CatCodec, SeveralRequestsOnOneLineAndAnUnknownOneTakesTheRest) {
    const auto rs = CatParseLine("  F 7074000   M LSB 0 f  m q f", {});
    ASSERT_EQ(rs.size(), 5u); // nothing after "q"
    EXPECT_EQ(rs[0].cmd, CatCmd::SetFreq);
    EXPECT_EQ(rs[0].hz, 7074000);
    EXPECT_EQ(rs[1].cmd, CatCmd::SetMode);
    EXPECT_EQ(rs[2].cmd, CatCmd::GetFreq);
    EXPECT_EQ(rs[3].cmd, CatCmd::GetMode);
    EXPECT_EQ(rs[4].cmd, CatCmd::Quit);

    const auto u = CatParseLine("f Y 1 2 m", {});
    ASSERT_EQ(u.size(), 2u);
    EXPECT_EQ(u[1].error, CatNotImpl);
    EXPECT_EQ(u[1].args.size(), 3u);
    EXPECT_TRUE(CatParseLine("", {}).empty());
}

TEST(CatCodec, VfoModeReadsAVfoFirstFromTheRequestThatSwitchesItOn) {
    // Switched on in the middle of a line: the rest of the line is read with a VFO.
    const auto rs = CatParseLine("f \\set_vfo_opt 1 f VFOB F VFOA 7000000 v", {});
    ASSERT_EQ(rs.size(), 5u);
    EXPECT_EQ(rs[0].vfo, CatVfo::Current);
    EXPECT_EQ(rs[2].vfo, CatVfo::B);
    EXPECT_EQ(rs[3].cmd, CatCmd::SetFreq);
    EXPECT_EQ(rs[3].vfo, CatVfo::A);
    EXPECT_EQ(rs[3].hz, 7000000);
    EXPECT_EQ(rs[4].cmd, CatCmd::GetVfo); // takes no VFO
    const auto bad = CatParseLine("f VFOZ", {true});
    EXPECT_EQ(bad[0].error, CatInvalid);
}

CatAction frequencyTo(int32_t hz, uint8_t vfo) {
    CatAction a;
    a.kind = CatAction::Frequency;
    a.hz = hz;
    a.vfo = vfo;
    return a;
}
CatAction press(std::array<uint8_t, 3> bytes, std::optional<std::array<uint8_t, 3>> second = std::nullopt) {
    CatAction a;
    a.kind = CatAction::Button;
    a.bytes = bytes;
    a.second = second;
    return a;
}
CatAction ptt(bool on) {
    CatAction a;
    a.kind = CatAction::Ptt;
    a.on = on;
    return a;
}
CatAction ofKind(CatAction::Kind k, int error = CatOk) {
    CatAction a;
    a.kind = k;
    a.error = error;
    return a;
}

TEST(CatCodec, ActionsForEveryOrder) {
    DdsStatus s = sampleStatus();
    struct Case {
        const char* line;
        bool vfoMode;
        CatAction action;
    } cases[] = {
        {"F 3573000", false, frequencyTo(3573000, 0)},
        {"F VFOB 3573000", true, frequencyTo(3573000, 1)},
        {"M CW 500", false, press({'M', 0, 3})},
        {"M VFOB LSB 0", true, press({'M', 1, 0})},
        {"V VFOB", false, press({'B', 0, 0})},
        {"V VFOA", false, press({'A', 0, 0})},
        {"V currVFO", false, {}},
        {"S 0 VFOA", false, {}},                       // already off: the toggle is not pressed
        {"I 7031000", false, frequencyTo(7031000, 1)}, // the split VFO: the one not receiving
        {"X LSB 2400", false, press({'M', 1, 0})},
        {"T 1", false, ptt(true)},
        {"T 0", false, ptt(false)},
        {"l SWR", false, ofKind(CatAction::ReadSwr)},
        {"l STRENGTH", false, {}},
        {"f", false, {}},
        {"M AM 0", false, {}},     // refused: nothing goes out
        {"F 1799999", false, {}},  // below the lowest band
        {"F 29700001", false, {}}, // above the highest
        {"I 70740000", false, {}},
    };
    for (const auto& c : cases) {
        const auto rs = CatParseLine(c.line, {c.vfoMode});
        ASSERT_EQ(rs.size(), 1u) << c.line;
        EXPECT_EQ(CatActionFor(rs[0], &s), c.action) << c.line;
    }
    EXPECT_EQ(CatParseLine("F 0", {})[0].error, CatInvalid);
    EXPECT_EQ(CatParseLine("F 70740000", {})[0].error, CatInvalid);
    EXPECT_EQ(CatLowestHz, CatBandTable.front().lowHz);
    EXPECT_EQ(CatHighestHz, CatBandTable.back().highHz);
    // B selected: an order for the current VFO goes to B, a split order to A.
    s.SelectedVfo = DdsVfoB;
    EXPECT_EQ(CatActionFor(CatParseLine("F 3500000", {})[0], &s).vfo, 1);
    EXPECT_EQ(CatActionFor(CatParseLine("I 3500000", {})[0], &s).vfo, 0);
}

// Split maps onto the transceiver's buttons: it transmits on the VFO it receives on, or, while split
// runs with RIT or XIT, on the other one; each toggle is pressed only when its state differs.
TEST(CatCodec, SplitPressesWhatTheTransceiverNeedsForTheTransmitVfo) {
    struct Case {
        const char* line;
        bool split, rit, xit;
        CatAction action;
    } cases[] = {
        {"S 1 VFOB", false, false, false, press({'S', 0, 0}, std::array<uint8_t, 3>{'X', 0, 0})},
        {"S 1 VFOB", true, false, false, press({'X', 0, 0})},
        {"S 1 VFOB", false, false, true, press({'S', 0, 0})},
        {"S 1 VFOB", true, true, false, {}}, // RIT with split already transmits on B
        {"S 1 VFOA", false, false, false, press({'S', 0, 0})},
        {"S 1 currVFO", true, false, false, {}},
        {"S 1 VFOA", false, false, true, ofKind(CatAction::Refused, CatRejected)},
        {"S 0 VFOB", true, false, true, press({'S', 0, 0})},
        {"S 0 VFOB", false, false, true, {}},
    };
    for (const auto& c : cases) {
        DdsStatus s = sampleStatus(); // A receives
        s.Split = c.split;
        s.Rit = c.rit;
        s.Xit = c.xit;
        EXPECT_EQ(CatActionFor(CatParseLine(c.line, {})[0], &s), c.action)
            << c.line << " split " << c.split << " rit " << c.rit << " xit " << c.xit;
    }
    // Leaving split after a split order switched XIT on switches it off again (and only then, and only
    // while it is on), so that the transceiver is as before.
    struct Leave {
        bool split, xit, xitBySplit;
        CatAction action;
    } leaving[] = {
        {true, true, true, press({'S', 0, 0}, std::array<uint8_t, 3>{'X', 0, 0})},
        {true, true, false, press({'S', 0, 0})},
        {false, true, true, press({'X', 0, 0})}, // split switched off on the front panel meanwhile
        {true, false, true, press({'S', 0, 0})}, // XIT switched off meanwhile
        {false, false, true, {}},
    };
    for (const auto& c : leaving) {
        DdsStatus s = sampleStatus();
        s.Split = c.split;
        s.Xit = c.xit;
        EXPECT_EQ(CatActionFor(CatParseLine("S 0 VFOA", {})[0], &s, c.xitBySplit), c.action)
            << "split " << c.split << " xit " << c.xit << " by split " << c.xitBySplit;
    }
    // What "s", "i" and "x" report follows.
    DdsStatus s = sampleStatus();
    EXPECT_EQ(answer("s i x", s), "0\nVFOA\n7030000\nCW\n500\n");
    s.Split = true;
    s.Xit = true;
    EXPECT_EQ(answer("s", s), "1\nVFOB\n");
    EXPECT_EQ(answer("+i", s), "get_split_freq:\nTX Frequency: 7030000\nRPRT 0\n");
}

TEST(CatCodec, PlainAndExtendedReplies) {
    const DdsStatus s = sampleStatus();
    struct Case {
        const char* line;
        bool vfoMode;
        const char* reply;
    } cases[] = {
        {"f", false, "14074000\n"},
        {"m", false, "USB\n2400\n"},
        {"v", false, "VFOA\n"},
        {"s", false, "0\nVFOA\n"},
        {"t", false, "0\n"},
        {"j", false, "0\n"},
        {"z", false, "0\n"},
        {"l STRENGTH", false, "6\n"},
        {"\\chk_vfo", false, "0\n"},
        {"\\get_powerstat", false, "1\n"},
        {"\\get_lock_mode", false, "0\nRPRT 0\n"}, // the lock state, then the result (read by Hamlib 4.6)
        {"F 7000000", false, "RPRT 0\n"},
        {"M AM 0", false, "RPRT -9\n"},
        {"G 5", false, "RPRT -4\n"},
        {"l ALC", false, "RPRT -11\n"},
        {"f m", false, "14074000\nUSB\n2400\n"},
        {"f VFOB", true, "7030000\n"},
        {"m VFOB", true, "CW\n500\n"},
        {"\\chk_vfo", true, "1\n"},
        {"+f", false, "get_freq:\nFrequency: 14074000\nRPRT 0\n"},
        {"+m", false, "get_mode:\nMode: USB\nPassband: 2400\nRPRT 0\n"},
        {";m", false, "get_mode:;Mode: USB;Passband: 2400;RPRT 0\n"},
        {"+M USB 2400", false, "set_mode: USB 2400\nRPRT 0\n"},
        {"+f VFOB", true, "get_freq: VFOB\nFrequency: 7030000\nRPRT 0\n"},
        {"+s", false, "get_split_vfo:\nSplit: 0\nTX VFO: VFOA\nRPRT 0\n"},
        {"+M AM 0", false, "set_mode: AM 0\nRPRT -9\n"},
        {"q", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answer(c.line, s, {c.vfoMode}), c.reply) << c.line;

    // A get that failed answers with its code alone (plain) or after its echo (extended).
    const auto f = CatParseLine("f", {});
    EXPECT_EQ(CatReply(f[0], {CatTimeout, nullptr, std::nullopt}), "RPRT -5\n");
    const auto xf = CatParseLine("+f", {});
    EXPECT_EQ(CatReply(xf[0], {CatTimeout, nullptr, std::nullopt}), "get_freq:\nRPRT -5\n");
    const auto swr = CatParseLine("l SWR", {});
    EXPECT_EQ(CatReply(swr[0], {CatOk, nullptr, SwrReadings{500, 20, 150}}), "1.500000\n");
    // Receiving, the SWR reading is 0: the ratio cannot be below 1.
    EXPECT_EQ(CatReply(swr[0], {CatOk, nullptr, SwrReadings{0, 0, 0}}), "1.000000\n");
}

TEST(CatCodec, SplitRitAndXitFollowTheTwoVfos) {
    DdsStatus s = sampleStatus();
    s.Split = true;
    s.Rit = true;
    s.Transmitting = true;
    EXPECT_EQ(answer("s t", s), "1\nVFOB\n1\n");
    EXPECT_EQ(answer("j z", s), std::to_string(14074000 - 7030000) + "\n0\n");
    s.Rit = false;
    s.Xit = true;
    EXPECT_EQ(answer("j z", s), "0\n" + std::to_string(7030000 - 14074000) + "\n");
    // A corrupt status with the two frequencies as far apart as they go: the offset as it is.
    s.vfo(s.SelectedVfo).Freq = std::numeric_limits<int32_t>::min();
    s.vfo(1 - s.SelectedVfo).Freq = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(answer("j z", s), "0\n4294967295\n");
    s.Xit = false;
    s.Rit = true;
    EXPECT_EQ(answer("j z", s), "-4294967295\n0\n");
    EXPECT_EQ(answer("l STRENGTH", DdsStatus{}), "-54\n");
}

TEST(CatCodec, StateDumpListsTheBandsAndEndsInDone) {
    const std::string d = CatDumpState();
    EXPECT_EQ(d.rfind("1\n", 0), 0u); // protocol version 1
    for (const auto& b : CatBandTable)
        EXPECT_NE(d.find(std::to_string(b.lowHz) + ".000000 " + std::to_string(b.highHz) + ".000000 0x8e"),
                  std::string::npos)
            << b.lowHz;
    EXPECT_NE(d.find("\nptt_type=0x1\n"), std::string::npos);
    // Newer clients drop what the dump says is not there (and do not ask for it).
    for (const char* absent : {"has_get_ant=0", "has_set_ant=0", "has_get_parm=0", "has_set_parm=0"})
        EXPECT_NE(d.find(std::string("\n") + absent + "\n"), std::string::npos) << absent;
    EXPECT_EQ(d.substr(d.size() - 5), "done\n");
    EXPECT_EQ(answer("\\dump_state", DdsStatus{}), d);
    // A client that names no VFO reaches only the one it selected: it learns that no VFO is
    // targetable, and selects one before a request meant for it. In VFO mode frequency and mode are.
    EXPECT_NE(d.find("\ntargetable_vfo=0x0\n"), std::string::npos);
    const std::string v = answer("\\dump_state", DdsStatus{}, {true});
    EXPECT_NE(v.find("\ntargetable_vfo=0x3\n"), std::string::npos);
    EXPECT_EQ(answer("\\set_vfo_opt 1 \\dump_state", DdsStatus{}), "RPRT 0\n" + v);
}

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string x; in >> x;)
        w.push_back(x);
    return w;
}

// Every row of the command table agrees with itself and with what the codec makes of its example:
// unique forms, as many argument names as arguments, a question answers one value per reply key (in
// the plain form one line each, in the extended form each after its key), an order answers its result
// alone, and the status need and kind the row gives are what the server is told.
TEST(CatCommandTable, EveryRowIsConsistentWithTheCodec) {
    std::set<char> letters;
    std::set<std::string> names;
    std::set<CatCmd> cmds;
    const DdsStatus s = sampleStatus();
    const SwrReadings swr{500, 20, 150};
    const std::string listing = CatCommandListing();
    for (const auto& c : CatCommandTable()) {
        SCOPED_TRACE(c.name);
        for (char l : c.letters) {
            EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(l))) << l;
            EXPECT_TRUE(letters.insert(l).second) << "letter " << l << " twice";
        }
        EXPECT_TRUE(names.insert(c.name).second) << "name twice";
        EXPECT_TRUE(cmds.insert(c.cmd).second) << "command twice";
        EXPECT_NE(c.cmd, CatCmd::Unknown);
        EXPECT_EQ(CatCommandFor(c.cmd), &c);
        EXPECT_EQ(words(c.argNames).size(), static_cast<size_t>(c.args));
        EXPECT_EQ(c.read != nullptr, c.args > 0) << "arguments are read exactly when there are some";
        EXPECT_NE(listing.find(std::string("\\") + c.name + " "), std::string::npos);

        // Reply keys come first and without gaps; only a question has them.
        size_t keys = 0;
        while (keys < c.keys.size() && c.keys[keys])
            ++keys;
        for (size_t k = keys; k < c.keys.size(); ++k)
            EXPECT_EQ(c.keys[k], nullptr);
        const bool raw = c.flags & CatRawAnswer;
        switch (c.kind) {
        case CatKind::Question:
            EXPECT_NE(c.answer, nullptr);
            EXPECT_EQ(keys == 0, raw) << "a question answers keyed values or one raw text";
            break;
        case CatKind::Order:
            EXPECT_NE(c.act, nullptr);
            EXPECT_EQ(c.answer, nullptr);
            EXPECT_EQ(keys, 0u);
            break;
        case CatKind::Session:
            EXPECT_EQ(c.act, nullptr);
            EXPECT_EQ(c.answer, nullptr);
            EXPECT_EQ(c.need, CatNeed::Nothing);
            EXPECT_EQ(keys, 0u);
            break;
        }
        if (c.need == CatNeed::StatusForVfo) {
            EXPECT_TRUE(c.flags & CatTakesVfo || c.cmd == CatCmd::SetVfo) << "names a VFO to need none";
        }
        if (c.flags & (CatRawAnswer | CatResultAfterValues)) {
            EXPECT_EQ(c.kind, CatKind::Question);
        }

        // The example is this command, read without error, in its one-letter and its long form.
        const auto ex = words(c.example);
        ASSERT_EQ(ex.size(), static_cast<size_t>(c.args) + 1);
        std::vector<std::string> forms = {std::string("\\") + c.name};
        for (char l : c.letters)
            forms.push_back(std::string(1, l));
        EXPECT_TRUE(std::find(forms.begin(), forms.end(), ex[0]) != forms.end()) << c.example;
        for (const auto& form : forms) {
            std::string line = form;
            for (size_t k = 1; k < ex.size(); ++k)
                line += " " + ex[k];
            const auto rs = CatParseLine(line, {});
            ASSERT_EQ(rs.size(), 1u) << line;
            EXPECT_EQ(rs[0].cmd, c.cmd) << line;
            EXPECT_EQ(rs[0].error, CatOk) << line;
            EXPECT_EQ(rs[0].name, c.name);
        }
        // In VFO mode a command that takes a VFO reads it before its arguments; one that does not,
        // does not.
        {
            std::string line = ex[0] + " VFOB";
            for (size_t k = 1; k < ex.size(); ++k)
                line += " " + ex[k];
            const auto rs = CatParseLine(line, {true});
            if (c.flags & CatTakesVfo) {
                ASSERT_EQ(rs.size(), 1u) << line;
                EXPECT_EQ(rs[0].error, CatOk) << line;
                EXPECT_EQ(rs[0].vfo, CatVfo::B) << line;
            } else if (c.args == 0 && !(c.flags & CatEndsSession)) {
                ASSERT_EQ(rs.size(), 2u) << line; // "VFOB" is a request of its own (an unknown one)
                EXPECT_EQ(rs[1].error, CatNotImpl);
            }
        }

        // What the server is told, and the replies.
        const CatRequest r = CatParseLine(c.example, {})[0];
        EXPECT_EQ(CatIsOrder(r), c.kind == CatKind::Order);
        EXPECT_EQ(CatFollowsClientVfo(r), (c.flags & CatFollowsVfo) != 0);
        if (c.need == CatNeed::Nothing) {
            EXPECT_FALSE(CatNeedsStatus(r));
        }
        if (c.need == CatNeed::Status) {
            EXPECT_TRUE(CatNeedsStatus(r));
        }
        if (c.need == CatNeed::StatusForVfo) {
            EXPECT_EQ(CatNeedsStatus(r), r.vfo == CatVfo::Current || r.vfo == CatVfo::Tx);
        }
        const CatOutcome ok{CatOk, &s, swr};
        const std::string plain = CatReply(r, ok);
        const auto xr = CatParseLine("+" + std::string(c.example), {})[0];
        const std::string extended = CatReply(xr, ok);
        if (c.flags & CatEndsSession) {
            EXPECT_EQ(plain, "");
            continue;
        }
        EXPECT_EQ(extended.rfind(std::string(c.name) + ":", 0), 0u) << extended;
        EXPECT_EQ(extended.substr(extended.size() - 7), "RPRT 0\n") << extended;
        if (c.kind != CatKind::Question) {
            EXPECT_EQ(plain, "RPRT 0\n");
            continue;
        }
        if (!raw) {
            const auto lines = static_cast<size_t>(std::count(plain.begin(), plain.end(), '\n'));
            EXPECT_EQ(lines, keys + ((c.flags & CatResultAfterValues) ? 1 : 0)) << plain;
            for (size_t k = 0; k < keys; ++k)
                EXPECT_NE(extended.find(std::string("\n") + c.keys[k] + ": "), std::string::npos) << extended;
        }
        // A question that failed answers its result alone.
        EXPECT_EQ(CatReply(r, {CatTimeout, nullptr, std::nullopt}), "RPRT -5\n");
    }
    // Every level "l" reads is a level of its own.
    std::set<std::string> levels;
    for (const auto& l : CatLevels()) {
        EXPECT_TRUE(levels.insert(l.name).second) << l.name;
        const auto r = CatParseLine(std::string("l ") + l.name, {})[0];
        EXPECT_EQ(r.error, CatOk) << l.name;
        EXPECT_EQ(r.level, l.level) << l.name;
        EXPECT_EQ(CatNeedsStatus(r), l.fromStatus) << l.name;
    }
}

// Hamlib's network client ("NET rigctl", rigctl -m 2) from its 4.6 release on asks, besides what 4.5
// asked: "\get_powerstat" when it opens (before "\chk_vfo", and once more after the state dump), and
// "\get_lock_mode" before every mode change, reading two lines: the lock state, then the result. Each
// request below is what the client sends (for "rigctl -m 2" with the commands M USB 2400, F, T 1, T 0,
// S 1 VFOB, I, i and V VFOB, plain and in VFO mode), with the reply it waits for: as many lines as the
// client reads, no fewer (it would wait for its time-out) and no more (the next request would read them).
TEST(CatCodec, HamlibFourSixRequestSequencesAreAnsweredWithTheLinesItReads) {
    const DdsStatus s = sampleStatus();
    const std::string dump = CatDumpState(false);
    const std::string dumpVfo = CatDumpState(true);
    struct Step {
        const char* request;
        bool vfoMode;
        std::string reply;
    } steps[] = {
        // Opening: the power state, the VFO mode, the state dump, the power state again, then what the
        // client reads to fill its cache.
        {"\\get_powerstat", false, "1\n"},
        {"\\chk_vfo", false, "0\n"},
        {"\\dump_state", false, dump},
        {"\\get_powerstat", false, "1\n"},
        {"v", false, "VFOA\n"},
        {"V VFOA", false, "RPRT 0\n"},
        {"f", false, "14074000\n"},
        {"V VFOB", false, "RPRT 0\n"},
        {"s", false, "0\nVFOA\n"},
        {"m", false, "USB\n2400\n"},
        // M USB 2400: the lock state first.
        {"\\get_lock_mode", false, "0\nRPRT 0\n"},
        {"M USB 2400", false, "RPRT 0\n"},
        // F, T 1, T 0, S 1 VFOB.
        {"F 14074000", false, "RPRT 0\n"},
        {"T 1", false, "RPRT 0\n"},
        {"T 0", false, "RPRT 0\n"},
        {"S 1 VFOB", false, "RPRT 0\n"},
        // I: split on if the client thinks it off, the transmit VFO read, then set with the VFOs swapped
        // around it; i the same way.
        {"I 7074000", false, "RPRT 0\n"},
        {"i", false, "7030000\n"},
        // V VFOB.
        {"V VFOB", false, "RPRT 0\n"},
        {"v", false, "VFOA\n"}, // the codec alone: the server answers the client's own selection
        // The same in VFO mode (the server started with --vfo): each request names its VFO, the power
        // state, the lock state and "V" do not.
        {"\\chk_vfo", true, "1\n"},
        {"\\dump_state", true, dumpVfo},
        {"\\get_powerstat", true, "1\n"},
        {"f VFOA", true, "14074000\n"},
        {"m VFOB", true, "CW\n500\n"},
        {"s VFOA", true, "0\nVFOA\n"},
        {"\\get_lock_mode", true, "0\nRPRT 0\n"},
        {"M VFOA USB 2400", true, "RPRT 0\n"},
        {"F VFOA 14074000", true, "RPRT 0\n"},
        {"T VFOA 1", true, "RPRT 0\n"},
        {"T VFOA 0", true, "RPRT 0\n"},
        {"S VFOA 1 VFOB", true, "RPRT 0\n"},
        {"I VFOB 7074000", true, "RPRT 0\n"},
        {"i VFOA", true, "7030000\n"},
        {"V VFOB", true, "RPRT 0\n"},
        // What a client asks that the transceiver does not have is refused in one line, which the client
        // reads as the refusal.
        {"\\set_lock_mode 1", false, "RPRT -4\n"},
        {"\\get_vfo_info VFOA", false, "RPRT -4\n"},
        {"\\client_version 4.6.2", false, "RPRT -4\n"},
    };
    for (const auto& st : steps)
        EXPECT_EQ(answer(st.request, s, {st.vfoMode}), st.reply)
            << st.request << (st.vfoMode ? " (VFO mode)" : "");
    // The state dump ends in "done" and has only fields Hamlib 4.5 and 4.6 both read; newer fields are
    // optional to the client.
    for (const auto& d : {dump, dumpVfo}) {
        EXPECT_EQ(d.substr(d.size() - 5), "done\n");
        EXPECT_EQ(d.find("hamlib_version="), std::string::npos); // 4.6 would print it among the answers
    }
}

// Numbers are read and written the same under a locale whose decimal mark is a comma, both the C
// library's (when such a locale can be made here) and the C++ library's.
TEST(CatCodec, CommaDecimalLocaleChangesNothing) {
    struct CommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    const std::string previousC = std::setlocale(LC_ALL, nullptr);

    // A German locale built into a temporary folder, when the locale compiler is there.
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tarnix-cat-locale-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string cmd =
        "localedef -i de_DE -f UTF-8 " + (dir / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    bool cComma = false;
    if (std::system(cmd.c_str()) == 0) {
        setenv("LOCPATH", dir.c_str(), 1);
        cComma =
            std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && std::localeconv()->decimal_point[0] == ',';
    }

    const DdsStatus s = sampleStatus();
    EXPECT_EQ(CatParseLine("F 14074000.4", {})[0].hz, 14074000);
    EXPECT_EQ(CatParseLine("F 14074000,4", {})[0].error, CatInvalid);
    EXPECT_EQ(answer("f l STRENGTH", s), "14074000\n6\n");
    const auto swr = CatParseLine("l SWR", {});
    EXPECT_EQ(CatReply(swr[0], {CatOk, nullptr, SwrReadings{0, 0, 1234}}), "12.340000\n");
    EXPECT_NE(CatDumpState().find("1800000.000000 2000000.000000"), std::string::npos);

    std::setlocale(LC_ALL, previousC.c_str());
    unsetenv("LOCPATH");
    std::locale::global(previous);
    fs::remove_all(dir);
    if (!cComma)
        std::printf("note: no comma-decimal C locale could be made here; the C++ locale was tested\n");
}

} // namespace
} // namespace tarnix
