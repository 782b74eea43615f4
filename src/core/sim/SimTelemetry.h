#pragma once
// What the simulated DSP measures: a telemetry record that moves plausibly over time, so that the
// meters of the DSP window are alive against the simulators. A station fades in and out over the noise
// floor and every 13 s comes in 40 dB stronger for two seconds; now and then a noise spike comes; in
// transmit the levels follow a voice, with forward and reflected power and the SWR. The same record feeds
// the controller's "$$$DSP_T" reply, its S-meter in the DDS status and the serial frames of the DSP on
// the pseudo-terminal.
//
// The receive chain answers to the DSP's parameters, as a model (not the DSP's own arithmetic): the AGC
// follows a stronger signal with the attack time, holds its gain for the hang time when the signal falls
// away and then recovers with the decay time; the S-meter and the AGC meter are read from the AGC, so
// they show its timing. RF gain shifts what reaches the AGC, the AGC threshold where it starts, audio
// gain the audio levels, NR strength the denoiser's output, S-meter offset and slope the reading.
// Each parameter acts relative to the value the DSP started with (its baseline): at the baseline the
// AGC attacks in 100 ms, holds 1 s and decays in 1 s; twice the attack value attacks in 200 ms, and so
// on.
#include <array>
#include <cstdint>

namespace tarnix {

// The parameters the model answers to, as stored values (the demo parameter file's green SSB values by
// default).
struct SimDspSettings {
    int agcDecay = 20;     // 14: the time constant of the recovery, in proportion
    int agcAttack = 4;     // 15: the time constant of the gain going down, in proportion
    int agcHang = 10;      // 16: how long the gain is held, in proportion
    int agcThreshold = 60; // 63 (SSB) or 64 (CW): each step moves the AGC's start by 1/4 dB
    int rfGain = 60;       // 67: each step 1/2 dB more or less at the AGC
    int afGain = 32;       // 11: each step 1/2 dB more or less at the audio test points
    int nrStrength = 6;    // 22: each step 0.3 dB less at the denoiser's output, and less noise there
    int smeterOffset = 30; // 68: each step 1 dB more on the reading
    int smeterSlope = 12;  // 69: the reading scaled in proportion

    bool operator==(const SimDspSettings&) const = default;
};

// The settings in the DSP's current values (bytes 1 to 100 of its status block, byte 2 the mode).
SimDspSettings SimDspSettingsFrom(const std::array<uint8_t, 113>& dsp);

// The receive chain's state over time. record() runs the AGC from its last call up to nowMs in 10 ms
// steps (a time before the last call is taken as it stands; a gap of more than 20 s starts it afresh).
class SimDspModel {
public:
    // s: the parameters now; baseline: the ones the DSP started with.
    std::array<uint8_t, 30> record(double nowMs, bool transmitting, const SimDspSettings& s = {},
                                   const SimDspSettings& baseline = {});
    double agcGainDb() const { return gain_; }
    bool hanging() const { return hanging_; }

private:
    struct Tuning;
    void advance(double nowMs, const Tuning& t);

    double lastMs_ = -1;
    double gain_ = 72;      // dB the AGC gives now
    double hangLeftMs_ = 0; // of the hold after the signal fell away
    bool hanging_ = false;
};

// The 30-byte record at time nowMs (bytes 0 and 1 are the serial sync bytes "~~") of a model that has
// run with the default settings up to then.
std::array<uint8_t, 30> SimTelemetryRecord(double nowMs, bool transmitting);
// Its bytes 2..23, as the DSP sends them after "~~" on the serial line.
std::array<uint8_t, 22> SimTelemetryBody(double nowMs, bool transmitting);

} // namespace tarnix
