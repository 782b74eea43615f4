#include "cat/CatCodec.h"

#include "controller/DdsControl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tarnix {

namespace {

struct CommandForm {
    char shortName; // 0: long name only
    const char* name;
    CatCmd cmd;
    int args;      // arguments after the VFO
    bool takesVfo; // names a VFO first when the client is in VFO mode
};

constexpr CommandForm kCommands[] = {
    {'f', "get_freq", CatCmd::GetFreq, 0, true},
    {'F', "set_freq", CatCmd::SetFreq, 1, true},
    {'m', "get_mode", CatCmd::GetMode, 0, true},
    {'M', "set_mode", CatCmd::SetMode, 2, true},
    {'v', "get_vfo", CatCmd::GetVfo, 0, false},
    {'V', "set_vfo", CatCmd::SetVfo, 1, false},
    {'s', "get_split_vfo", CatCmd::GetSplit, 0, true},
    {'S', "set_split_vfo", CatCmd::SetSplit, 2, true},
    {'i', "get_split_freq", CatCmd::GetSplitFreq, 0, true},
    {'I', "set_split_freq", CatCmd::SetSplitFreq, 1, true},
    {'x', "get_split_mode", CatCmd::GetSplitMode, 0, true},
    {'X', "set_split_mode", CatCmd::SetSplitMode, 2, true},
    {'t', "get_ptt", CatCmd::GetPtt, 0, true},
    {'T', "set_ptt", CatCmd::SetPtt, 1, true},
    {'j', "get_rit", CatCmd::GetRit, 0, true},
    {'z', "get_xit", CatCmd::GetXit, 0, true},
    {'l', "get_level", CatCmd::GetLevel, 1, true},
    {0, "chk_vfo", CatCmd::ChkVfo, 0, false},
    {0, "set_vfo_opt", CatCmd::SetVfoOpt, 1, false},
    {0, "dump_state", CatCmd::DumpState, 0, false},
    {0, "get_powerstat", CatCmd::GetPowerstat, 0, false},
    {0, "get_lock_mode", CatCmd::GetLockMode, 0, false},
    {'q', "quit", CatCmd::Quit, 0, false},
    {'Q', "quit", CatCmd::Quit, 0, false},
};

const CommandForm* lookUpRequest(std::string_view token) {
    for (const auto& c : kCommands) {
        if (token.size() == 1 && c.shortName != 0 && token[0] == c.shortName)
            return &c;
        if (token.size() > 1 && token[0] == '\\' && token.substr(1) == c.name)
            return &c;
    }
    return nullptr;
}

// A punctuation mark before a command asks for the extended form; '\' starts a long name and '?',
// '_' and '#' mean other things.
bool isExtendedPrefix(char c) {
    return std::ispunct(static_cast<unsigned char>(c)) && c != '\\' && c != '?' && c != '_' && c != '#';
}

std::vector<std::string_view> tokens(std::string_view line) {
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
    int v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (s.empty() || ec != std::errc() || p != end)
        return std::nullopt;
    return v;
}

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

// Reads the arguments of a known command into r; sets r.error when they do not fit.
void readArgs(CatRequest& r) {
    const auto& a = r.args;
    switch (r.cmd) {
    case CatCmd::SetFreq:
    case CatCmd::SetSplitFreq: {
        // Outside the transceiver's range the controller would be sent a frequency it cannot tune.
        auto v = parseNumber(a[0]);
        if (!v || std::llround(*v) < CatLowestHz || std::llround(*v) > CatHighestHz)
            r.error = CatInvalid;
        else
            r.hz = static_cast<int32_t>(std::llround(*v));
        break;
    }
    case CatCmd::SetMode:
    case CatCmd::SetSplitMode: {
        auto pb = parseInt(a[1]);
        if (!pb) {
            r.error = CatInvalid;
            break;
        }
        r.passband = *pb;
        auto m = parseMode(a[0]);
        if (!m)
            r.error = CatRejected;
        else
            r.mode = *m;
        break;
    }
    case CatCmd::SetVfo: {
        auto v = parseVfo(a[0]);
        if (!v)
            r.error = CatInvalid;
        else
            r.vfo = *v;
        break;
    }
    case CatCmd::SetSplit: {
        auto on = parseInt(a[0]);
        auto tx = parseVfo(a[1]);
        if (!on || (*on != 0 && *on != 1) || !tx)
            r.error = CatInvalid;
        else {
            r.on = *on == 1;
            r.txVfo = *tx;
        }
        break;
    }
    case CatCmd::SetPtt:
    case CatCmd::SetVfoOpt: {
        auto on = parseInt(a[0]);
        if (!on || *on < 0 || (r.cmd == CatCmd::SetVfoOpt && *on > 1) || *on > 3)
            r.error = CatInvalid;
        else
            r.on = *on != 0;
        break;
    }
    case CatCmd::GetLevel:
        if (a[0] == "STRENGTH")
            r.level = CatLevel::Strength;
        else if (a[0] == "SWR")
            r.level = CatLevel::Swr;
        else
            r.error = CatNotAvailable;
        break;
    default:
        break;
    }
}

std::string number(long long v) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, p);
}

