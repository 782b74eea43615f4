/*
 * Maps a fixed table of 59 grid rows onto DSP parameter numbers, formats raw parameter bytes as
 * display values, sets up the value editor and checks what is typed into it. DspControl holds the
 * grid's three tables and the last status record, and applies each status to them. It keeps edits
 * and switch clicks as pending until a status agrees or keeps contradicting them. Every change
 * records its context in noteChange, then sets ChangeParam and ChangeValue and goes out through
 * sendChange. That is either a request for the USB queue slot, which RunSendParamValue later
 * serves, or an immediate serial frame. Open must run before ApplyStatus, because BuildRows reads
 * the parameter infos it stores.
 */
#include "dsp/DspControl.h"

#include "base/Pacer.h"
#include "config/UParams.h"
#include "shell/UsbScheduler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarnix {

// Built once, on the first call, by the lambda. Rows 1 to 36 name the same parameter in both mode
// groups. Rows 37 to 59 come from the second table, where the two mode groups can name different
// parameters.
const std::array<DspRow, DspRowCount>& dspRows() {
    static const std::array<DspRow, DspRowCount> rows = [] {
        std::array<DspRow, DspRowCount> r{};
        // Rows 1..36 show the parameter of their own number in both mode groups.
        static const uint8_t same[36] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23,
                                         24, 25, 26, 27, 28, 29, 31, 32, 33, 41, 42, 43,
                                         44, 45, 46, 47, 51, 52, 53, 54, 55, 56, 57, 58};
        for (int i = 0; i < 36; ++i)
            r[static_cast<size_t>(i)] = {same[i], same[i], same[i], dspIsExtraParam(same[i])};
        static const DspRow rest[23] = {
            {61, 62, 61, false}, {62, 63, 64, false}, {63, 65, 66, false}, {64, 67, 67, false},
            {65, 68, 68, false}, {66, 69, 69, false}, {71, 71, 71, false}, {72, 72, 73, false},
            {73, 74, 74, false}, {74, 75, 75, false}, {75, 76, 76, false}, {76, 77, 77, false},
            {77, 78, 78, true},  {78, 79, 79, true},  {81, 81, 81, false}, {82, 82, 82, false},
            {83, 83, 83, false}, {84, 84, 84, false}, {85, 85, 85, false}, {86, 86, 86, true},
            {91, 91, 93, false}, {92, 92, 94, false}, {93, 95, 95, false},
        };
        for (int i = 0; i < 23; ++i)
            r[static_cast<size_t>(36 + i)] = rest[i];
        return r;
    }();
    return rows;
}

int dspGridOfRow(int row) {
    // Row 45 gives grid 2; record() then indexes that grid's table at 45 - 41 = 4.
    return row <= 20 ? 0 : row <= 40 ? 1 : 2;
}
int dspFirstRowOfGrid(int grid) {
    return grid == 0 ? 1 : grid == 1 ? 21 : 41;
}
int dspRowsInGrid(int grid) {
    // 20 + 20 + 19 = 59 rows: grid 2 holds rows 41 to 59.
    return grid == 2 ? 19 : 20;
}

bool dspIsExtraParam(int p) {
    return IsExtraParam(p);
}

DspParamInfos DspParamInfosFrom(const TParams& params) {
    // Entries for parameters 1 to 99 are copied from the same index of params; entry 0 keeps its
    // default.
    DspParamInfos infos;
    for (int p = 1; p < 100; ++p) {
        const size_t i = static_cast<size_t>(p);
        infos[i] = {params.Names[i], params.Multiplier[i], params.MaxValue[i], params.MinValue[i]};
    }
    return infos;
}

int dspModeGroup(int mode) {
    // Only modes 0 and 1 are group 1; every other value, out-of-range ones included, is group 2.
    return mode == 0 || mode == 1 ? 1 : 2;
}

