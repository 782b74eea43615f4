// What the simulated firmware does with each command.
#include "base/ByteOrder.h"
#include "sim/SimController.h"
#include "sim/SimFirmware.h"
#include "sim/SimSwr.h"
#include "sim/SimTelemetry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace tarnix {

// The user configuration blocks and the hardware block (SimEemem.cpp).
void addEememHandlers(std::map<std::string_view, SimController::Handler>& t);
// The SWR/power meter's commands (SimSwr.cpp).
void addSwrMeter(std::map<std::string_view, SimController::Handler>& t);
// The transceiver: VFOs, buttons and bands (SimDds.cpp).
void addDds(std::map<std::string_view, SimController::Handler>& t);
// The clock chip, the port registers and the DACs (SimDiag.cpp).
void addClock(std::map<std::string_view, SimController::Handler>& t);
void addDiagnostics(std::map<std::string_view, SimController::Handler>& t);
// Clock and offsets (SimDdsClock.cpp).
void addOffsets(std::map<std::string_view, SimController::Handler>& t);
// Display address, signature row, display flash and the variable lists (SimDisplay.cpp).
void addDisplay(std::map<std::string_view, SimController::Handler>& t);

namespace {

using namespace simfw;

using H = SimController::Handler;

// --- shared pieces ------------------------------------------------------------------------------

void copyIn(SimController& sim, const char* block, const Bytes& payload) {
    Bytes& b = sim.eeprom(block);
    std::copy_n(payload.begin(), std::min(payload.size(), b.size()), b.begin());
    sim.markEepromChanged();
}

// The DSP's working colour sets live in state().dspSets (laid out as the parameter image); the image
// in EEPROM is their backup. "$$$DSP_Q" changes the working set of the active colour and mode group,
// "$$$DSP_W" copies the working sets to the backup and "$$$DSP_B" fetches one value back from it.
uint8_t& workingValue(SimController& sim, int group, int colour, int p) {
    return sim.state().dspSets[paramOffset(setBlock(group, colour), p)];
}

// The value parameter p runs with in a set, with "as green" resolved; 255 (no value) stays.
uint8_t storedValue(SimController& sim, int group, int colour, int p) {
    uint8_t v = workingValue(sim, group, colour, p);
    if (v == 254)
        v = workingValue(sim, group, 1, p);
    return v;
}

// The current values of parameters 11..99 from the active set.
void loadColourSet(SimController& sim) {
    SimState& s = sim.state();
    int group = groupOfMode(s.dsp[2]);
    for (int p = 11; p <= 99; ++p) {
        uint8_t v = storedValue(sim, group, s.dsp[10], p);
        if (v != 255)
            s.dsp[static_cast<size_t>(p)] = v;
    }
}

// One live change: a switch or mode runs at once; parameters 11..99 go into the active working set
// too (254 makes the value follow green again); the colour set is changed only by "$$$DSP_L".
void setDspParam(SimController& sim, uint8_t p, uint8_t v) {
    SimState& s = sim.state();
    if (p < 1 || p > 100 || p == 10)
        return;
    if (p == 2) {
        int before = groupOfMode(s.dsp[2]);
        s.dsp[2] = v;
        if (groupOfMode(v) != before)
            loadColourSet(sim);
        return;
    }
    if (p >= 11 && p <= 99) {
        int group = groupOfMode(s.dsp[2]);
        if (v == 254 && s.dsp[10] == 1)
            return; // green has no green value to follow
        workingValue(sim, group, s.dsp[10], p) = v;
        uint8_t run = storedValue(sim, group, s.dsp[10], p);
        if (run != 255)
            s.dsp[p] = run;
        return;
    }
    s.dsp[p] = v;
}

// Checksum of a bulk load: the byte sum of the data plus the count, 16 bits.
void checksumReply(SimController& sim, Bytes& reply) {
    putBe16(reply.data(),
            static_cast<uint16_t>(sim.payloadSum() + static_cast<uint32_t>(sim.payloadCount())));
}

// --- the table ----------------------------------------------------------------------------------

using Table = std::map<std::string_view, H>;

// Firmware version and MOX.
void addFirmware(Table& t) {
    t["$$$CFG_Z"] = [](SimController& sim, const Bytes&, Bytes& r, double) {
        std::string v = "$$KX" + sim.version();
        std::copy_n(v.begin(), std::min<size_t>(v.size(), 8), r.begin());
        r[8] = 0;
    };
    t["$$$CTL_R"] = [](SimController& sim, const Bytes&, Bytes&, double) {
        sim.state().mox = false;
        sim.state().dds[17] = 0;
    };
    t["$$$CTL_T"] = [](SimController& sim, const Bytes&, Bytes&, double) {
        sim.state().mox = true;
        sim.state().dds[17] = 1;
    };
}

// DSP.
void addDsp(Table& t) {
    t["$$$DSP_A"] = [](SimController& sim, const Bytes&, Bytes& r, double) {
        std::copy(sim.state().dsp.begin(), sim.state().dsp.end(), r.begin());
    };
    t["$$$DSP_G"] = [](SimController& sim, const Bytes&, Bytes& r, double) {
        SimState& s = sim.state();
        int group = groupOfMode(s.dsp[2]);
        for (int i = 0; i < 90; ++i) {
            int p = 11 + i;
            r[static_cast<size_t>(i)] =
                p <= 99 ? workingValue(sim, group, s.dsp[10], p) : s.dsp[static_cast<size_t>(p)];
        }
    };
    t["$$$DSP_T"] = [](SimController& sim, const Bytes&, Bytes& r, double now) {
        SimState& s = sim.state();
        // The DSP's own measurements (S-meter, test points, gain chain); the power bytes come from the
        // controller's meter, the same readings "$$$SWR_S" gives.
        const auto record = s.dspModel.record(now, s.mox, SimDspSettingsFrom(s.dsp), s.dspBaseline);
        std::copy(record.begin(), record.begin() + 24, r.begin());
        auto [fwd, ref] = meterPower(sim, now);
        putLe16(&r[24], static_cast<uint16_t>(std::lround(fwd)));
        putLe16(&r[26], static_cast<uint16_t>(std::lround(ref)));
        putLe16(&r[28], s.mox ? swrX100(fwd, ref) : 0);
    };
    t["$$$DSP_Q"] = [](SimController& sim, const Bytes& p, Bytes&, double) { setDspParam(sim, p[0], p[1]); };
    t["$$$DSP_B"] = [](SimController& sim, const Bytes& p, Bytes&, double) {
        if (p[0] < 11 || p[0] > 99 || p[1] < 1 || p[1] > 3)
            return;
        SimState& s = sim.state();
        int group = groupOfMode(p[2]);
        workingValue(sim, group, p[1], p[0]) =
            sim.eeprom("dspparams")[paramOffset(setBlock(group, p[1]), p[0])];
        if (p[1] == s.dsp[10] && group == groupOfMode(s.dsp[2])) {
            uint8_t v = storedValue(sim, group, p[1], p[0]);
            if (v != 255)
                s.dsp[p[0]] = v;
        }
    };
    t["$$$DSP_L"] = [](SimController& sim, const Bytes& p, Bytes&, double) {
        if (p[0] < 1 || p[0] > 3)
            return;
        sim.state().dsp[10] = p[0];
        loadColourSet(sim);
    };
    t["$$$DSP_W"] = [](SimController& sim, const Bytes&, Bytes&, double) {
        Bytes& img = sim.eeprom("dspparams");
        for (int group = 1; group <= 2; ++group)
            for (int colour = 1; colour <= 3; ++colour)
                for (int p = 10; p <= 99; ++p)
                    img[paramOffset(setBlock(group, colour), p)] = workingValue(sim, group, colour, p);
        sim.markEepromChanged();
    };
    t["$$$DSP_C"] = [](SimController& sim, const Bytes& p, Bytes& r, double) {
        sim.eeprom("dspcode") = p;
        sim.markEepromChanged();
        checksumReply(sim, r);
    };
    t["$$$DSP_P"] = [](SimController& sim, const Bytes& p, Bytes&, double) {
        if (p.size() != ParamImageSize)
            return;
        sim.eeprom("dspparams") = p;
        sim.markEepromChanged();
        sim.state().dspSets = p;
        loadColourSet(sim);
    };
    t["$$$DSP_S"] = [](SimController& sim, const Bytes&, Bytes& r, double) {
        const Bytes& img = sim.eeprom("dspparams");
        size_t off = 0;
        for (int group = 1; group <= 2; ++group)
            for (int colour = 1; colour <= 3; ++colour, off += 100) {
                std::fill_n(r.begin() + static_cast<long>(off), 10, '#');
                for (int p = 10; p <= 99; ++p)
                    r[off + static_cast<size_t>(p)] = img[paramOffset(setBlock(group, colour), p)];
            }
    };
    t["$$$DSP_V"] = [](SimController& sim, const Bytes& p, Bytes&, double) { copyIn(sim, "ad603", p); };
}

Table build() {
    Table t;
    addFirmware(t);
    addClock(t);
    addDds(t);
    addEememHandlers(t);
    addOffsets(t);
    addSwrMeter(t);
    addDsp(t);
    addDiagnostics(t);
    addDisplay(t);
    return t;
}

} // namespace

const std::map<std::string_view, SimController::Handler>& SimController::handlers() {
    static const std::map<std::string_view, Handler> table = build();
    return table;
}

} // namespace tarnix