std::string fixed6(double v) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::string(buf, p);
}

const char* vfoName(int vfo) {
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
    return s.SelectedVfo == DdsVfoA ? DdsVfoA : DdsVfoB;
}

// The other VFO takes the receive or transmit side when RIT or XIT runs with split; the offset is the
// distance between the two (in 64 bits: a corrupt status may hold any two frequencies).
long long offsetHz(const DdsStatus& s, bool on) {
    if (!on || !s.Split)
        return 0;
    const int rx = s.SelectedVfo == DdsVfoA ? DdsVfoA : DdsVfoB;
    const int tx = rx == DdsVfoA ? DdsVfoB : DdsVfoA;
    return static_cast<long long>(s.vfo(rx).Freq) - s.vfo(tx).Freq;
}

} // namespace

int CatSplitVfo(const DdsStatus& s) {
    return resolveVfo(CatVfo::Current, s) == DdsVfoA ? DdsVfoB : DdsVfoA;
}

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

std::vector<CatRequest> CatParseLine(std::string_view line, const CatClientState& state) {
    std::vector<CatRequest> out;
    const auto t = tokens(line);
    bool vfoMode = state.vfoMode;
    size_t i = 0;
    while (i < t.size()) {
        std::string_view tok = t[i++];
        CatRequest r;
        if (tok.size() > 1 && isExtendedPrefix(tok[0])) {
            r.sep = tok[0] == '+' ? '\n' : tok[0];
            tok.remove_prefix(1);
        }
        const CommandForm* form = lookUpRequest(tok);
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
        const bool withVfo = form->takesVfo && vfoMode;
        const size_t wanted = static_cast<size_t>(form->args) + (withVfo ? 1 : 0);
        if (t.size() - i < wanted) {
            for (; i < t.size(); ++i)
                r.args.emplace_back(t[i]);
            r.error = CatInvalid;
            out.push_back(std::move(r));
            break;
        }
        if (withVfo) {
            r.vfoArg = std::string(t[i]);
            auto v = parseVfo(t[i++]);
            if (!v)
                r.error = CatInvalid;
            else
                r.vfo = *v;
        }
        for (int k = 0; k < form->args; ++k)
            r.args.emplace_back(t[i++]);
        if (r.error == CatOk)
            readArgs(r);
        if (r.cmd == CatCmd::SetVfoOpt && r.error == CatOk)
            vfoMode = r.on;
        if (r.cmd == CatCmd::ChkVfo || r.cmd == CatCmd::DumpState)
            r.on = vfoMode;
        const bool quit = r.cmd == CatCmd::Quit;
        out.push_back(std::move(r));
        if (quit)
            break;
    }
    return out;
}

void CatApplyState(const CatRequest& r, CatClientState& state) {
    if (r.cmd == CatCmd::SetVfoOpt && r.error == CatOk)
        state.vfoMode = r.on;
}