const char* dspModeName(int mode) {
    static const char* const names[4] = {"LSB", "USB", "CW_L", "CW_U"};
    // Modes outside 0..3 give nullptr, which callers have to handle.
    return mode >= 0 && mode <= 3 ? names[mode] : nullptr;
}

const char* dspWidthCaption(int width) {
    return width != 0 ? "Nar." : "Wide";
}

std::string DspDisplayValue(int multiplier, int value) {
    // The multiplier is in hundredths per raw step, so 100 shows the raw value as it is.
    if (multiplier == 100)
        return std::to_string(value);
    // Work in hundredths so that the rounding is exact: 5 × 201 = 1005 hundredths, 10.05, shows 10.10.
    long hundredths = static_cast<long>(multiplier) * value;
    bool negative = hundredths < 0;
    if (negative)
        hundredths = -hundredths;
    long digits = 0;
    // Counts the decimal digits of the magnitude; zero has none and prints as "0.00".
    for (long t = hundredths; t > 0; t /= 10)
        ++digits;
    // Keeps three significant digits. Rounding is done on the magnitude, so halves round away from
    // zero for negative values too.
    if (digits > 3) {
        long unit = 1;
        for (long i = 3; i < digits; ++i)
            unit *= 10;
        hundredths = (hundredths + unit / 2) / unit * unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%s%ld.%02ld", negative ? "-" : "", hundredths / 100, hundredths % 100);
    return text;
}

std::string DspValueText(int multiplier, int value) {
    // The two marker values are checked before any formatting, so they never show as numbers.
    if (value == UseGreenValue)
        return "green";
    if (value == NoValue)
        return "none";
    return DspDisplayValue(multiplier, value);
}

DspEditorSetup DspEditorFor(int param, int multiplier, int max, int min, int value, bool lockXparams) {
    DspEditorSetup e;
    // The editor works in displayed units, raw × multiplier / 100. With multiplier 5 and max 200
    // the maximum is 10.0 and the step is 0.05.
    const double a = multiplier;
    // A multiplier of 0 disables the editor, and so does an extra parameter while lockXparams is
    // set.
    e.enabled = !(dspIsExtraParam(param) && lockXparams) && multiplier != 0;
    if (multiplier == 100) {
        e.decimals = 0;
        e.step = 1;
    } else {
        e.decimals = 2;
        e.step = a / 100;
    }
    e.maximum = a * max / 100;
    e.minimum = a * min / 100;
    e.value = a * value / 100;
    return e;
}

uint8_t DspValueFromEditor(double editorValue, double multiplier) {
    if (multiplier == 0)
        return 0;
    // Converts back to a raw step. The 0.001 lifts a quotient that binary rounding left just below
    // a whole number before trunc cuts it. For example 10.05 × 100 / 5 gives 201, even if the
    // division lands a hair under it. The result is clamped into a byte, 0 to 255.
    double v = std::trunc(editorValue * 100 / multiplier + 0.001);
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Accepts an optional minus, digits, and a point followed by at most decimals digits. With
// decimals 0 a point is refused, and "12." passes. An empty string and a lone "-" pass too, so the
// caller checks for a digit separately.
bool DspEditorTextTypable(const std::string& text, int decimals) {
    size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    if (i < text.size() && text[i] == '.' && decimals > 0) {
        const size_t point = i++;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i - point - 1 > static_cast<size_t>(decimals))
            return false;
    }
    return i == text.size();
}

DspTypedValue DspTypedEditorValue(const std::string& text, const std::string& paramName,
                                  const DspEditorSetup& setup) {
    std::string t = text;
    // Spaces are removed anywhere in the text. The refusal for bad text quotes what was typed; the
    // one for an out-of-range value quotes the text without spaces.
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    const int decimals = std::max(0, setup.decimals);
    const auto fixed = [decimals](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
        return std::string(buf);
    };
    // The range in the refusal is printed with the editor's own number of decimals.
    const std::string range = fixed(setup.minimum) + " to " + fixed(setup.maximum);
    DspTypedValue out;
    const bool digits = t.find_first_of("0123456789") != std::string::npos;
    if (!digits || !DspEditorTextTypable(t, decimals)) {
        out.refusal = paramName + ": \"" + text + "\" is not a value (" + range + "), not sent";
        return out;
    }
    const double v = std::strtod(t.c_str(), nullptr);
    // The limits themselves are always taken, whatever their binary rounding.
    const double slack = 1e-6;
    if (v < setup.minimum - slack || v > setup.maximum + slack) {
        out.refusal = paramName + ": " + t + " is outside " + range + ", not sent";
        return out;
    }
    // Pulls a value that is inside the slack but past a limit back onto that limit.
    out.value = std::clamp(v, setup.minimum, setup.maximum);
    return out;
}

DspColourSetLook DspLookOfColourSet(int colour) {
    // Colours 2 and 3 get texts offering the green value. Any other number, 1 and out-of-range
    // ones included, gets the green set's look without that offer.
    switch (colour) {
    case 2:
        return {true, "Set this yellow param to use green value", "Set this yellow param to backup value",
                "Right click to use green value or backup value"};
    case 3:
        return {true, "Set this red param to use green value", "Set this red param to backup value",
                "Right click to use green value or backup value"};
    default:
        return {false, "", "Set this green param to backup value", "Right click to set backup value"};
    }
}

std::array<DspColourButtonLook, 3> DspColourButtons(int colour) {
    constexpr DspRgb lime{0x00, 0xFF, 0x00}, paleGreen{0xE0, 0xFF, 0xE0};
    constexpr DspRgb yellow{0xE8, 0xE8, 0x00}, paleYellow{0xFF, 0xFF, 0xE0};
    constexpr DspRgb red{0xFF, 0x00, 0x00}, paleRed{0xFF, 0xE0, 0xE0};
    // The current set's button gets the full colour and true; the others are pale. Colour 0 leaves
    // all three pale.
    return {DspColourButtonLook{colour == 1 ? lime : paleGreen, colour == 1},
            DspColourButtonLook{colour == 2 ? yellow : paleYellow, colour == 2},
            DspColourButtonLook{colour == 3 ? red : paleRed, colour == 3}};
}

std::string DspEncoderText(int encoder) {
    // Encoder slots 1 to 8 are shown as digits and 9 and 10 as A and B; anything else is blank.
    if (encoder >= 1 && encoder <= 8)
        return std::to_string(encoder);
    if (encoder == 9)
        return "A";
    if (encoder == 10)
        return "B";
    return "";
}

DspSerialFrame DspSerialParamFrame(uint8_t param, uint8_t value) {
    // One marker byte, the parameter, the value, then the marker twice.
    return {0x7E, param, value, 0x7E, 0x7E};
}

DspControl::DspControl(UsbScheduler& queue, DspRoute route) : Route(route), queue_(queue) {
    LastValue.fill(DspUnknown);
    LastEncoder.fill(DspUnknown);
    // -1 means no pending edit and nothing sent yet for that parameter.
    pending_.fill(-1);
    lastSent_.fill(-1);
}

void DspControl::Open(const DspParamInfos& params) {
    params_ = params;
    LastValue.fill(DspUnknown);
    LastEncoder.fill(DspUnknown);
    StoredSet.fill(0);
    HoldOff = false;
    HoldOffCount = 0;
    // 99 is no real mode, so the first status after Open always differs. That first status
    // therefore rebuilds the rows and reads the stored set.
    PrevMode = 99;
    PrevColour = 0;
    PrevEncoders.fill(0);
    BuildRows();
    SwitchPending.fill(false);
    unconfirmed_.fill(0);
    pending_.fill(-1);
    pendingMisses_.fill(0);
    lastSent_.fill(-1);
    StatusSeen = false;
    SeenSets.fill(std::nullopt);
    ReadStoredNext = false;
}

// Clears and refills all three tables in row order, so a row's index in its table is its number
// minus the grid's first row, which record() relies on. ModeGroup picks each row's parameter.
// Values are reset to 0 with no encoder until UpdateValues fills them.
void DspControl::BuildRows() {
    for (auto& t : Tables)
        t.clear();
    const auto& rows = dspRows();
    for (int row = 1; row <= DspRowCount; ++row) {
        const DspRow& def = rows[static_cast<size_t>(row - 1)];
        const int p = ModeGroup == 1 ? def.ssbParam : def.cwParam;
        const DspParamInfo& info = params_[static_cast<size_t>(p)];
        DspGridRecord r;
        r.ID = row;
        r.USERNO = def.no;
        r.XPARAM = def.extra ? 1 : 0;
        r.PARAMNAME = info.name.substr(0, 26);
        r.PARAMNO = p;
        r.MULTIPLIER = info.multiplier;
        r.MAX = info.max;
        r.MIN = info.min;
        writeRecord(r, 0, 0);
        Tables[static_cast<size_t>(dspGridOfRow(row))].push_back(std::move(r));
    }
}

DspGridRecord& DspControl::record(int row) {
    // The row must be 1..DspRowCount and BuildRows must have run, or the index falls outside the
    // tables.
    const int grid = dspGridOfRow(row);
    return Tables[static_cast<size_t>(grid)][static_cast<size_t>(row - dspFirstRowOfGrid(grid))];
}

const DspGridRecord& DspControl::record(int row) const {
    return const_cast<DspControl*>(this)->record(row);
}

std::optional<uint8_t> DspControl::stored(int param) const {
    // The stored set holds parameters 11 to 100 at index param - 11. Only the range decides
    // whether a value comes back.
    if (param < 11 || param > 100)
        return std::nullopt;
    return StoredSet[static_cast<size_t>(param - 11)];
}

void DspControl::writeRecord(DspGridRecord& r, int value, int encoder) {
    r.VALUE = value;
    r.ENCODER = encoder;
    r.DISPLAYVALUE = DspDisplayValue(r.MULTIPLIER, r.VALUE);
}

DspControl::StatusOutcome DspControl::ApplyStatus(const DspStatusRecord& s,
                                                  const std::function<bool(DspStoredSet&)>& readStoredSet,
                                                  const std::function<bool()>& alive) {
    StatusOutcome out;
    Status = s;
    // Status layout as used here: index 0 is the name colour, 2 the mode, 6 the width, 10 the
    // colour set, and 101 to 110 the ten encoder slots.
    NameColour = s[0];
    CurMode = s[2];
    CurWidth = s[6];
    CurColour = s[10];
    std::copy(s.begin() + 101, s.begin() + 111, Encoders.begin());
    ModeGroup = static_cast<uint8_t>(dspModeGroup(CurMode));

    // Mode first, then colour; the encoders are compared (and taken over) only when both are unchanged,
    // so an encoder change that comes with a mode or colour change rebuilds once more at the next status.
    bool differs = CurMode != PrevMode || CurColour != PrevColour;
    if (!differs) {
        differs = Encoders != PrevEncoders;
        PrevEncoders = Encoders;
    }
    // Another colour set runs other values: edits made in the old one are no longer what it shows.
    if (CurColour != PrevColour)
        pending_.fill(-1);
    StatusSeen = true;
    // The set is read into a copy, so a failed read leaves StoredSet as it was. ReadStoredNext
    // stays set in that case, so the next status tries again.
    if ((differs || ReadStoredNext) && readStoredSet) {
        DspStoredSet fresh = StoredSet;
        const bool read = readStoredSet(fresh);
        // When alive() is false after the read, nothing more is changed and out.gone tells the
        // caller.
        if (alive && !alive()) {
            out.gone = true;
            return out;
        }
        if (read) {
            StoredSet = fresh;
            ReadStoredNext = false;
            out.storedRead = true;
            if (CurColour >= 1 && CurColour <= 3)
                SeenSets[static_cast<size_t>(SetIndex(CurColour, ModeGroup))] = StoredSet;
        }
    }
    if (differs) {
        PrevMode = CurMode;
        PrevColour = CurColour;
        BuildRows();
        // FullRefresh makes UpdateValues rewrite and report every row, not just changed ones.
        FullRefresh = true;
        out.rebuilt = true;
    } else {
        FullRefresh = false;
    }

    // A switch whose change the status keeps contradicting was lost on the way: after a few statuses
    // the box shows the DSP's state again and takes clicks again.
    for (int i = 0; i < DspSwitchCount; ++i) {
        if (!SwitchPending[static_cast<size_t>(i)])
            continue;
        // This runs before UpdateSwitches, so a switch dropped from pending here takes the
        // status's state in that call.
        const bool on = s[DspSwitchParams[static_cast<size_t>(i)]] != 0;
        if (on != SwitchChecked[static_cast<size_t>(i)] &&
            ++unconfirmed_[static_cast<size_t>(i)] >= DspUnconfirmedLimit)
            SwitchPending[static_cast<size_t>(i)] = false;
    }
    UpdateSwitches();
    out.changedRows = UpdateValues();
    return out;
}

std::optional<DspControl::StatusOutcome> DspControl::ReadDspStatus(TUsb& usb,
                                                                   const std::function<bool()>& alive) {
    DspStatusRecord s{};
    // A failed read, or alive() turning false, gives nullopt without touching anything.
    if (!DspReadStatus(usb, s) || (alive && !alive()))
        return std::nullopt;
    StatusOutcome out = ApplyStatus(
        s, [&usb](DspStoredSet& set) { return DspReadStoredSet(usb, set); }, alive);
    if (out.gone)
        return std::nullopt;
    return out;
}

// A switch that is not pending follows the status. A pending one keeps its clicked state until a
// status agrees, which clears it and its miss count.
void DspControl::UpdateSwitches() {
    for (int i = 0; i < DspSwitchCount; ++i) {
        const size_t k = static_cast<size_t>(i);
        const bool on = Status[DspSwitchParams[k]] != 0;
        if (!SwitchPending[k]) {
            SwitchChecked[k] = on;
        } else if (on == SwitchChecked[k]) {
            SwitchPending[k] = false;
            unconfirmed_[k] = 0;
        }
    }
}

std::vector<int> DspControl::UpdateValues() {
    std::vector<int> changed;
    for (int row = 1; row <= DspRowCount; ++row) {
        DspGridRecord& r = record(row);
        const int p = r.PARAMNO;
        const int v = shownValue(p);
        int e = 0;
        // The encoder number is one more than the index of the first slot holding the parameter; 0
        // means no encoder.
        for (int k = 0; k < DspEncoderCount; ++k)
            if (Encoders[static_cast<size_t>(k)] == p) {
                e = k + 1;
                break;
            }
        const size_t i = static_cast<size_t>(row - 1);
        // Only rows whose value or encoder moved are rewritten and returned, unless a full refresh
        // is due.
        if (v != LastValue[i] || e != LastEncoder[i] || FullRefresh) {
            writeRecord(r, v, e);
            LastValue[i] = v;
            LastEncoder[i] = e;
            changed.push_back(row);
        }
    }
    return changed;
}

int DspControl::shownValue(int param) {
    const int status = Status[static_cast<size_t>(param)];
    int& pending = pending_[static_cast<size_t>(param)];
    if (pending < 0)
        return status;
    if (status == pending) {
        pending = -1; // the DSP holds the edited value now
        return status;
    }
    // While the hold-off runs a status may well come from before the change arrived; after it, a
    // change that a few statuses keep contradicting was lost, and the DSP's value is shown again.
    if (!HoldOff && ++pendingMisses_[static_cast<size_t>(param)] >= DspUnconfirmedLimit) {
        pending = -1;
        return status;
    }
    return pending;
}

std::optional<uint8_t> DspControl::pendingValue(int param) const {
    // Unlike stored(), this accepts parameters from 0 up.
    if (param < 0 || param > 100 || pending_[static_cast<size_t>(param)] < 0)
        return std::nullopt;
    return static_cast<uint8_t>(pending_[static_cast<size_t>(param)]);
}

// Called once per status tick. It counts the hold-off down: after StartHoldOff, the
// DspHoldOffTicks-th tick is the first that can return true. It returns whether a status should be
// read now, which only happens on the USB route.
bool DspControl::StatusTick(bool linkUp, bool lockDisplay, bool editorVisible) {
    if (HoldOff && --HoldOffCount <= 0) {
        HoldOff = false;
        HoldOffCount = 0;
    }
    return linkUp && !lockDisplay && !HoldOff && !editorVisible && Route == DspRoute::Usb;
}

void DspControl::StartHoldOff() {
    HoldOff = true;
    HoldOffCount = DspHoldOffTicks;
}

DspEditorSetup DspControl::OpenEditor(int row, bool lockXparams) {
    const DspGridRecord& r = record(row);
    EditMultiplier = r.MULTIPLIER;
    EditParam = static_cast<uint8_t>(r.PARAMNO);
    EditName = r.PARAMNAME;
    // The value comes from the grid record, so it may be a pending edit rather than the DSP's last
    // status.
    EditSetup = DspEditorFor(r.PARAMNO, r.MULTIPLIER, r.MAX, r.MIN, r.VALUE, lockXparams);
    return EditSetup;
}

bool DspControl::sendChange() {
    // On the USB route this only requests the slot and returns true. RunSendParamValue reads
    // ChangeParam and ChangeValue when the slot runs, so a later change before then replaces them.
    if (Route != DspRoute::Serial) {
        queue_.request(SlotSendParamValue);
        return true;
    }
    const bool sent = SendSerialParam(ChangeParam, ChangeValue);
    reportSent(sent);
    return sent;
}

bool DspControl::RunSendParamValue(TUsb& usb) {
    const bool sent = DspSendParamValue(usb, ChangeParam, ChangeValue);
    reportSent(sent);
    return sent;
}

std::optional<uint8_t> DspControl::valueBefore(int param) const {
    if (param < 1 || param > 100)
        return std::nullopt;
    // The serial route has no status to read back, so the only value it knows is the last one it
    // sent.
    if (Route == DspRoute::Serial) {
        const int last = lastSent_[static_cast<size_t>(param)];
        return last >= 0 ? std::optional<uint8_t>(static_cast<uint8_t>(last)) : std::nullopt;
    }
    if (!StatusSeen)
        return std::nullopt;
    // Mode, width and switches answer from the local state, which clicks change before they are
    // sent.
    if (param == 2)
        return CurMode;
    if (param == 6)
        return CurWidth;
    for (size_t k = 0; k < DspSwitchParams.size(); ++k)
        if (DspSwitchParams[k] == param)
            return SwitchChecked[k] ? 1 : 0;
    // A parameter for which usesGreen holds answers DspUseGreen before any pending or status
    // value.
    if (usesGreen(param))
        return DspUseGreen;
    if (auto p = pendingValue(param))
        return p;
    return Status[static_cast<size_t>(param)];
}

void DspControl::noteChange(uint8_t param, DspChangeKind kind, long long ref) {
    // Changes that come faster than slot 42 runs go out as one: the first one's value is what it replaced.
    const bool collapses =
        Route == DspRoute::Usb && queue_.requested(SlotSendParamValue) && waiting_.param == param;
    // A change that does not collapse records the value it replaces and the colour set and mode
    // group it was made in. A collapsing one keeps the first change's.
    if (!collapses) {
        waiting_.before = valueBefore(param);
        waiting_.colour = CurColour;
        waiting_.modeGroup = ModeGroup;
    }
    waiting_.param = param;
    waiting_.route = Route;
    waiting_.kind = kind;
    waiting_.ref = ref;
}

void DspControl::reportSent(bool sent) {
    // The recorded context is joined with the parameter and value actually sent. Only a successful
    // send updates lastSent_, which is what valueBefore uses on the serial route.
    DspSentChange c = waiting_;
    c.param = ChangeParam;
    c.value = ChangeValue;
    c.sent = sent;
    if (sent && ChangeParam <= 100)
        lastSent_[ChangeParam] = ChangeValue;
    if (onSent)
        onSent(c);
}

void DspControl::setStored(uint8_t param, uint8_t value) {
    // Parameters outside 11..100 are ignored. The seen copy of the current set is updated only if
    // one was read before.
    if (!stored(param))
        return;
    const size_t i = static_cast<size_t>(param - 11);
    StoredSet[i] = value;
    if (CurColour >= 1 && CurColour <= 3)
        if (auto& seen = SeenSets[static_cast<size_t>(SetIndex(CurColour, ModeGroup))])
            (*seen)[i] = value;
}

std::vector<int> DspControl::showPending(uint8_t param, uint8_t value) {
    // The grid shows the new value now rather than when a status brings it.
    std::vector<int> shown;
    // Does nothing until BuildRows has filled grid 0 with its 20 rows.
    const bool built = Tables[0].size() == static_cast<size_t>(dspRowsInGrid(0));
    if (param > 100 || !built)
        return shown;
    pending_[param] = value;
    pendingMisses_[param] = 0;
    for (int row = 1; row <= DspRowCount; ++row) {
        DspGridRecord& r = record(row);
        if (r.PARAMNO != param)
            continue;
        writeRecord(r, value, r.ENCODER);
        // LastValue is updated too, so the next UpdateValues does not report these rows again
        // unless the status differs.
        LastValue[static_cast<size_t>(row - 1)] = value;
        shown.push_back(row);
    }
    return shown;
}

std::vector<int> DspControl::ChangeFromEditor(double editorValue) {
    const uint8_t v = DspValueFromEditor(editorValue, EditMultiplier);
    // valueBefore comes before any change to the pending value, so the comparison and noteChange
    // both see the old value.
    if (valueBefore(EditParam) == v)
        return {}; // a change that changes nothing: not sent, not recorded
    noteChange(EditParam, DspChangeKind::Change, 0);
    ChangeParam = EditParam;
    ChangeValue = v;
    setStored(EditParam, v);
    std::vector<int> shown = showPending(EditParam, v);
    sendChange();
    return shown;
}

void DspControl::SetToGreen() {
    // No pending value is shown, so the grid keeps the status value until a status reports the
    // change.
    noteChange(EditParam, DspChangeKind::Change, 0);
    ChangeValue = DspUseGreen;
    ChangeParam = EditParam;
    setStored(EditParam, DspUseGreen);
    sendChange();
}

// Works for any parameter. Switches behave like clicks, mode and width set the local state, and
// other parameters update the stored set and show as pending unless they are set to green.
std::vector<int> DspControl::SendChange(uint8_t param, uint8_t value, DspChangeKind kind, long long ref) {
    noteChange(param, kind, ref);
    ChangeParam = param;
    ChangeValue = value;
    std::vector<int> shown;
    bool isSwitch = false;
    for (size_t k = 0; k < DspSwitchParams.size(); ++k) {
        if (DspSwitchParams[k] != param)
            continue;
        isSwitch = true;
        SwitchChecked[k] = value != 0;
        if (Route == DspRoute::Usb) {
            // Like a click: the box shows the change until a status confirms it.
            SwitchPending[k] = true;
            unconfirmed_[k] = 0;
            // A status read already requested is withdrawn when the change is made.
            queue_.withdraw(SlotReadDspStatus);
        }
    }
    if (param == 2) {
        CurMode = value;
    } else if (param == 6) {
        CurWidth = value;
    } else if (!isSwitch) {
        setStored(param, value);
        if (value != DspUseGreen)
            shown = showPending(param, value);
    }
    sendChange();
    // After a mode change on a non-serial route the pacer pauses for DspModePauseMs.
    if (param == 2 && Route != DspRoute::Serial)
        pacer().pause(DspModePauseMs);
    return shown;
}

void DspControl::RestoreFromBackup() {
    queue_.request(SlotRestoreParam);
}

void DspControl::CopyToBackup() {
    queue_.request(SlotCopyToBackup);
}

// Returns false when the click is not taken, so the box goes back to its previous state.
bool DspControl::SwitchClick(int i, bool checked) {
    const size_t k = static_cast<size_t>(i);
    if (SwitchPending[k])
        return false; // the box keeps showing the change that is on its way
    const uint8_t param = DspSwitchParams[k];
    const uint8_t value = checked ? 1 : 0;
    if (Route == DspRoute::Serial) {
        // Nothing confirms a serial change, so there is nothing to wait for; a frame that did not
        // go out leaves the box as it was.
        noteChange(param, DspChangeKind::Change, 0);
        ChangeParam = param;
        ChangeValue = value;
        if (!sendChange())
            return false;
        SwitchChecked[k] = checked;
        return true;
    }
    if (queue_.requested(SlotSendParamValue))
        return false; // another change holds the slot; this one is not sent, so the box goes back
    noteChange(param, DspChangeKind::Change, 0);
    SwitchChecked[k] = checked;
    SwitchPending[k] = true;
    unconfirmed_[k] = 0;
    queue_.withdraw(SlotReadDspStatus);
    ChangeParam = param;
    ChangeValue = value;
    queue_.request(SlotSendParamValue);
    return true;
}

void DspControl::WidthClick() {
    noteChange(6, DspChangeKind::Change, 0);
    // The width flips between 0 and 1. No pending state is kept for it, so the next status can
    // overwrite CurWidth.
    CurWidth = CurWidth != 0 ? 0 : 1;
    UpdateSwitches();
    ChangeParam = 6;
    ChangeValue = CurWidth;
    sendChange();
}

void DspControl::ModeClick(const std::function<void()>& shown) {
    noteChange(2, DspChangeKind::Change, 0);
    // The mode cycles 0, 1, 2, 3, then back to 0.
    CurMode = CurMode >= 3 ? 0 : static_cast<uint8_t>(CurMode + 1);
    UpdateSwitches();
    // The shown callback runs before the send, so the new mode is displayed first.
    if (shown)
        shown();
    ChangeParam = 2;
    ChangeValue = CurMode;
    sendChange();
    if (Route != DspRoute::Serial)
        pacer().pause(DspModePauseMs);
}

bool DspControl::ColourClick(uint8_t colour) {
    // Only one colour-set selection can be queued. NewColour is left for the slot to read.
    if (queue_.requested(SlotSelectColourSet))
        return false;
    queue_.withdraw(SlotReadDspStatus);
    NewColour = colour;
    queue_.request(SlotSelectColourSet);
    return true;
}

bool DspControl::SendSerialParam(uint8_t param, uint8_t value) {
    bool ok = !serialReady || serialReady();
    if (ok) {
        for (uint8_t b : DspSerialParamFrame(param, value))
            ok = serialWriter && serialWriter(b) && ok;
        // The pause is the gap between frames on the wire, so it starts when the frame has gone.
        if (serialDrain)
            ok = serialDrain() && ok;
    }
    // The pause is taken even when the link was not ready, and serialResult hears the outcome.
    pacer().pause(DspSerialPauseMs);
    if (serialResult)
        serialResult(ok);
    return ok;
}

} // namespace tarnix
