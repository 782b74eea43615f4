// What the simulated firmware does with the user configuration blocks of its internal EEPROM and
// with its hardware block: each save command answers with the block as stored, each load command
// stores the block it is sent, so a load followed by a save gives back every byte.
#include "sim/SimController.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

namespace tarnix {

namespace {

struct Block {
    std::string_view save, load;
    const char* name; // the EEPROM block it lives in
};

constexpr Block kBlocks[] = {
    {"$$$CFG_S", "$$$CFG_I", "config"},         {"$$$CFG_T", "$$$CFG_J", "cwoffset"},
    {"$$$S_STK_L", "$$$L_STK_L", "bandlast"},   {"$$$S_STK_S", "$$$L_STK_S", "bandssb"},
    {"$$$S_STK_C", "$$$L_STK_C", "bandcw"},     {"$$$S_STK_7", "$$$L_STK_7", "mem67"},
    {"$$$S_STK_8", "$$$L_STK_8", "mem68"},      {"$$$S_STK_9", "$$$L_STK_9", "mem69"},
    {"$$$S_STK_0", "$$$L_STK_0", "mem60"},      {"$$$S_STK_V", "$$$L_STK_V", "vfo"},
    {"$$$S_I2C_D", "$$$L_I2C_D", "i2ctasks"},   {"$$$S_I2C_L", "$$$L_I2C_L", "i2clabels"},
    {"$$$S_I2C_I", "$$$L_I2C_I", "i2coptions"}, {"$$$CFG_R", "$$$CFG_W", "hardware"},
};
constexpr size_t kBlockCount = std::size(kBlocks);

template <size_t I> void saveBlock(SimController& sim, const Bytes&, Bytes& reply, double) {
    const Bytes& b = sim.eeprom(kBlocks[I].name);
    std::copy_n(b.begin(), std::min(b.size(), reply.size()), reply.begin());
}

template <size_t I> void loadBlock(SimController& sim, const Bytes& payload, Bytes&, double) {
    Bytes& b = sim.eeprom(kBlocks[I].name);
    std::copy_n(payload.begin(), std::min(payload.size(), b.size()), b.begin());
    sim.markEepromChanged();
}

template <size_t... I>
void addAll(std::map<std::string_view, SimController::Handler>& t, std::index_sequence<I...>) {
    ((t[kBlocks[I].save] = &saveBlock<I>, t[kBlocks[I].load] = &loadBlock<I>), ...);
}

} // namespace

void addEememHandlers(std::map<std::string_view, SimController::Handler>& t) {
    addAll(t, std::make_index_sequence<kBlockCount>{});
}

} // namespace tarnix