bool CatNeedsStatus(const CatRequest& r) {
    if (r.error != CatOk)
        return false;
    switch (r.cmd) {
    case CatCmd::GetFreq:
    case CatCmd::GetMode:
    case CatCmd::GetVfo:
    case CatCmd::GetSplit:
    case CatCmd::GetPtt:
    case CatCmd::GetRit:
    case CatCmd::GetXit:
    case CatCmd::SetSplit:
    case CatCmd::GetSplitFreq:
    case CatCmd::SetSplitFreq:
    case CatCmd::GetSplitMode:
    case CatCmd::SetSplitMode:
        return true;
    case CatCmd::GetLevel:
        return r.level == CatLevel::Strength;
    case CatCmd::SetFreq:
    case CatCmd::SetMode:
    case CatCmd::SetVfo:
        return r.vfo == CatVfo::Current || r.vfo == CatVfo::Tx;
    default:
        return false;
    }
}

bool CatIsOrder(const CatRequest& r) {
    switch (r.cmd) {
    case CatCmd::SetFreq:
    case CatCmd::SetMode:
    case CatCmd::SetVfo:
    case CatCmd::SetSplit:
    case CatCmd::SetSplitFreq:
    case CatCmd::SetSplitMode:
    case CatCmd::SetPtt:
        return r.error == CatOk;
    default:
        return false;
    }
}

CatAction CatActionFor(const CatRequest& r, const DdsStatus* status, bool xitBySplit) {
    CatAction a;
    if (r.error != CatOk)
        return a;
    static const DdsStatus none;
    const DdsStatus& s = status ? *status : none;
    switch (r.cmd) {
    case CatCmd::SetFreq:
        a.kind = CatAction::Frequency;
        a.hz = r.hz;
        a.vfo = static_cast<uint8_t>(resolveVfo(r.vfo, s));
        break;
    case CatCmd::SetMode: {
        const int vfo = resolveVfo(r.vfo, s);
        a.kind = CatAction::Button;
        a.bytes = {'M', static_cast<uint8_t>(vfo), static_cast<uint8_t>(r.mode)};
        break;
    }
    case CatCmd::SetVfo:
        if (r.vfo == CatVfo::Current)
            break;
        a.kind = CatAction::Button;
        a.bytes = {static_cast<uint8_t>(resolveVfo(r.vfo, s) == DdsVfoB ? 'B' : 'A'), 0, 0};
        break;
    case CatCmd::SetSplit: {
        // The transceiver transmits on the VFO it receives on, or, while split runs with RIT or XIT,
        // on the other one. Its buttons toggle: each is pressed only when its state differs.
        std::vector<std::array<uint8_t, 3>> presses;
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
            a.kind = CatAction::Refused;
            a.error = CatRejected;
            break;
        } else if (!s.Split) {
            presses.push_back({'S', 0, 0});
        }
        if (!presses.empty()) {
            a.kind = CatAction::Button;
            a.bytes = presses[0];
            if (presses.size() > 1)
                a.second = presses[1];
        }
        break;
    }
    case CatCmd::SetSplitFreq:
        a.kind = CatAction::Frequency;
        a.hz = r.hz;
        a.vfo = static_cast<uint8_t>(CatSplitVfo(s));
        break;
    case CatCmd::SetSplitMode:
        a.kind = CatAction::Button;
        a.bytes = {'M', static_cast<uint8_t>(CatSplitVfo(s)), static_cast<uint8_t>(r.mode)};
        break;
    case CatCmd::SetPtt:
        a.kind = CatAction::Ptt;
        a.on = r.on;
        break;
    case CatCmd::GetLevel:
        if (r.level == CatLevel::Swr)
            a.kind = CatAction::ReadSwr;
        break;
    default:
        break;
    }
    return a;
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
    const bool cw = mode == 2 || mode == 3;
    if (filter != 0)
        return cw ? 500 : 1800;
    return 2400;
}

int CatStrength(uint8_t smeter) {
    return static_cast<int>(smeter) - 54;
}

