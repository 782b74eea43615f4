#include "sim/SimTelemetry.h"

#include "base/ByteOrder.h"

#include <algorithm>
#include <cmath>

namespace tarnix {

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr double StepMs = 10;
constexpr double RestartGapMs = 20000;

// A little deterministic jitter, changing every 60 ms: -1..1.
double jitter(double nowMs, unsigned salt) {
    uint32_t x = static_cast<uint32_t>(nowMs / 60.0) * 2654435761u + salt * 40503u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return (x % 2001u) / 1000.0 - 1.0;
}

// The received station in dB above S0: a slow fade, a faster flutter, and every 13 s a strong burst.
double stationDb(double tS) {
    double db = 32 + 22 * std::sin(twoPi * tS / 7.0) + 6 * std::sin(twoPi * tS / 1.3);
    const double burst = std::fmod(tS, 13.0);
    if (burst > 9.5 && burst < 11.5)
        db += 40;
    return std::clamp(db, 0.0, 90.0);
}

// A voice: syllables three times a second, phrases every few seconds, short pauses between words.
double voiceEnvelope(double tS) {
    const double syllable = std::max(0.0, std::sin(twoPi * tS * 3.1));
    const double phrase = 0.6 + 0.4 * std::sin(twoPi * tS * 0.37);
    return std::fmod(tS, 4.0) > 3.4 ? 0.0 : syllable * phrase;
}

// The level word of a test point at d dB (90 dB is full scale 32768).
uint16_t levelAt(double d) {
    if (d <= 0)
        return 0;
    const double w = 32768.0 * std::pow(10.0, (std::min(d, 90.0) - 90.0) / 20.0);
    return static_cast<uint16_t>(std::clamp(std::lround(w), 1L, 65535L));
}

void putLevel(std::array<uint8_t, 30>& r, size_t offset, double d) {
    putBe16(&r[offset], levelAt(d));
}

uint8_t toByte(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// now against baseline as a factor, within reason.
double ratio(int now, int baseline) {
    return std::clamp(std::max(now, 1) / static_cast<double>(std::max(baseline, 1)), 0.05, 20.0);
}

std::array<uint8_t, 30> transmitRecord(double nowMs) {
    std::array<uint8_t, 30> r{};
    r[0] = r[1] = '~';
    const double tS = nowMs / 1000.0;
    const double env = voiceEnvelope(tS);
    const double mic = env > 0 ? 45 + 35 * env + jitter(nowMs, 8) : 12 + 2 * jitter(nowMs, 9);
    const double vogadDb = 10 - 8 * env;
    putLevel(r, 2, mic);                            // Mic input
    putLevel(r, 17, mic - 1);                       // After decimation
    putLevel(r, 7, env > 0.05 ? mic : 0);           // After noise gate
    putLevel(r, 9, env > 0.05 ? mic - 3 : 0);       // After filter
    putLevel(r, 13, env > 0.05 ? 80 + 3 * env : 0); // After VOGAD
    putLevel(r, 15, env > 0.05 ? 84 + 2 * env : 0); // After compression
    putLevel(r, 11, env > 0.05 ? 70 + 8 * env : 0); // Tx monitor out
    putLevel(r, 5, env > 0.05 ? 82 + 4 * env : 0);  // Tx IF out
    r[4] = 0x80 | 40;
    r[19] = 0;
    r[20] = 0;
    const unsigned bar = static_cast<unsigned>(std::min(4095.0, std::pow(2.0, 12 * env)));
    r[21] = static_cast<uint8_t>((6 << 4) | ((bar >> 8) & 0x0F));
    r[22] = lowByte(bar);
    r[23] = toByte(64 + vogadDb);
    // Power follows the voice; a slightly mismatched antenna reflects a twenty-fifth of it.
    const double fwd = 8 + 125 * env;
    const double ref = fwd / 25.0;
    const double rho = std::sqrt(ref / fwd);
    putLe16(&r[24], static_cast<uint16_t>(std::lround(fwd)));
    putLe16(&r[26], static_cast<uint16_t>(std::lround(ref)));
    putLe16(&r[28], static_cast<uint16_t>(std::lround(100 * (1 + rho) / (1 - rho))));
    return r;
}

} // namespace

// The parameters turned into times and levels.
struct SimDspModel::Tuning {
    double attackMs, decayMs, hangMs;
    double thresholdDb, rfDb, afDb, nrDb, offsetDb, slope;
    int nrStrength;

    Tuning(const SimDspSettings& s, const SimDspSettings& b)
        : attackMs(100 * ratio(s.agcAttack, b.agcAttack)), decayMs(1000 * ratio(s.agcDecay, b.agcDecay)),
          hangMs(b.agcHang > 0 ? 1000.0 * s.agcHang / b.agcHang : 100.0 * s.agcHang),
          thresholdDb((s.agcThreshold - b.agcThreshold) / 4.0), rfDb((s.rfGain - b.rfGain) / 2.0),
          afDb((s.afGain - b.afGain) / 2.0), nrDb((s.nrStrength - b.nrStrength) * 0.3),
          offsetDb(s.smeterOffset - b.smeterOffset), slope(ratio(s.smeterSlope, b.smeterSlope)),
          nrStrength(s.nrStrength) {}

