/*
 * Parses text lines of a network rig-control protocol into CatRequest values, turns accepted
 * requests into controller actions, and formats the replies. CatParseLine splits a line into
 * tokens and finds each request's entry in kCommands, by its letter or by a backslash and its long
 * name. It then checks the argument count and runs the entry's read function. The same table
 * decides whether a request needs the transceiver status (CatNeedsStatus), what the controller
 * should do (CatActionFor) and which values the reply carries (CatReply), and it also drives the
 * help listing and the capability dump. The one piece of per-client state is VFO mode: the parser
 * follows it within a line, and CatApplyState stores it in CatClientState.
 */
#include "cat/CatCodec.h"

#include "controller/DdsControl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tarnix {

namespace {

// A punctuation mark before a command asks for the extended form; '\' starts a long name and '?',
// '_' and '#' mean other things.
bool isExtendedPrefix(char c) {
    // The unsigned cast keeps ispunct defined for bytes above 127; "+f" and ";f" are extended
    // requests, while "\get_freq" is not.
    return std::ispunct(static_cast<unsigned char>(c)) && c != '\\' && c != '?' && c != '_' && c != '#';
}

std::vector<std::string_view> tokens(std::string_view line) {
    // Splits on runs of any whitespace, so a blank line gives no tokens; the views point into
    // line, which must outlive them.
    std::vector<std::string_view> t;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i > start)
            t.push_back(line.substr(start, i - start));
    }
    return t;
}

std::optional<CatVfo> parseVfo(std::string_view s) {
    // Several spellings name the same VFO; matching is exact and case-sensitive.
    if (s == "currVFO" || s == "VFO" || s == "RX")
        return CatVfo::Current;
    if (s == "VFOA" || s == "Main" || s == "MainA" || s == "A")
        return CatVfo::A;
    if (s == "VFOB" || s == "Sub" || s == "MainB" || s == "B")
        return CatVfo::B;
    if (s == "TX")
        return CatVfo::Tx;
    return std::nullopt;
}

// A whole decimal number (optionally with a fraction, as some clients send frequencies) in the C
// locale: from_chars never looks at the locale.
std::optional<double> parseNumber(std::string_view s) {
    // The general format accepts fractions and exponents, so "14074000.5" and "1.4074e7" both
    // parse; a leading '+', an empty string, trailing text and infinities are all rejected.
    double v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v, std::chars_format::general);
    if (ec != std::errc() || p != end || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// A whole number and nothing else: "1.4", "1e0", "0x1" or "+1" is not one (a switch taken as "on" from
// "1.4" would key a transmitter nobody asked for).
std::optional<int> parseInt(std::string_view s) {
    // A leading '-' is accepted, so "-1" parses and is left to the caller's range check.
    int v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (s.empty() || ec != std::errc() || p != end)
        return std::nullopt;
    return v;
}

// The codes 0 to 3 are the same ones CatModeName turns back into names.
std::optional<int> parseMode(std::string_view s) {
    if (s == "LSB")
        return 0;
    if (s == "USB")
        return 1;
    if (s == "CWR")
        return 2;
    if (s == "CW")
        return 3;
    return std::nullopt;
}

std::string number(long long v) {
    // 32 bytes is more than enough for any long long, so to_chars cannot run out of room here.
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, p);
}

std::string fixed6(double v) {
    char buf[64];
    // Always six decimal places: 1.5 becomes "1.500000".
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::string(buf, p);
}

const char* vfoName(int vfo) {
    // Any value other than DdsVfoB is named VFOA.
    return vfo == DdsVfoB ? "VFOB" : "VFOA";
}

// The VFO a request means, given the status.
int resolveVfo(CatVfo v, const DdsStatus& s) {
    switch (v) {
    case CatVfo::A:
        return DdsVfoA;
    case CatVfo::B:
        return DdsVfoB;
    case CatVfo::Tx:
        return DdsTransmitVfo(s);
    case CatVfo::Current:
        break;
    }
    // For the current VFO, any SelectedVfo other than DdsVfoA counts as B.
    return s.SelectedVfo == DdsVfoA ? DdsVfoA : DdsVfoB;
}

