#pragma once
// The controller transactions of the DSP control window: the status block, the stored parameter set
// of the shown group, and the four orders its menus and switches send.
#include "link/CommandCatalogue.h"

#include <array>
#include <cstdint>

namespace tarnix {

class TUsb;

constexpr int DspStatusSize = command("$$$DSP_A").replyBytes;    // 113
constexpr int DspStoredSetSize = command("$$$DSP_G").replyBytes; // 90: parameters 11..100

using DspStatusRecord = std::array<uint8_t, DspStatusSize>;
using DspStoredSet = std::array<uint8_t, DspStoredSetSize>;

// The reads let pending messages run between the pause and the read; they fill dest only when the
// whole block arrived.
bool DspReadStatus(TUsb& usb, DspStatusRecord& dest);
bool DspReadStoredSet(TUsb& usb, DspStoredSet& dest);
bool DspRestoreParam(TUsb& usb, uint8_t param, uint8_t colour, uint8_t mode);
bool DspCopyToBackup(TUsb& usb);
bool DspSelectColourSet(TUsb& usb, uint8_t colour);
bool DspSendParamValue(TUsb& usb, uint8_t param, uint8_t value);

} // namespace tarnix
