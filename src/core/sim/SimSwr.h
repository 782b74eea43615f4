#pragma once
// The simulated controller's SWR/power meter: the transmitter's power as its meter reports it and
// the raw ADC readings of its two directional-coupler detectors.
#include <cstddef>
#include <cstdint>
#include <utility>

namespace tarnix {

class SimController;

namespace simfw {

// Where a calibration keeps its full scale: the payload's whole watts (bytes 64 and 65).
constexpr size_t SwrCalFullScaleOffset = 64;
// A channel's ('F' or 'R') full scale as "$$$SWR_F" answers it: in tenths of a watt, the unit of the
// meters' scale labels, from the whole watts of the last calibration sent (140.0 W and 20.0 W before
// any), at most 65535.
uint16_t fullScaleTenths(SimController& sim, char channel);
// Forward and reflected power while transmitting, in the units of the full-scale values ("$$$SWR_F");
// both 0 while receiving.
std::pair<double, double> meterPower(SimController& sim, double nowMs);
// SWR x 100 of a forward and reflected power (100 for no forward power), at most 999.
uint16_t swrX100(double fwd, double ref);

// The detectors: a diode detector's ADC reading grows with the square root of the power, reaching
// 1023 at DetectorFullWatts.
constexpr double ForwardDetectorFullWatts = 200.0;
constexpr double ReflectedDetectorFullWatts = 50.0;
uint16_t detectorAdc(double watts, double fullWatts);
// The transmitter's output in watts while transmitting (forward, reflected); both 0 while receiving.
std::pair<double, double> transmitterWatts(SimController& sim, double nowMs);

} // namespace simfw

} // namespace tarnix