// The other VFO takes the receive or transmit side when RIT or XIT runs with split; the offset is the
// distance between the two (in 64 bits: a corrupt status may hold any two frequencies).
long long offsetHz(const DdsStatus& s, bool on) {
    // For example, with split and RIT on, A selected at 14074000 and B at 14075000, rx is A, tx is
    // B, and the offset is -1000; answerXit negates it to 1000.
    if (!on || !s.Split)
        return 0;
    const int rx = s.SelectedVfo == DdsVfoA ? DdsVfoA : DdsVfoB;
    const int tx = rx == DdsVfoA ? DdsVfoB : DdsVfoA;
    return static_cast<long long>(s.vfo(rx).Freq) - s.vfo(tx).Freq;
}

} // namespace

int CatSplitVfo(const DdsStatus& s) {
    // The VFO not selected for receiving, whether or not split is actually on.
    return resolveVfo(CatVfo::Current, s) == DdsVfoA ? DdsVfoB : DdsVfoA;
}

// Ten bands in ascending order; CatDumpState lists them twice.
const std::array<CatBandEdges, 10> CatBandTable = {{
    {1800000, 2000000},
    {3500000, 4000000},
    {5250000, 5450000},
    {7000000, 7300000},
    {10100000, 10150000},
    {14000000, 14350000},
    {18068000, 18168000},
    {21000000, 21450000},
    {24890000, 24990000},
    {28000000, 29700000},
}};

namespace {

const CatCommand* lookUpRequest(std::string_view token) {
    // A one-letter token matches any character of an entry's letters, so 'q' and 'Q' both find
    // quit. A long name needs the backslash and an exact match. Entries with no letters can be
    // reached only by long name, and the first matching entry wins.
    for (const auto& c : CatCommandTable()) {
        if (token.size() == 1 && c.letters.find(token[0]) != std::string_view::npos)
            return &c;
        if (token.size() > 1 && token[0] == '\\' && token.substr(1) == c.name)
            return &c;
    }
    return nullptr;
}

} // namespace

std::vector<CatRequest> CatParseLine(std::string_view line, const CatClientState& state) {
    std::vector<CatRequest> out;
    const auto t = tokens(line);
    // A working copy: a \set_vfo_opt earlier in the line changes how many arguments later requests
    // take, while the stored state changes only through CatApplyState.
    bool vfoMode = state.vfoMode;
    size_t i = 0;
    while (i < t.size()) {
        std::string_view tok = t[i++];
        CatRequest r;
        // A lone punctuation token is too short to carry a prefix and is looked up as it stands.
        // '+' sets newline as the separator; any other mark is itself the separator.
        if (tok.size() > 1 && isExtendedPrefix(tok[0])) {
            r.sep = tok[0] == '+' ? '\n' : tok[0];
            tok.remove_prefix(1);
        }
        const CatCommand* form = lookUpRequest(tok);
        // Its arguments are unknown, so every remaining token becomes an argument of this request.
        if (!form) {
            // Its arguments are unknown, so the rest of the line goes with it.
            r.name = std::string(tok[0] == '\\' ? tok.substr(1) : tok);
            r.error = CatNotImpl;
            for (; i < t.size(); ++i)
                r.args.emplace_back(t[i]);
            out.push_back(std::move(r));
            break;
        }
        r.cmd = form->cmd;
        r.name = form->name;
        const bool withVfo = (form->flags & CatTakesVfo) && vfoMode;
        // In VFO mode a request flagged CatTakesVfo takes one extra leading token: "F VFOA
        // 14074000" needs two tokens after the command.
        const size_t wanted = static_cast<size_t>(form->args) + (withVfo ? 1 : 0);
        // Too few tokens: whatever is left is kept for the echo, the request is marked invalid,
        // and parsing stops.
        if (t.size() - i < wanted) {
            for (; i < t.size(); ++i)
                r.args.emplace_back(t[i]);
            r.error = CatInvalid;
            out.push_back(std::move(r));
            break;
        }
        if (withVfo) {
            r.vfoArg = std::string(t[i]);
            // An unknown VFO name marks the request invalid, but its arguments are still consumed
            // so that the next request lines up.
            auto v = parseVfo(t[i++]);
            if (!v)
                r.error = CatInvalid;
            else
                r.vfo = *v;
        }
        for (int k = 0; k < form->args; ++k)
            r.args.emplace_back(t[i++]);
        // The read function runs only when the request is still error-free, so a bad VFO name
        // skips argument parsing.
        if (r.error == CatOk && form->read)
            form->read(r);
        if ((form->flags & CatSwitchesVfoMode) && r.error == CatOk)
            vfoMode = r.on;
        // Reports the mode as it stands after any switch earlier in the same line.
        if (form->flags & CatReportsVfoMode)
            r.on = vfoMode;
        // After quit, any remaining tokens are ignored.
        const bool ends = form->flags & CatEndsSession;
        out.push_back(std::move(r));
        if (ends)
            break;
    }
    return out;
}