std::string CatDumpState(bool vfoMode) {
    // Modes: CW, USB, LSB, CWR; both VFOs; levels read: SWR and STRENGTH.
    const char* modes = "0x8e";
    std::string d;
    d += "1\n"; // protocol version
    d += "2\n"; // rig model of the network rig
    d += "0\n"; // ITU region
    auto range = [&](const CatBandEdges& b, const char* powers) {
        d += number(b.lowHz) + ".000000 " + number(b.highHz) + ".000000 " + modes + " " + powers +
             " 0x3 0x1\n";
    };
    for (const auto& b : CatBandTable)
        range(b, "-1 -1");
    d += "0 0 0 0 0 0 0\n";
    for (const auto& b : CatBandTable)
        range(b, "1000 100000");
    d += "0 0 0 0 0 0 0\n";
    for (int step : DdsTuningSteps)
        d += std::string(modes) + " " + number(step) + "\n";
    d += "0 0\n";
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

std::string CatReply(const CatRequest& r, const CatOutcome& o) {
    if (r.cmd == CatCmd::Quit && r.error == CatOk)
        return {};
    // The values of a successful get, each with its extended-form key.
    std::vector<std::pair<const char*, std::string>> values;
    std::string raw; // text sent as it is (the state dump)
    int result = r.error != CatOk ? r.error : o.result;
    const DdsStatus* s = o.status;
    if (result == CatOk) {
        switch (r.cmd) {
        case CatCmd::GetFreq:
            values.push_back({"Frequency", number(s->vfo(resolveVfo(r.vfo, *s)).Freq)});
            break;
        case CatCmd::GetMode: {
            const FmSlot& v = s->vfo(resolveVfo(r.vfo, *s));
            const char* name = CatModeName(v.Mode);
            values.push_back({"Mode", name ? name : "None"});
            values.push_back({"Passband", number(CatPassband(v.Mode, v.Filter))});
            break;
        }
        case CatCmd::GetVfo:
            values.push_back({"VFO", vfoName(resolveVfo(r.vfo, *s))});
            break;
        case CatCmd::GetSplit:
            values.push_back({"Split", s->Split ? "1" : "0"});
            values.push_back({"TX VFO", vfoName(DdsTransmitVfo(*s))});
            break;
        case CatCmd::GetPtt:
            values.push_back({"PTT", s->Transmitting ? "1" : "0"});
            break;
        case CatCmd::GetSplitFreq:
            values.push_back({"TX Frequency", number(s->vfo(CatSplitVfo(*s)).Freq)});
            break;
        case CatCmd::GetSplitMode: {
            const FmSlot& v = s->vfo(CatSplitVfo(*s));
            const char* name = CatModeName(v.Mode);
            values.push_back({"TX Mode", name ? name : "None"});
            values.push_back({"TX Passband", number(CatPassband(v.Mode, v.Filter))});
            break;
        }
        case CatCmd::GetRit:
            values.push_back({"RIT", number(offsetHz(*s, s->Rit))});
            break;
        case CatCmd::GetXit:
            values.push_back({"XIT", number(-offsetHz(*s, s->Xit))});
            break;
        case CatCmd::GetLevel:
            if (r.level == CatLevel::Strength) {
                values.push_back({"Level Value", number(CatStrength(s->Smeter))});
            } else {
                const double swr = o.swr ? std::max(1.0, o.swr->Swr / 100.0) : 1.0;
                values.push_back({"Level Value", fixed6(swr)});
            }
            break;
        case CatCmd::ChkVfo:
            values.push_back({"ChkVFO", r.on ? "1" : "0"});
            break;
        case CatCmd::GetPowerstat:
            values.push_back({"Power Status", "1"});
            break;
        case CatCmd::GetLockMode:
            values.push_back({"Locked", "0"});
            break;
        case CatCmd::DumpState:
            raw = CatDumpState(r.on);
            break;
        default:
            break;
        }
    }
    const bool isGet = !values.empty() || !raw.empty();
    if (r.sep == 0) {
        if (!isGet)
            return "RPRT " + number(result) + "\n";
        std::string out = raw;
        for (const auto& [key, value] : values)
            out += value + "\n";
        // The protocol's server ends the answer to a get that is not marked as one with its result as
        // well (and Hamlib's client from 4.6 on reads that line after the lock state).
        if (r.cmd == CatCmd::GetLockMode)
            out += "RPRT " + number(result) + "\n";
        return out;
    }
    std::string out = r.name + ":";
    if (!r.vfoArg.empty())
        out += " " + r.vfoArg;
    for (const auto& a : r.args)
        out += " " + a;
    out += r.sep;
    out += raw;
    for (const auto& [key, value] : values)
        out += std::string(key) + ": " + value + r.sep;
    out += "RPRT " + number(result) + "\n";
    return out;
}

} // namespace tarnix
