#pragma once
// The columns of the calibration window's grid: the point's number, the ADC output, the power.
namespace tarnix {

enum CalColumn { CalColumnId = 0, CalColumnAdc = 1, CalColumnWatts = 2 };

} // namespace tarnix