void CatApplyState(const CatRequest& r, CatClientState& state) {
    const CatCommand* c = CatCommandFor(r.cmd);
    // Only a successful \set_vfo_opt changes the stored mode; failed or other requests leave it
    // alone.
    if (c && (c->flags & CatSwitchesVfoMode) && r.error == CatOk)
        state.vfoMode = r.on;
}

bool CatNeedsStatus(const CatRequest& r) {
    const CatCommand* c = CatCommandFor(r.cmd);
    if (!c || r.error != CatOk)
        return false;
    switch (c->need) {
    case CatNeed::Nothing:
        return false;
    case CatNeed::Status:
        return true;
    case CatNeed::StatusForVfo:
        // An explicit A or B needs no status; the current or transmit VFO must be resolved from
        // it.
        return r.vfo == CatVfo::Current || r.vfo == CatVfo::Tx;
    case CatNeed::StatusForLevel:
        // STRENGTH is read from the status and SWR is not; an unknown level needs nothing, since
        // readLevel already marked it as an error.
        for (const auto& l : CatLevels())
            if (l.level == r.level)
                return l.fromStatus;
        return false;
    }
    return false;
}

bool CatIsOrder(const CatRequest& r) {
    const CatCommand* c = CatCommandFor(r.cmd);
    return c && c->kind == CatKind::Order && r.error == CatOk;
}

bool CatFollowsClientVfo(const CatRequest& r) {
    const CatCommand* c = CatCommandFor(r.cmd);
    return c && (c->flags & CatFollowsVfo);
}

CatAction CatActionFor(const CatRequest& r, const DdsStatus* status, bool xitBySplit) {
    const CatCommand* c = CatCommandFor(r.cmd);
    // Requests with errors, unknown commands and entries without an act function all give the
    // default, empty action.
    if (!c || r.error != CatOk || !c->act)
        return {};
    // A default-constructed status stands in when none is given, so each act function always
    // receives a reference.
    static const DdsStatus none;
    return c->act(r, status ? *status : none, xitBySplit);
}

const char* CatModeName(int mode) {
    switch (mode) {
    case 0:
        return "LSB";
    case 1:
        return "USB";
    case 2:
        return "CWR";
    case 3:
        return "CW";
    default:
        return nullptr;
    }
}

int CatPassband(int mode, int filter) {
    // A nonzero filter selects the narrow passband, 500 for CW and CWR and 1800 otherwise; filter
    // 0 gives 2400 in every mode.
    const bool cw = mode == 2 || mode == 3;
    if (filter != 0)
        return cw ? 500 : 1800;
    return 2400;
}

int CatStrength(uint8_t smeter) {
    // Shifts the byte by 54: byte 54 gives 0, and byte 40 gives -14.
    return static_cast<int>(smeter) - 54;
}

