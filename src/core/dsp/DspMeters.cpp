/*
 * Builds the DSP window's meter log and turns each telemetry record into one row of values for it.
 * DspMeterLog adds its channels in exactly the order of DspMeterChannel, and DspMeterSample fills
 * a vector indexed by those same enum values, so the two orders must change together. Band indices
 * follow DspMeterBand: dB, then watts, then SWR.
 */
#include "dsp/DspMeters.h"

#include <algorithm>
#include <cmath>

namespace tarnix {

MeterLog DspMeterLog(const PowerScale& scale, long long keepMs) {
    // The watt band's top is the forward full scale in tenths of a watt, so 140 gives 14 W.
    // std::max keeps the top at 1 W or more, for example for a full scale below 10 or of 0.
    std::vector<MeterBand> bands = {
        {"dB", 0, 125, 3}, {"W", 0, std::max(1.0, scale.FwdFullScale / 10.0), 1}, {"SWR", 1, 4, 1}};
    // The last field is true for the channels the header lists as shown at first: the S-meter, the
    // AGC gain, test point row 4 and the three transmit meters.
    std::vector<MeterChannel> ch = {
        {"smeter_db", "S-meter (dB/S0)", DspBandDb, 0x0000C0, true},
        {"agc_db", "AGC gain", DspBandDb, 0xC00000, true},
        {"ad603_db", "AD603 gain", DspBandDb, 0x0080C0, false},
        {"adc_db", "ADC gain", DspBandDb, 0xC06000, false},
        {"total_gain_db", "Total gain", DspBandDb, 0x606060, false},
    };
    static const uint32_t colours[TelemetryTestPoints] = {0x008000, 0x808000, 0x008080, 0x800080,
                                                          0x000080, 0x804000, 0x408040, 0xC00080};
    // The same channel carries a test point in both modes, so its caption joins the receive name
    // and the transmit name. Row 1 takes colours[0].
    for (int row = 1; row <= TelemetryTestPoints; ++row)
        ch.push_back(
            {"tp" + std::to_string(row) + "_db",
             "TP" + std::to_string(row) + " " + TestPointName(row, false) + " / " + TestPointName(row, true),
             DspBandDb, colours[row - 1], row == 4});
    ch.push_back({"forward_w", "Forward (W)", DspBandPower, 0x00A000, true});
    ch.push_back({"reflected_w", "Reflected (W)", DspBandPower, 0xC000C0, true});
    ch.push_back({"swr", "SWR", DspBandSwr, 0xE00000, true});
    return MeterLog(std::move(bands), std::move(ch), keepMs);
}

std::vector<float> DspMeterSample(const DspTelemetry& t, const Ad603Table& table) {
    // Channels that a mode does not fill stay NaN rather than 0. In receive that is forward,
    // reflected and SWR; in transmit it is the four gains and the S-meter.
    std::vector<float> v(DspMeterChannels, NAN);
    const bool tx = t.transmitting();
    if (!tx) {
        const GainChain g = ComputeGainChain(t, table);
        v[DspMeterSmeter] = t.smeterDb();
        v[DspMeterAgc] = static_cast<float>(g.agc);
        v[DspMeterAd603] = static_cast<float>(g.g);
        v[DspMeterAdc] = static_cast<float>(g.adc);
        v[DspMeterTotalGain] = static_cast<float>(g.total);
    } else {
        // Power arrives in tenths of a watt and SWR times 100. For example, forward 1234 becomes
        // 123.4 W and swr100 250 becomes 2.50.
        v[DspMeterForward] = t.forward() / 10.0f;
        v[DspMeterReflected] = t.reflected() / 10.0f;
        v[DspMeterSwr] = t.swr100() / 100.0f;
    }
    // Test points are filled in both modes. A level of 0 gives 0 dB through LevelDb.
    for (int row = 1; row <= TelemetryTestPoints; ++row)
        v[static_cast<size_t>(DspMeterTestPoint1 + row - 1)] = static_cast<float>(LevelDb(t.level(row)));
    return v;
}

} // namespace tarnix
