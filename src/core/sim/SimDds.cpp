// The simulated firmware's transceiver: the two VFOs with their band stacks, the front panel's button
// actions ("$$$DDS_B"), typed frequencies ("$$$DDS_F") and the status block ("$$$DDS_S"). The VFOs are
// kept in the power-on VFO memories of the EEPROM, so a controller comes back tuned where it was left.
#include "base/ByteOrder.h"
#include "sim/SimController.h"
#include "sim/SimFirmware.h"
#include "sim/SimTelemetry.h"

#include <algorithm>
#include <cstring>

namespace tarnix {

namespace {

using namespace simfw;

constexpr size_t SlotBytes = 8;

uint8_t* vfoSlot(SimState& s, int vfo) {
    return &s.dds[vfo ? SlotBytes : 0];
}

uint8_t& bandByte(SimState& s, int vfo) {
    return s.dds[vfo ? 23 : 22];
}

void setVfo(SimState& s, int vfo, int32_t hz) {
    putLe32(vfoSlot(s, vfo), static_cast<uint32_t>(hz));
    bandByte(s, vfo) = bandOf(hz);
}

// The sideband the front panel picks for a band it has not been on yet.
uint8_t usualMode(uint32_t hz) {
    return hz < 10000000 ? 0 : 1;
}

// One band step: the VFO leaves its slot on the band it was on and takes the slot it last had on the
// next band; on a band it has not been on since power-on, the EEPROM's band stack slot (when it lies
// on that band), else the band's centre. The ends of the table stop it.
void stepBand(SimController& sim, int vfo, bool up) {
    SimState& s = sim.state();
    const int from = std::min<int>(bandByte(s, vfo), 9);
    const int to = up ? std::min(from + 1, 9) : std::max(from - 1, 0);
    if (to == from)
        return;
    uint8_t* slot = vfoSlot(s, vfo);
    std::copy_n(slot, SlotBytes, s.ddsBandStack[static_cast<size_t>(from)].begin());
    const auto& kept = s.ddsBandStack[static_cast<size_t>(to)];
    const Bytes& stack = sim.eeprom("bandlast");
    const size_t at = SlotBytes * static_cast<size_t>(to);
    if (le32(kept.data()) != 0) {
        std::copy(kept.begin(), kept.end(), slot);
    } else if (stack.size() >= at + SlotBytes && bandOf(static_cast<int32_t>(le32(&stack[at]))) == to) {
        std::copy_n(stack.begin() + static_cast<long>(at), SlotBytes, slot);
    } else {
        putLe32(slot, BandCentreHz[to]);
        slot[4] = usualMode(BandCentreHz[to]);
    }
    bandByte(s, vfo) = static_cast<uint8_t>(to);
}

// Both VFOs into the power-on memories, when they changed.
void keepVfos(SimController& sim) {
    Bytes& mem = sim.eeprom("vfo");
    const SimState& s = sim.state();
    if (mem.size() < 2 * SlotBytes || std::equal(s.dds.begin(), s.dds.begin() + 2 * SlotBytes, mem.begin()))
        return;
    std::copy_n(s.dds.begin(), 2 * SlotBytes, mem.begin());
    sim.markEepromChanged();
}

void buttonAction(SimController& sim, const Bytes& p) {
    SimState& s = sim.state();
    std::copy_n(p.begin(), 3, s.button.begin());
    const int vfo = p[1] ? 1 : 0;
    uint8_t* slot = vfoSlot(s, vfo);
    switch (p[0]) {
    case 'F': // filter: wide <> narrow
        slot[5] = slot[5] ? 0 : 1;
        break;
    case 'I': // best IP3 <> best NF
        slot[6] = slot[6] == 1 ? 0 : 1;
        break;
    case 'P': // DSP colour set
        if (p[2] >= 1 && p[2] <= 3)
            slot[7] = p[2];
        break;
    case 'R':
        s.dds[19] ^= 1;
        break;
    case 'X':
        s.dds[20] ^= 1;
        break;
    case 'S':
        s.dds[21] ^= 1;
        break;
    case 'W': // A <> B
        std::swap_ranges(s.dds.begin(), s.dds.begin() + SlotBytes, s.dds.begin() + SlotBytes);
        std::swap(s.dds[22], s.dds[23]);
        break;
    case '>': // A > B
        std::copy_n(&s.dds[0], SlotBytes, &s.dds[SlotBytes]);
        s.dds[23] = s.dds[22];
        break;
    case '<': // B > A
        std::copy_n(&s.dds[SlotBytes], SlotBytes, &s.dds[0]);
        s.dds[22] = s.dds[23];
        break;
    case 'N':
        s.dds[26] ^= 1;
        break;
    case 'T':
        s.dds[25] ^= 1;
        break;
    case 'Q':
        stepBand(sim, vfo, p[2] != 0);
        break;
    case 'M':
        if (p[2] <= 3) {
            slot[4] = p[2];
            if (vfo == (s.dds[16] ? 1 : 0))
                s.dsp[2] = p[2];
        }
        break;
    case 'A':
    case 'B': {
        // The VFO selected; the DSP follows its mode.
        const int selected = p[0] == 'A' ? 0 : 1;
        s.dds[16] = static_cast<uint8_t>(selected);
        const uint8_t mode = vfoSlot(s, selected)[4];
        if (mode <= 3)
            s.dsp[2] = mode;
        break;
    }
    default:
        break;
    }
}

} // namespace

void addDds(std::map<std::string_view, SimController::Handler>& t) {
    t["$$$DDS_S"] = [](SimController& sim, const Bytes&, Bytes& r, double now) {
        SimState& s = sim.state();
        s.dds[17] = s.mox ? 1 : 0;
        // The S-meter shows the station the DSP hears (its reading in dB above S0); nothing while
        // transmitting.
        s.dds[24] = s.mox ? 0 : s.dspModel.record(now, false, SimDspSettingsFrom(s.dsp), s.dspBaseline)[19];
        std::copy(s.dds.begin(), s.dds.end(), r.begin());
    };
    t["$$$DDS_F"] = [](SimController& sim, const Bytes& p, Bytes&, double) {
        setVfo(sim.state(), p[4] ? 1 : 0, static_cast<int32_t>(le32(p.data())));
        keepVfos(sim);
    };
    t["$$$DDS_B"] = [](SimController& sim, const Bytes& p, Bytes&, double) {
        buttonAction(sim, p);
        keepVfos(sim);
    };
}

} // namespace tarnix