std::string CatDumpState(bool vfoMode) {
    // Modes: CW, USB, LSB, CWR; both VFOs; levels read: SWR and STRENGTH.
    const char* modes = "0x8e";
    std::string d;
    d += "1\n"; // protocol version
    d += "2\n"; // rig model of the network rig
    d += "0\n"; // ITU region
    // Each band line carries low and high edges with six zero decimals, the mode set, the given
    // power pair and two fixed fields.
    auto range = [&](const CatBandEdges& b, const char* powers) {
        d += number(b.lowHz) + ".000000 " + number(b.highHz) + ".000000 " + modes + " " + powers +
             " 0x3 0x1\n";
    };
    // The band list appears twice, first with "-1 -1" and then with "1000 100000", and each list
    // is closed by a line of zeros.
    for (const auto& b : CatBandTable)
        range(b, "-1 -1");
    d += "0 0 0 0 0 0 0\n";
    for (const auto& b : CatBandTable)
        range(b, "1000 100000");
    d += "0 0 0 0 0 0 0\n";
    for (int step : DdsTuningSteps)
        d += std::string(modes) + " " + number(step) + "\n";
    d += "0 0\n";
    // The passbands listed here are the values CatPassband reports.
    d += "0x0c 2400\n0x0c 1800\n0x82 2400\n0x82 500\n";
    d += "0 0\n";
    d += "0\n0\n0\n";         // largest RIT, XIT and IF shift
    d += "0\n";               // announcements
    d += "\n\n";              // preamplifier and attenuator steps: none
    d += "0x0\n0x0\n";        // functions read, set
    d += "0x50000000\n0x0\n"; // levels read (SWR, STRENGTH), set
    d += "0x0\n0x0\n";        // parameters read, set
    d += "vfo_ops=0x0\n";
    d += "ptt_type=0x1\n"; // PTT by command
    // A client in VFO mode names the VFO of each request, so frequency and mode reach either VFO. A
    // client that does not reaches only the VFO it selected: it is told so, and selects the VFO first.
    d += vfoMode ? "targetable_vfo=0x3\n" : "targetable_vfo=0x0\n";
    d += "has_set_vfo=1\nhas_get_vfo=1\nhas_set_freq=1\nhas_get_freq=1\n";
    d += "has_set_conf=0\nhas_get_conf=0\nhas_set_parm=0\nhas_get_parm=0\n";
    d += "has_power2mW=0\nhas_mW2power=0\nhas_get_ant=0\nhas_set_ant=0\n";
    d += "timeout=2000\n";
    d += "done\n";
    return d;
}

