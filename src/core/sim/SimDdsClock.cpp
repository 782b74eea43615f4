// What the simulated firmware does with the DDS clock and the IF and CW offsets it is sent: it keeps
// them in the fields of its configuration and CW offset blocks, where "$$$CFG_S" and "$$$CFG_T" read
// them back and --sim-state keeps them across runs.
#include "sim/SimController.h"

#include <algorithm>

namespace tarnix {

namespace {

// The 4-byte value into the configuration block at offset (clock 0, LSB offset 4, USB offset 8).
void storeConfigField(SimController& sim, const Bytes& payload, size_t offset) {
    Bytes& cfg = sim.eeprom("config");
    std::copy_n(payload.begin(), std::min<size_t>(4, payload.size()),
                cfg.begin() + static_cast<long>(offset));
    sim.markEepromChanged();
}

} // namespace

void addOffsets(std::map<std::string_view, SimController::Handler>& t) {
    t["$$$CFG_D"] = [](SimController& sim, const Bytes& p, Bytes&, double) { storeConfigField(sim, p, 0); };
    t["$$$CFG_L"] = [](SimController& sim, const Bytes& p, Bytes&, double) { storeConfigField(sim, p, 4); };
    t["$$$CFG_U"] = [](SimController& sim, const Bytes& p, Bytes&, double) { storeConfigField(sim, p, 8); };
    // The CW offset block: the offset, then the enable byte.
    t["$$$CFG_C"] = [](SimController& sim, const Bytes& p, Bytes&, double) {
        Bytes& cw = sim.eeprom("cwoffset");
        std::copy_n(p.begin(), std::min(p.size(), cw.size()), cw.begin());
        sim.markEepromChanged();
    };
}

} // namespace tarnix
