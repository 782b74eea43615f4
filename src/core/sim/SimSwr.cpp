// What the simulated firmware does with the SWR/power meter's commands.
#include "sim/SimSwr.h"

#include "base/ByteOrder.h"
#include "sim/SimController.h"

#include <algorithm>
#include <cmath>

namespace tarnix {

namespace simfw {

namespace {

// A value that swings slowly between lo and hi with the given period, plus a little noise.
double swing(SimController& sim, double nowMs, double lo, double hi, double periodMs) {
    double phase = std::sin(nowMs * 2 * M_PI / periodMs) * 0.5 + 0.5;
    double jitter = (static_cast<double>(sim.noise() % 1000) / 1000.0 - 0.5) * 0.04 * (hi - lo);
    return std::clamp(lo + phase * (hi - lo) + jitter, lo, hi);
}

} // namespace

uint16_t fullScaleTenths(SimController& sim, char channel) {
    const Bytes& cal = sim.eeprom(channel == 'F' ? "swrF" : "swrR");
    const uint32_t watts = le16(&cal[SwrCalFullScaleOffset]);
    if (watts == 0) // never calibrated
        return channel == 'F' ? 1400 : 200;
    return static_cast<uint16_t>(std::min<uint32_t>(watts * 10, 0xFFFF));
}

std::pair<double, double> meterPower(SimController& sim, double nowMs) {
    if (!sim.state().mox)
        return {0, 0};
    const double fs = fullScaleTenths(sim, 'F');
    double fwd = swing(sim, nowMs, 0.55 * fs, 0.75 * fs, 3000);
    double ref = fwd * swing(sim, nowMs, 0.01, 0.04, 7000);
    return {fwd, ref};
}

uint16_t swrX100(double fwd, double ref) {
    if (fwd <= 0)
        return 100;
    double g = std::sqrt(ref / fwd);
    return static_cast<uint16_t>(std::lround(std::min((1 + g) / (1 - g), 9.99) * 100));
}

uint16_t detectorAdc(double watts, double fullWatts) {
    if (watts <= 0)
        return 0;
    return static_cast<uint16_t>(std::min(1023L, std::lround(1023.0 * std::sqrt(watts / fullWatts))));
}

std::pair<double, double> transmitterWatts(SimController& sim, double nowMs) {
    if (!sim.state().mox)
        return {0, 0};
    // A 100 W transmitter into a slightly mismatched antenna, moving with the same periods as the meter.
    double fwd = swing(sim, nowMs, 60, 90, 3000);
    double ref = fwd * swing(sim, nowMs, 0.01, 0.04, 7000);
    return {fwd, ref};
}

} // namespace simfw

using namespace simfw;

// SWR / power meter.
void addSwrMeter(std::map<std::string_view, SimController::Handler>& t) {
    // Raw detector readings: the transmitter's power through the detectors' curves, or the few counts
    // of noise a receiving station's detectors show.
    t["$$$SWR_A"] = [](SimController& sim, const Bytes&, Bytes& r, double now) {
        uint16_t fwdAdc = static_cast<uint16_t>(sim.noise() % 3),
                 refAdc = static_cast<uint16_t>(sim.noise() % 2);
        if (sim.state().mox) {
            auto [fwd, ref] = transmitterWatts(sim, now);
            fwdAdc = detectorAdc(fwd, ForwardDetectorFullWatts);
            refAdc = detectorAdc(ref, ReflectedDetectorFullWatts);
        }
        putLe16(&r[0], fwdAdc);
        putLe16(&r[2], refAdc);
    };
    // The calibration is kept by its channel letter; the reply is the byte sum of everything after
    // the command, the count bytes included.
    t["$$$SWR_C"] = [](SimController& sim, const Bytes& p, Bytes& r, double) {
        if (p.size() == 72 && (p[70] == 'F' || p[70] == 'R')) {
            Bytes& block = sim.eeprom(p[70] == 'F' ? "swrF" : "swrR");
            std::copy_n(p.begin(), std::min(p.size(), block.size()), block.begin());
            sim.markEepromChanged();
        }
        const auto count = static_cast<uint32_t>(sim.payloadCount());
        putBe16(r.data(), static_cast<uint16_t>(sim.payloadSum() + highByte(count) + lowByte(count)));
    };
    t["$$$SWR_F"] = [](SimController& sim, const Bytes&, Bytes& r, double) {
        putLe16(&r[0], fullScaleTenths(sim, 'F'));
        putLe16(&r[2], fullScaleTenths(sim, 'R'));
    };
    t["$$$SWR_S"] = [](SimController& sim, const Bytes&, Bytes& r, double now) {
        auto [fwd, ref] = meterPower(sim, now);
        putLe16(&r[0], static_cast<uint16_t>(std::lround(fwd)));
        putLe16(&r[2], static_cast<uint16_t>(std::lround(ref)));
        putLe16(&r[4], sim.state().mox ? swrX100(fwd, ref) : 0);
    };
}

} // namespace tarnix