namespace {

// --- reading the arguments ----------------------------------------------------------------------------

void readFrequency(CatRequest& r) {
    // Outside the transceiver's range the controller would be sent a frequency it cannot tune.
    auto v = parseNumber(r.args[0]);
    // The value is rounded before the range check, so "14074000.6" becomes 14074001 and is checked
    // as that.
    if (!v || std::llround(*v) < CatLowestHz || std::llround(*v) > CatHighestHz)
        r.error = CatInvalid;
    else
        r.hz = static_cast<int32_t>(std::llround(*v));
}

void readMode(CatRequest& r) {
    // The passband is checked first: a bad passband gives CatInvalid whatever the mode, and an
    // unknown mode with a valid passband gives CatRejected. The passband is stored but no action
    // uses it.
    auto pb = parseInt(r.args[1]);
    if (!pb) {
        r.error = CatInvalid;
        return;
    }
    r.passband = *pb;
    auto m = parseMode(r.args[0]);
    if (!m)
        r.error = CatRejected;
    else
        r.mode = *m;
}

void readVfo(CatRequest& r) {
    auto v = parseVfo(r.args[0]);
    if (!v)
        r.error = CatInvalid;
    else
        r.vfo = *v;
}

void readSplit(CatRequest& r) {
    auto on = parseInt(r.args[0]);
    auto tx = parseVfo(r.args[1]);
    // The switch must be exactly 0 or 1, so "S 2 VFOB" is invalid.
    if (!on || (*on != 0 && *on != 1) || !tx) {
        r.error = CatInvalid;
    } else {
        r.on = *on == 1;
        r.txVfo = *tx;
    }
}

// 0 off, 1 on; PTT also takes 2 and 3 (microphone, data), which key the transceiver all the same.
void readSwitch(CatRequest& r, int highest) {
    auto on = parseInt(r.args[0]);
    // With highest 3, "T 2" keys the transmitter (on = true) and "T 4" is invalid.
    if (!on || *on < 0 || *on > highest)
        r.error = CatInvalid;
    else
        r.on = *on != 0;
}
void readPtt(CatRequest& r) {
    readSwitch(r, 3);
}
void readVfoOpt(CatRequest& r) {
    readSwitch(r, 1);
}

void readLevel(CatRequest& r) {
    // Level names match exactly and case-sensitively; an unknown level gives CatNotAvailable.
    for (const auto& l : CatLevels()) {
        if (r.args[0] == l.name) {
            r.level = l.level;
            return;
        }
    }
    r.error = CatNotAvailable;
}

// --- the controller's actions -------------------------------------------------------------------------

CatAction frequencyAction(int32_t hz, int vfo) {
    CatAction a;
    a.kind = CatAction::Frequency;
    a.hz = hz;
    // The VFO number is narrowed to one byte.
    a.vfo = static_cast<uint8_t>(vfo);
    return a;
}

CatAction buttonAction(std::array<uint8_t, 3> bytes) {
    CatAction a;
    a.kind = CatAction::Button;
    a.bytes = bytes;
    return a;
}

CatAction actFrequency(const CatRequest& r, const DdsStatus& s, bool) {
    return frequencyAction(r.hz, resolveVfo(r.vfo, s));
}

CatAction actMode(const CatRequest& r, const DdsStatus& s, bool) {
    return buttonAction({'M', static_cast<uint8_t>(resolveVfo(r.vfo, s)), static_cast<uint8_t>(r.mode)});
}

CatAction actVfo(const CatRequest& r, const DdsStatus& s, bool) {
    // Selecting the current VFO needs no button press and gives the empty action.
    if (r.vfo == CatVfo::Current)
        return {};
    return buttonAction({static_cast<uint8_t>(resolveVfo(r.vfo, s) == DdsVfoB ? 'B' : 'A'), 0, 0});
}

CatAction actSplit(const CatRequest& r, const DdsStatus& s, bool xitBySplit) {
    // The transceiver transmits on the VFO it receives on, or, while split runs with RIT or XIT, on the
    // other one. Its buttons toggle: each is pressed only when its state differs.
    std::vector<std::array<uint8_t, 3>> presses;
    // For example, asking for split with VFOB transmitting while A is selected, with split, RIT
    // and XIT all off, presses 'S' then 'X'. Turning split off while it is on, with XIT on and
    // xitBySplit set, also presses 'S' then 'X'.
    const int rx = resolveVfo(CatVfo::Current, s);
    if (!r.on) {
        // Back to how it was before split was asked for: XIT goes off again when split switched it on.
        if (s.Split)
            presses.push_back({'S', 0, 0});
        if (xitBySplit && s.Xit)
            presses.push_back({'X', 0, 0});
    } else if (resolveVfo(r.txVfo, s) != rx) {
        if (!s.Split)
            presses.push_back({'S', 0, 0});
        if (!s.Rit && !s.Xit)
            presses.push_back({'X', 0, 0});
    } else if (s.Rit || s.Xit) {
        // Split with RIT or XIT on transmits on the other VFO: not what was asked.
        CatAction a;
        a.kind = CatAction::Refused;
        a.error = CatRejected;
        return a;
    } else if (!s.Split) {
        presses.push_back({'S', 0, 0});
    }
    // No press is needed when the state already matches; at most two presses arise, and the second
    // goes in a.second.
    if (presses.empty())
        return {};
    CatAction a = buttonAction(presses[0]);
    if (presses.size() > 1)
        a.second = presses[1];
    return a;
}

CatAction actSplitFrequency(const CatRequest& r, const DdsStatus& s, bool) {
    // Always aimed at the non-selected VFO, whether or not split is on.
    return frequencyAction(r.hz, CatSplitVfo(s));
}

CatAction actSplitMode(const CatRequest& r, const DdsStatus& s, bool) {
    return buttonAction({'M', static_cast<uint8_t>(CatSplitVfo(s)), static_cast<uint8_t>(r.mode)});
}

CatAction actPtt(const CatRequest& r, const DdsStatus&, bool) {
    CatAction a;
    a.kind = CatAction::Ptt;
    a.on = r.on;
    return a;
}

CatAction actLevel(const CatRequest& r, const DdsStatus&, bool) {
    CatAction a;
    // Only SWR asks for a separate reading; STRENGTH gives the empty action because its answer
    // comes from the status.
    if (r.level == CatLevel::Swr)
        a.kind = CatAction::ReadSwr;
    return a;
}

// --- the answers to questions -------------------------------------------------------------------------

using Values = std::vector<std::string>;

std::string modeName(const FmSlot& v) {
    const char* name = CatModeName(v.Mode);
    return name ? name : "None";
}

Values answerFreq(const CatRequest& r, const CatOutcome& o) {
    return {number(o.status->vfo(resolveVfo(r.vfo, *o.status)).Freq)};
}

Values answerMode(const CatRequest& r, const CatOutcome& o) {
    const FmSlot& v = o.status->vfo(resolveVfo(r.vfo, *o.status));
    return {modeName(v), number(CatPassband(v.Mode, v.Filter))};
}

Values answerVfo(const CatRequest& r, const CatOutcome& o) {
    return {vfoName(resolveVfo(r.vfo, *o.status))};
}

Values answerSplit(const CatRequest&, const CatOutcome& o) {
    return {o.status->Split ? "1" : "0", vfoName(DdsTransmitVfo(*o.status))};
}

Values answerPtt(const CatRequest&, const CatOutcome& o) {
    return {o.status->Transmitting ? "1" : "0"};
}

Values answerSplitFreq(const CatRequest&, const CatOutcome& o) {
    return {number(o.status->vfo(CatSplitVfo(*o.status)).Freq)};
}

Values answerSplitMode(const CatRequest&, const CatOutcome& o) {
    const FmSlot& v = o.status->vfo(CatSplitVfo(*o.status));
    return {modeName(v), number(CatPassband(v.Mode, v.Filter))};
}

Values answerRit(const CatRequest&, const CatOutcome& o) {
    return {number(offsetHz(*o.status, o.status->Rit))};
}

Values answerXit(const CatRequest&, const CatOutcome& o) {
    // Negated relative to RIT, since the same distance is measured from the other side.
    return {number(-offsetHz(*o.status, o.status->Xit))};
}

Values answerLevel(const CatRequest& r, const CatOutcome& o) {
    if (r.level == CatLevel::Strength)
        return {number(CatStrength(o.status->Smeter))};
    // The reading is in hundredths: 150 gives "1.500000". Anything below 100 is raised to 1.0, and
    // a missing reading reports 1.000000.
    const double swr = o.swr ? std::max(1.0, o.swr->Swr / 100.0) : 1.0;
    return {fixed6(swr)};
}

Values answerVfoMode(const CatRequest& r, const CatOutcome&) {
    return {r.on ? "1" : "0"};
}

// The transceiver is on whenever the controller answers; its mode is never locked. Unlocked is 0 as
// the protocol's own server answers it: Hamlib's client takes any other number for locked and would
// then skip every mode change.
Values answerPowerOn(const CatRequest&, const CatOutcome&) {
    return {"1"};
}
Values answerUnlocked(const CatRequest&, const CatOutcome&) {
    return {"0"};
}

Values answerDumpState(const CatRequest& r, const CatOutcome&) {
    return {CatDumpState(r.on)};
}

using K = CatKind;
using N = CatNeed;

constexpr unsigned Vfo = CatTakesVfo;
constexpr unsigned Follows = CatFollowsVfo;
constexpr unsigned Reports = CatReportsVfoMode;
constexpr unsigned Switches = CatSwitchesVfoMode;
constexpr unsigned Ends = CatEndsSession;
constexpr unsigned ResultToo = CatResultAfterValues;
constexpr unsigned Raw = CatRawAnswer;

// clang-format off
const CatCommand kCommands[] = {
    // command, letters, long name, arguments and their names, kind, need, flags;
    //  reply keys, example; read, act, answer
    {CatCmd::GetFreq,      "f",  "get_freq",       0, "",                  K::Question, N::Status,         Vfo | Follows,
     {"Frequency"},              "f",               nullptr,       nullptr,           answerFreq},
    {CatCmd::SetFreq,      "F",  "set_freq",       1, "Frequency",         K::Order,    N::StatusForVfo,   Vfo | Follows,
     {},                         "F 14074000",      readFrequency, actFrequency,      nullptr},
    {CatCmd::GetMode,      "m",  "get_mode",       0, "",                  K::Question, N::Status,         Vfo | Follows,
     {"Mode", "Passband"},       "m",               nullptr,       nullptr,           answerMode},
    {CatCmd::SetMode,      "M",  "set_mode",       2, "Mode Passband",     K::Order,    N::StatusForVfo,   Vfo | Follows,
     {},                         "M USB 2400",      readMode,      actMode,           nullptr},
    {CatCmd::GetVfo,       "v",  "get_vfo",        0, "",                  K::Question, N::Status,         Follows,
     {"VFO"},                    "v",               nullptr,       nullptr,           answerVfo},
    {CatCmd::SetVfo,       "V",  "set_vfo",        1, "VFO",               K::Order,    N::StatusForVfo,   0,
     {},                         "V VFOB",          readVfo,       actVfo,            nullptr},
    {CatCmd::GetSplit,     "s",  "get_split_vfo",  0, "",                  K::Question, N::Status,         Vfo,
     {"Split", "TX VFO"},        "s",               nullptr,       nullptr,           answerSplit},
    {CatCmd::SetSplit,     "S",  "set_split_vfo",  2, "Split TXVFO",       K::Order,    N::Status,         Vfo,
     {},                         "S 1 VFOB",        readSplit,     actSplit,          nullptr},
    {CatCmd::GetSplitFreq, "i",  "get_split_freq", 0, "",                  K::Question, N::Status,         Vfo,
     {"TX Frequency"},           "i",               nullptr,       nullptr,           answerSplitFreq},
    {CatCmd::SetSplitFreq, "I",  "set_split_freq", 1, "TXFrequency",       K::Order,    N::Status,         Vfo,
     {},                         "I 14076000",      readFrequency, actSplitFrequency, nullptr},
    {CatCmd::GetSplitMode, "x",  "get_split_mode", 0, "",                  K::Question, N::Status,         Vfo,
     {"TX Mode", "TX Passband"}, "x",               nullptr,       nullptr,           answerSplitMode},
    {CatCmd::SetSplitMode, "X",  "set_split_mode", 2, "TXMode TXPassband", K::Order,    N::Status,         Vfo,
     {},                         "X USB 2400",      readMode,      actSplitMode,      nullptr},
    {CatCmd::GetPtt,       "t",  "get_ptt",        0, "",                  K::Question, N::Status,         Vfo,
     {"PTT"},                    "t",               nullptr,       nullptr,           answerPtt},
    {CatCmd::SetPtt,       "T",  "set_ptt",        1, "PTT",               K::Order,    N::Nothing,        Vfo,
     {},                         "T 1",             readPtt,       actPtt,            nullptr},
    {CatCmd::GetRit,       "j",  "get_rit",        0, "",                  K::Question, N::Status,         Vfo,
     {"RIT"},                    "j",               nullptr,       nullptr,           answerRit},
    {CatCmd::GetXit,       "z",  "get_xit",        0, "",                  K::Question, N::Status,         Vfo,
     {"XIT"},                    "z",               nullptr,       nullptr,           answerXit},
    {CatCmd::GetLevel,     "l",  "get_level",      1, "Level",             K::Question, N::StatusForLevel, Vfo,
     {"Level Value"},            "l STRENGTH",      readLevel,     actLevel,          answerLevel},
    {CatCmd::ChkVfo,       "",   "chk_vfo",        0, "",                  K::Question, N::Nothing,        Reports,
     {"ChkVFO"},                 "\\chk_vfo",       nullptr,       nullptr,           answerVfoMode},
    {CatCmd::SetVfoOpt,    "",   "set_vfo_opt",    1, "Status",            K::Session,  N::Nothing,        Switches,
     {},                         "\\set_vfo_opt 1", readVfoOpt,    nullptr,           nullptr},
    {CatCmd::DumpState,    "",   "dump_state",     0, "",                  K::Question, N::Nothing,        Reports | Raw,
     {},                         "\\dump_state",    nullptr,       nullptr,           answerDumpState},
    {CatCmd::GetPowerstat, "",   "get_powerstat",  0, "",                  K::Question, N::Nothing,        0,
     {"Power Status"},           "\\get_powerstat", nullptr,       nullptr,           answerPowerOn},
    // The protocol's server ends this answer with its result line as well (Hamlib's client from 4.6 on
    // reads that line after the lock state).
    {CatCmd::GetLockMode,  "",   "get_lock_mode",  0, "",                  K::Question, N::Nothing,        ResultToo,
     {"Locked"},                 "\\get_lock_mode", nullptr,       nullptr,           answerUnlocked},
    {CatCmd::Quit,         "qQ", "quit",           0, "",                  K::Session,  N::Nothing,        Ends,
     {},                         "q",               nullptr,       nullptr,           nullptr},
};
// clang-format on

const CatLevelForm kLevels[] = {
    {"STRENGTH", CatLevel::Strength, true}, // the S-meter byte of the status
    {"SWR", CatLevel::Swr, false},          // a reading of its own ("$$$SWR_S")
};

} // namespace

