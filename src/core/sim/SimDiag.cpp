// What the simulated firmware does for the diagnostics: the clock chip named by the hardware block,
// the processor's port registers, the two front-end DACs, the TFT flash checksum and the variable
// lists.
#include "base/ByteOrder.h"
#include "sim/SimController.h"

#include <algorithm>
#include <ctime>
#include <string>

namespace tarnix {

namespace {

using Table = std::map<std::string_view, SimController::Handler>;

// --- the clock chip -----------------------------------------------------------------------------

enum class Chip { None, Isl1220, Pcf8563, Ds3231 };

// The chip the hardware block names in the low four bits of byte 80.
Chip chipOf(SimController& sim) {
    switch (sim.eeprom("hardware")[80] & 0x0F) {
    case 1:
        return Chip::Isl1220;
    case 2:
        return Chip::Pcf8563;
    case 3:
        return Chip::Ds3231;
    default:
        return Chip::None;
    }
}

// How many output frequencies the chip offers (the index written selects one).
size_t foutChoices(Chip chip) {
    switch (chip) {
    case Chip::Isl1220:
        return 16;
    case Chip::Pcf8563:
        return 5;
    case Chip::Ds3231:
        return 4;
    default:
        return 0;
    }
}

// The chip runs on its battery: what survives a power-off is how far it is from the host's UTC clock,
// in seconds, kept in the "rtcclock" block. Live, it counts from clockEpoch at clockSetMs.
long long storedOffset(SimController& sim) {
    const Bytes& b = sim.eeprom("rtcclock");
    return static_cast<long long>(
        static_cast<int64_t>(le32(&b[0]) | static_cast<uint64_t>(le32(&b[4])) << 32));
}

void storeOffset(SimController& sim, long long offset) {
    Bytes& b = sim.eeprom("rtcclock");
    const auto v = static_cast<uint64_t>(offset);
    putLe32(&b[0], static_cast<uint32_t>(v));
    putLe32(&b[4], static_cast<uint32_t>(v >> 32));
    sim.markEepromChanged();
}

long long clockSeconds(SimController& sim, double nowMs) {
    SimState& s = sim.state();
    if (s.clockSetMs < 0) {
        s.clockEpoch = static_cast<long long>(std::time(nullptr)) + storedOffset(sim);
        s.clockSetMs = nowMs;
    }
    return s.clockEpoch + static_cast<long long>((nowMs - s.clockSetMs) / 1000);
}

int daysIn(int month, int year) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = year % 4 == 0; // 2000..2099
    return month == 2 && leap ? 29 : days[month - 1];
}

// Date and time are seconds, minutes, hours, day, month, year - 2000, weekday (binary, UTC).
void addClockChip(Table& t) {
    t["$$$RTC_S"] = [](SimController& sim, const Bytes& p, Bytes&, double now) {
        if (chipOf(sim) == Chip::None)
            return;
        if (p[0] > 59 || p[1] > 59 || p[2] > 23 || p[4] < 1 || p[4] > 12 || p[5] > 99 || p[3] < 1 ||
            p[3] > daysIn(p[4], 2000 + p[5]))
            return; // the clock chip refuses what it cannot hold
        std::tm tm{};
        tm.tm_sec = p[0];
        tm.tm_min = p[1];
        tm.tm_hour = p[2];
        tm.tm_mday = p[3];
        tm.tm_mon = p[4] - 1;
        tm.tm_year = p[5] + 100;
        SimState& s = sim.state();
        s.clockEpoch = static_cast<long long>(timegm(&tm));
        s.clockSetMs = now;
        storeOffset(sim, s.clockEpoch - static_cast<long long>(std::time(nullptr)));
    };
    t["$$$RTC_R"] = [](SimController& sim, const Bytes&, Bytes& r, double now) {
        if (chipOf(sim) == Chip::None)
            return; // nothing answers on the bus: the reply stays zero
        auto secs = static_cast<std::time_t>(clockSeconds(sim, now));
        std::tm tm{};
        gmtime_r(&secs, &tm);
        r[0] = static_cast<uint8_t>(tm.tm_sec);
        r[1] = static_cast<uint8_t>(tm.tm_min);
        r[2] = static_cast<uint8_t>(tm.tm_hour);
        r[3] = static_cast<uint8_t>(tm.tm_mday);
        r[4] = static_cast<uint8_t>(tm.tm_mon + 1);
        r[5] = static_cast<uint8_t>(tm.tm_year - 100);
        r[6] = static_cast<uint8_t>(tm.tm_wday);
    };
    // Output frequency: an index into the chip's own choices.
    t["$$$RTC_X"] = [](SimController& sim, const Bytes& p, Bytes&, double) {
        if (p[0] >= foutChoices(chipOf(sim)))
            return;
        sim.eeprom("rtc")[0] = p[0];
        sim.markEepromChanged();
    };
    t["$$$RTC_Y"] = [](SimController& sim, const Bytes&, Bytes& r, double) { r[0] = sim.eeprom("rtc")[0]; };
    // ISL1220 analogue trimming: six bits.
    t["$$$RTC_C"] = [](SimController& sim, const Bytes& p, Bytes&, double) {
        if (chipOf(sim) != Chip::Isl1220)
            return;
        sim.eeprom("rtc")[1] = p[0] & 0x3F;
        sim.markEepromChanged();
    };
    t["$$$RTC_D"] = [](SimController& sim, const Bytes&, Bytes& r, double) {
        r[0] = chipOf(sim) == Chip::Isl1220 ? sim.eeprom("rtc")[1] : 0;
    };
    // DS3231 aging register.
    t["$$$RTC_E"] = [](SimController& sim, const Bytes& p, Bytes&, double) {
        if (chipOf(sim) != Chip::Ds3231)
            return;
        sim.eeprom("rtc")[2] = p[0];
        sim.markEepromChanged();
    };
    t["$$$RTC_F"] = [](SimController& sim, const Bytes&, Bytes& r, double) {
        r[0] = chipOf(sim) == Chip::Ds3231 ? sim.eeprom("rtc")[2] : 0;
    };
    // The local time offset is the controller's own setting (byte 23 of the I2C device settings),
    // kept whether a chip is fitted or not.
    t["$$$RTC_A"] = [](SimController& sim, const Bytes& p, Bytes&, double) {
        sim.eeprom("i2coptions")[23] = p[0];
        sim.markEepromChanged();
    };
    t["$$$RTC_B"] = [](SimController& sim, const Bytes&, Bytes& r, double) {
        r[0] = sim.eeprom("i2coptions")[23];
    };
}

// --- ports and DACs --------------------------------------------------------------------------------

void addPortsAndDevices(Table& t) {
    // The output registers take the bytes; the input registers read the pins, which (with nothing
    // driving them from outside) follow the outputs.
    t["$$$DIA_W"] = [](SimController& sim, const Bytes& p, Bytes&, double) {
        std::copy_n(p.begin(), 11, sim.state().ports.begin());
    };
    t["$$$DIA_R"] = [](SimController& sim, const Bytes&, Bytes& r, double) {
        std::copy(sim.state().ports.begin(), sim.state().ports.end(), r.begin());
    };
    t["$$$L_I2C_M"] = [](SimController& sim, const Bytes& p, Bytes&, double) {
        sim.state().mixerDac = le16(p.data());
    };
    t["$$$L_I2C_S"] = [](SimController& sim, const Bytes& p, Bytes&, double) {
        sim.state().squarerDac = le16(p.data());
    };
    t["$$$S_I2C_C"] = [](SimController& sim, const Bytes&, Bytes& r, double) {
        putLe16(&r[0], sim.state().mixerDac);
        putLe16(&r[2], sim.state().squarerDac);
    };
}

} // namespace

void addClock(Table& t) {
    addClockChip(t);
}

void addDiagnostics(Table& t) {
    addPortsAndDevices(t);
}

} // namespace tarnix
