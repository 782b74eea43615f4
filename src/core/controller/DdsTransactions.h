#pragma once
// The controller transactions of the DDS window: the status poll, a VFO frequency, a button action,
// the SWR meters' full scales and readings, and the MOX orders.
#include "controller/DdsStatus.h"
#include "shell/Transmitter.h"

#include <array>
#include <cstdint>

namespace tarnix {

class TUsb;

// purge; "$$$DDS_S"; 50 ms; let messages run; read 28 bytes. dest changes only when all arrived.
bool DdsReadStatus(TUsb& usb, DdsStatusBlock& dest);
// "$$$DDS_F" with the frequency (signed 32-bit, low byte first) and the VFO byte. A frequency below
// DdsLowestHz is refused (false, nothing sent): no part of the program tunes below 0 Hz, and the
// controller would take the bytes as a frequency above 4 GHz.
bool DdsSendFrequency(TUsb& usb, int32_t hz, uint8_t vfo);
// The 5-byte payload of "$$$DDS_F".
std::array<uint8_t, 5> DdsFrequencyPayload(int32_t hz, uint8_t vfo);
// Let messages run; "$$$DDS_B" with the three bytes; 50 ms after them. True when all was written.
bool DdsSendButton(TUsb& usb, const std::array<uint8_t, 3>& bytes);
// "$$$SWR_F": forward and reflected full scale. DdsDefaultFullScale (and *ok false) when it fails.
SwrFullScale DdsReadSwrScale(TUsb& usb, bool* ok = nullptr);
// Let messages run; "$$$SWR_S": forward, reflected and SWR. dest changes only when all arrived.
bool DdsReadSwrMeter(TUsb& usb, SwrReadings& dest);
// "$$$CTL_T" (to transmit) or "$$$CTL_R" (back to receive), through the transmitter's owner.
bool DdsSendMox(TUsb& usb, bool transmit, TxSource who = TxSource::Cli);

} // namespace tarnix