std::span<const CatCommand> CatCommandTable() {
    return kCommands;
}

const CatCommand* CatCommandFor(CatCmd cmd) {
    // Linear search, returning the first entry with that command.
    for (const auto& c : kCommands)
        if (c.cmd == cmd)
            return &c;
    return nullptr;
}

std::span<const CatLevelForm> CatLevels() {
    return kLevels;
}

std::string CatCommandListing() {
    auto column = [](std::string text, size_t width) {
        // Pads to the width but always leaves at least one space after the text, so a 7-character
        // text in width 7 takes 8 characters.
        text.resize(std::max(text.size() + 1, width), ' ');
        return text;
    };
    std::string out = column("short", 7) + column("long", 17) + column("arguments", 26) + column("kind", 10) +
                      column("answer", 26) + "example\n";
    for (const auto& c : kCommands) {
        std::string letters;
        // Letters are separated by spaces, so "qQ" is listed as "q Q".
        for (char l : c.letters)
            letters += letters.empty() ? std::string(1, l) : std::string(" ") + l;
        std::string args = (c.flags & CatTakesVfo) ? "[VFO]" : "";
        if (*c.argNames)
            args += (args.empty() ? "" : " ") + std::string(c.argNames);
        std::string answer;
        // Keys end at the first null entry or at the array's end.
        for (size_t k = 0; k < c.keys.size() && c.keys[k]; ++k)
            answer += (k ? ", " : "") + std::string(c.keys[k]);
        if (c.flags & CatRawAnswer)
            answer = "the capability dump";
        if (c.flags & CatEndsSession)
            answer = "closes the connection";
        else if (answer.empty() || (c.flags & CatResultAfterValues))
            answer += answer.empty() ? "RPRT n" : ", RPRT n";
        const char* kind = c.kind == CatKind::Question ? "question"
                           : c.kind == CatKind::Order  ? "order"
                                                       : "session";
        out += column(letters, 7) + column("\\" + std::string(c.name), 17) + column(args, 26) +
               column(kind, 10) + column(answer, 26) + c.example + "\n";
    }
    out += "[VFO]: named first by a client in VFO mode (\\set_vfo_opt 1, or cat-server --vfo).\n";
    out += "Level:";
    for (const auto& l : kLevels)
        out += std::string(" ") + l.name;
    out += ".\nA '+' (or another punctuation mark, such as ';') before a request asks for the extended "
           "answer, its\n"
           "values each after its key.\n";
    return out;
}

