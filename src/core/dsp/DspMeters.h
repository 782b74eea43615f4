#pragma once
// The DSP window's meters as channels of a meter log: the S-meter, the receive gain chain, the eight
// test points and, while transmitting, forward and reflected power and the SWR.
#include "base/MeterLog.h"
#include "dsp/DspTelemetry.h"

#include <vector>

namespace tarnix {

enum DspMeterChannel {
    DspMeterSmeter,
    DspMeterAgc,
    DspMeterAd603,
    DspMeterAdc,
    DspMeterTotalGain,
    DspMeterTestPoint1, // .. 8, in the rows of the test-point table
    DspMeterForward = DspMeterTestPoint1 + TelemetryTestPoints,
    DspMeterReflected,
    DspMeterSwr,
    DspMeterChannels
};
// The bands of the chart: levels and gains in dB, power in W, SWR.
enum DspMeterBand { DspBandDb, DspBandPower, DspBandSwr };

// An empty log with the DSP's channels (the S-meter, AGC gain, "After AGC" and the transmit meters shown
// at first). The power band runs to the forward full scale (tenths of a watt).
MeterLog DspMeterLog(const PowerScale& scale = DefaultPowerScale, long long keepMs = MeterLogKeepMs);
// The channels' values of one record: gains only in receive, power and SWR only in transmit (NaN else).
std::vector<float> DspMeterSample(const DspTelemetry& t, const Ad603Table& table);

} // namespace tarnix
