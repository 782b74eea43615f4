#pragma once
// The SWR meter's two controller transactions: the live ADC readings ("$$$SWR_A", slot 27) and the
// calibration payload ("$$$SWR_C", slot 38), and the default calibration files of a new program folder.
#include "calibration/SwrCal.h"

#include <cstdint>
#include <string>

namespace tarnix {

class TUsb;

// What the poller holds: both channels' records and their latest readings.
struct SwrPollerState {
    SwrCalRecord ForwardRecord;
    SwrCalRecord ReflectedRecord;
    uint16_t ForwardAdc = 0;
    uint16_t ReflectedAdc = 0;
    float ForwardWatts = 0;
    float ReflectedWatts = 0;
    bool NoReadingYet = true; // until the first poll has completed, whatever its outcome
};

// Slot 27: reads both ADC values and converts them through the records' normalised tables. A failed
// read gives zero watts and keeps the ADC values. Lets pending messages run before the read. True when
// the reading arrived.
bool PollSwrAdc(TUsb& usb, SwrPollerState& s);

struct SwrSendResult {
    bool headerSent = false; // the command and the count went out
    uint16_t pcChecksum = 0;
    uint16_t kelvoxChecksum = 0; // 0 when the controller's reply did not come
};

// Slot 38's exchange: command, count, payload in writes of at most 64 bytes, the controller's checksum.
// Failed payload writes are not reported; a missing checksum reads as 0.
SwrSendResult SendSwrCalibration(TUsb& usb, const std::array<uint8_t, SwrCalPayloadSize>& payload);
// The information box after a send.
std::string swrSendText(const SwrSendResult& r);
constexpr const char* SwrHeaderFailedText = "SWR calibation header transmission by USB failed";

// The poller's reading of both files named in the settings. A record whose file cannot be read keeps
// what it held; each such file gives one warning ("Forward calibration file not found", ...).
void LoadCalibrationFiles(SwrPollerState& s, const std::string& fwdFile, const std::string& refFile,
                          Messages& m);

// The default calibration files of share/Caldata, copied into the program folder's Caldata/ where a
// file of that name is missing; an existing file is never replaced. Returns the files copied.
int InstallDefaultCalibrationFiles(const std::string& shareCaldata, const std::string& programCaldata);
// The same from shareFolder() into programFolder().
int InstallDefaultCalibrationFiles();

} // namespace tarnix