std::string CatReply(const CatRequest& r, const CatOutcome& o) {
    const CatCommand* c = CatCommandFor(r.cmd);
    const unsigned flags = c ? c->flags : 0;
    // A successful quit gets no reply at all.
    if ((flags & CatEndsSession) && r.error == CatOk)
        return {};
    // An error found while parsing takes precedence over the result of carrying the request out.
    const int result = r.error != CatOk ? r.error : o.result;
    // The values of a successful question; each goes with its extended-form key.
    std::vector<std::string> values;
    if (result == CatOk && c && c->answer)
        values = c->answer(r, o);
    const bool raw = flags & CatRawAnswer;
    // Called only when there are values, which needs c, so c is never null here.
    auto key = [&](size_t k) { return k < c->keys.size() && c->keys[k] ? c->keys[k] : ""; };
    // Plain form: with no values, a single result line; otherwise one value per line, with the
    // capability dump passed through as it stands.
    if (r.sep == 0) {
        if (values.empty())
            return "RPRT " + number(result) + "\n";
        std::string out;
        for (const auto& value : values)
            out += raw ? value : value + "\n";
        if (flags & CatResultAfterValues)
            out += "RPRT " + number(result) + "\n";
        return out;
    }
    // Extended form: the request is echoed, then each value follows its key, then the result line.
    // For example, "+f" outside VFO mode gives "get_freq:\nFrequency: 14074000\nRPRT n\n".
    std::string out = r.name + ":";
    if (!r.vfoArg.empty())
        out += " " + r.vfoArg;
    for (const auto& a : r.args)
        out += " " + a;
    out += r.sep;
    for (size_t k = 0; k < values.size(); ++k)
        out += raw ? values[k] : std::string(key(k)) + ": " + values[k] + r.sep;
    out += "RPRT " + number(result) + "\n";
    return out;
}

} // namespace tarnix
