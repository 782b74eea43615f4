// What the simulated firmware does for the colour display: it keeps the display board's I2C address
// (its own copy in EEPROM, handed on to the board's signature row byte 0) and the row's bytes 1 to 15,
// takes a display flash image and answers with its checksum, and reports its internal variables and
// its I/O ports as text lists whose values move as the radio runs.
#include "base/ByteOrder.h"
#include "sim/SimController.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tarnix {

namespace {

std::string line(const std::string& name, const std::string& value, const char* type, const char* show) {
    return name + "," + value + "," + type + "," + show + "\r\n";
}

void textReply(Bytes& reply, const std::string& text) {
    reply.assign(text.begin(), text.end());
}

std::string variables(SimController& sim, double nowMs) {
    SimState& s = sim.state();
    const long long seconds = static_cast<long long>(nowMs / 1000);
    // A main loop that runs about 12 000 times a second, give or take.
    const long long loops = static_cast<long long>(nowMs * 12.0) + sim.noise() % 97;
    const int smeter =
        static_cast<int>(40 + 30 * std::sin(nowMs / 1700.0)) + static_cast<int>(sim.noise() % 5);
    const uint16_t flags = static_cast<uint16_t>((s.mox ? 0x0001 : 0) | (s.dds[20] ? 0x0010 : 0) | 0x8000);
    std::string t;
    t += line("Firmware", "v" + sim.version(), "S", "S");
    t += line("Uptime_s", std::to_string(seconds), "L", "D");
    t += line("MainLoops", std::to_string(loops), "L", "H");
    t += line("VfoA_Hz", std::to_string(le32(&s.dds[0])), "L", "D");
    t += line("VfoB_Hz", std::to_string(le32(&s.dds[8])), "L", "D");
    t += line("Mode", std::to_string(s.dds[4]), "B", "D");
    t += line("Mox", std::to_string(s.mox ? 1 : 0), "B", "D");
    t += line("SMeter", std::to_string(smeter), "B", "D");
    t += line("DspColour", std::to_string(s.dsp[10]), "B", "H");
    t += line("StatusFlags", std::to_string(flags), "W", "B");
    t += line("MixerDAC", std::to_string(s.mixerDac), "W", "H");
    t += line("SquarerDAC", std::to_string(s.squarerDac), "W", "B");
    t += line("LumoAddress", std::to_string(sim.eeprom("lumoaddress")[0]), "B", "B");
    t += line("FlashBytes", std::to_string(s.flashSize), "L", "D");
    t += line("FlashSum", std::to_string(s.flashChecksum), "W", "H");
    t += "END,15\r\n";
    return t;
}

std::string ports(SimController& sim, double nowMs) {
    static const char* const names[11] = {"A", "B", "C", "D", "E", "F", "G", "H", "J", "K", "L"};
    SimState& s = sim.state();
    std::string t;
    for (size_t i = 0; i < 11; ++i) {
        uint8_t v = s.ports[i];
        // PINF carries the meter inputs and the key line: its low bits move.
        if (i == 5)
            v = static_cast<uint8_t>((v & 0xF0) |
                                     ((static_cast<long long>(nowMs / 250) + sim.noise()) & 0x0F));
        t += line(std::string("PORT") + names[i], std::to_string(v), "B", "B");
    }
    t += "END,11\r\n";
    return t;
}

} // namespace

void addDisplay(std::map<std::string_view, SimController::Handler>& t) {
    t["$$$CFG_P"] = [](SimController& sim, const Bytes&, Bytes& r, double) {
        r[0] = sim.eeprom("lumoaddress")[0];
    };
    t["$$$CFG_Q"] = [](SimController& sim, const Bytes& p, Bytes&, double) {
        sim.eeprom("lumoaddress")[0] = p[0];
        sim.eeprom("sigrow")[0] = p[0];
        sim.markEepromChanged();
    };
    t["$$$CFG_M"] = [](SimController& sim, const Bytes&, Bytes& r, double) {
        const Bytes& row = sim.eeprom("sigrow");
        std::copy_n(row.begin(), std::min(row.size(), r.size()), r.begin());
    };
    t["$$$CFG_N"] = [](SimController& sim, const Bytes& p, Bytes&, double) {
        const uint16_t n = le16(p.data());
        if (n >= 1 && n <= 15) { // byte 0 is the address, set through "$$$CFG_Q" only
            sim.eeprom("sigrow")[n] = p[2];
            sim.markEepromChanged();
        }
    };
    // The image goes on to the display; the firmware sums it as it passes: the bytes plus the count.
    t["$$$CFG_F"] = [](SimController& sim, const Bytes&, Bytes& r, double) {
        const uint16_t sum =
            static_cast<uint16_t>(sim.payloadSum() + static_cast<uint32_t>(sim.payloadCount()));
        putBe16(r.data(), sum);
        sim.state().flashSize = static_cast<uint32_t>(sim.payloadCount());
        sim.state().flashChecksum = sum;
    };
    t["$$$DBG_V"] = [](SimController& sim, const Bytes&, Bytes& r, double now) {
        textReply(r, variables(sim, now));
    };
    t["$$$DBG_P"] = [](SimController& sim, const Bytes&, Bytes& r, double now) {
        textReply(r, ports(sim, now));
    };
}

} // namespace tarnix