    // What reaches the AGC, and the gain it settles at for it.
    double input(double tS) const { return stationDb(tS) + rfDb; }
    double wanted(double in) const {
        return std::clamp(72.0 - 0.85 * std::max(0.0, in - thresholdDb), 0.0, 72.0);
    }
};

SimDspSettings SimDspSettingsFrom(const std::array<uint8_t, 113>& dsp) {
    SimDspSettings s;
    s.agcDecay = dsp[14];
    s.agcAttack = dsp[15];
    s.agcHang = dsp[16];
    s.agcThreshold = dsp[2] >= 2 ? dsp[64] : dsp[63];
    s.rfGain = dsp[67];
    s.afGain = dsp[11];
    s.nrStrength = dsp[22];
    s.smeterOffset = dsp[68];
    s.smeterSlope = dsp[69];
    return s;
}

void SimDspModel::advance(double nowMs, const Tuning& t) {
    if (lastMs_ < 0 || nowMs - lastMs_ > RestartGapMs || nowMs < lastMs_ - RestartGapMs) {
        // Start settled, a while before now.
        lastMs_ = std::max(0.0, nowMs - RestartGapMs);
        gain_ = t.wanted(t.input(lastMs_ / 1000.0));
        hangLeftMs_ = 0;
        hanging_ = false;
    }
    while (lastMs_ + StepMs <= nowMs) {
        lastMs_ += StepMs;
        const double want = t.wanted(t.input(lastMs_ / 1000.0));
        auto follow = [&](double tau) {
            gain_ += (want - gain_) * (1 - std::exp(-StepMs / std::max(tau, 1.0)));
        };
        if (want < gain_) {
            // Stronger: the gain comes down with the attack time; the hold starts afresh.
            follow(t.attackMs);
            hangLeftMs_ = t.hangMs;
            hanging_ = false;
        } else if (want > gain_ + 1 && hangLeftMs_ > 0) {
            // Weaker: the gain is held for the hang time...
            hangLeftMs_ -= StepMs;
            hanging_ = true;
        } else {
            // ... then recovers with the decay time.
            follow(t.decayMs);
            hanging_ = false;
            if (want <= gain_ + 1)
                hangLeftMs_ = t.hangMs;
        }
    }
}

std::array<uint8_t, 30> SimDspModel::record(double nowMs, bool transmitting, const SimDspSettings& s,
                                            const SimDspSettings& baseline) {
    const Tuning t(s, baseline);
    advance(nowMs, t);
    if (transmitting)
        return transmitRecord(nowMs);

    std::array<uint8_t, 30> r{};
    r[0] = r[1] = '~';
    const double tS = nowMs / 1000.0;
    const double in = std::clamp(t.input(tS), 0.0, 90.0);
    // The S-meter reads the AGC: what the gain says the signal is, and below the AGC's start the signal.
    const double estimate =
        gain_ >= 72.0 - 1e-6 ? std::min(in, t.thresholdDb) : t.thresholdDb + (72.0 - gain_) / 0.85;
    const double smeter = std::clamp(estimate * t.slope + t.offsetDb + 2 * jitter(nowMs, 1), 0.0, 90.0);
    // What the AGC passes on: steady for a settled gain, too loud while it attacks, too soft while it
    // holds and recovers.
    const double afterAgc = std::clamp(78 + 0.15 * (in - 32) + (gain_ - t.wanted(in)), 0.0, 90.0);
    const int adcSteps = std::clamp(9 - static_cast<int>(in / 12), 0, 15);
    // The AD603 gives less gain to a strong station: a lower DAC code.
    const int dac = std::clamp(62 - static_cast<int>(in * 0.35), 0, 63);
    const bool spike = std::fmod(tS, 4.7) < 0.2;
    const double nrNoise = std::clamp((15 - t.nrStrength) / 9.0, 0.2, 2.0);

    putLevel(r, 2, 38 + 0.45 * in + jitter(nowMs, 2));                       // Rx input
    putLevel(r, 17, (spike ? 36 : 37) + 0.45 * in);                          // Noise blank
    putLevel(r, 7, 52 + 0.3 * in + jitter(nowMs, 3));                        // After filter
    putLevel(r, 9, afterAgc + jitter(nowMs, 4));                             // After AGC
    putLevel(r, 13, afterAgc - 2 + 2 * jitter(nowMs, 5));                    // Auto notch output
    putLevel(r, 15, afterAgc - 5 - t.nrDb + 2 * nrNoise * jitter(nowMs, 6)); // Denoiser output
    putLevel(r, 11, afterAgc - 7 + t.afDb + jitter(nowMs, 7));               // Before AF gain
    putLevel(r, 5, afterAgc - 12 + t.afDb + 3 * std::sin(twoPi * tS * 0.9)); // Rx AF out
    r[4] = static_cast<uint8_t>((hanging_ ? 0x40 : 0) | dac);
    r[19] = toByte(smeter);
    r[20] = spike ? 1 : 0;
    const unsigned bar = static_cast<unsigned>(std::min(4095.0, std::pow(2.0, smeter / 7.5)));
    r[21] = static_cast<uint8_t>((adcSteps << 4) | ((bar >> 8) & 0x0F));
    r[22] = lowByte(bar);
    r[23] = toByte(gain_ + 28);
    // Receive: no power; the SWR word keeps its last reading of 1.0.
    putLe16(&r[28], 100);
    return r;
}

std::array<uint8_t, 30> SimTelemetryRecord(double nowMs, bool transmitting) {
    SimDspModel model;
    return model.record(nowMs, transmitting);
}

std::array<uint8_t, 22> SimTelemetryBody(double nowMs, bool transmitting) {
    const auto r = SimTelemetryRecord(nowMs, transmitting);
    std::array<uint8_t, 22> body{};
    std::copy(r.begin() + 2, r.begin() + 24, body.begin());
    return body;
}

} // namespace tarnix
