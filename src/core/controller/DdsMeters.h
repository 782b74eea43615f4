#pragma once
// The DDS window's meters as channels of a meter log: the S-meter in receive; forward and reflected
// power and the SWR while transmitting.
#include "base/MeterLog.h"
#include "controller/DdsStatus.h"

#include <vector>

namespace tarnix {

enum DdsMeterChannel { DdsMeterSmeter, DdsMeterForward, DdsMeterReflected, DdsMeterSwr, DdsMeterChannels };
enum DdsMeterBand { DdsBandDb, DdsBandPower, DdsBandSwr };

// An empty log with the DDS window's channels; the power band runs to the forward full scale (tenths of a
// watt).
MeterLog DdsMeterLog(const SwrFullScale& scale = DdsDefaultFullScale);
// One sample: the S-meter (dB above S0) while receiving; while transmitting the last SWR readings, when
// there are any (haveReadings).
std::vector<float> DdsMeterSample(const DdsStatus& s, const SwrReadings& r, bool haveReadings);

} // namespace tarnix
