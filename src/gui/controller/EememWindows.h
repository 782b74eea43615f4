#pragma once
// The registry entries of the controller-memory windows: "Load/Save &EEMEM" (TfrmEEMEM) and
// "&Hardware config" (TfrmHardware), both in the Setup menu and enabled while the link is up.
#include "shell/WindowRegistry.h"

namespace tarnix {

WindowEntry eememEntry();
WindowEntry hardwareEntry();

} // namespace tarnix
