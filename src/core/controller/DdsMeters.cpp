/*
 * Builds the meter log's layout and one sample per tick. A sample fills only the channels that
 * mean something in the current state and leaves the others NaN.
 */
#include "controller/DdsMeters.h"

#include <algorithm>
#include <cmath>

namespace tarnix {

MeterLog DdsMeterLog(const SwrFullScale& scale) {
    std::vector<MeterBand> bands = {
        {"dB", 0, 100, 2}, {"W", 0, std::max(1.0, scale.Fwd / 10.0), 1}, {"SWR", 1, 4, 1}};
    std::vector<MeterChannel> ch = {
        {"smeter_db", "S-meter (dB/S0)", DdsBandDb, 0x0000C0, true},
        {"forward_w", "Forward (W)", DdsBandPower, 0x00A000, true},
        {"reflected_w", "Reflected (W)", DdsBandPower, 0xC000C0, true},
        {"swr", "SWR", DdsBandSwr, 0xE00000, true},
    };
    return MeterLog(std::move(bands), std::move(ch));
}

std::vector<float> DdsMeterSample(const DdsStatus& s, const SwrReadings& r, bool haveReadings) {
    // Every channel starts as NaN, so a channel not filled below is a gap rather than a zero.
    std::vector<float> v(DdsMeterChannels, NAN);
    if (!s.Transmitting) {
        v[DdsMeterSmeter] = s.Smeter;
    } else if (haveReadings) {
        v[DdsMeterForward] = r.Fwd / 10.0f;
        v[DdsMeterReflected] = r.Ref / 10.0f;
        // The readings come in tenths of a watt and hundredths of SWR: Swr 150 is 1.5.
        v[DdsMeterSwr] = r.Swr / 100.0f;
    }
    return v;
}

} // namespace tarnix
