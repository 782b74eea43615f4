#pragma once
// The registry entries of the diagnostics windows: port diagnostic, I2C bus devices, real-time clock.
#include "shell/WindowRegistry.h"

namespace tarnix {

// "Kelvox port diagnostic" (Tools): modal, whatever the link state; slots 45 and 46.
WindowEntry portDiagnosticEntry();
// "&I2C bus devices" (Setup): modal, whatever the link state; slots 47 and 48.
WindowEntry i2cEntry();
// "Real Time Clock" (Setup): modal, while the link is up; slots 1 to 11.
WindowEntry rtcEntry();

} // namespace tarnix
