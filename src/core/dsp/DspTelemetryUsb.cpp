// The two transactions of the DSP monitor over the controller link, and the telemetry poll on either
// route.
#include "base/Pacer.h"
#include "dsp/DspTelemetry.h"
#include "link/Transaction.h"

#include <vector>

namespace tarnix {

// Messages run before the query so the window keeps answering. On any failure the record is left
// exactly as it was.
bool ReadTelemetryUsb(TUsb& usb, DspTelemetry& t) {
    pumpMessages();
    std::vector<uint8_t> reply;
    if (!usbQuery(usb, command("$$$DSP_T"), reply, {.pumpBeforeRead = true}))
        return false;
    return DecodeUsbTelemetry(reply.data(), reply.size(), t);
}

// A serial route without an open line reads nothing. Any serial result other than Frame counts as
// NotRead, so nothing is drawn. A failed USB read gives Unchanged instead, so the old record is
// drawn again.
DspTelemetryPoll PollDspTelemetry(DspRoute route, TUsb& usb, TelemetryByteSource* line, DspTelemetry& t) {
    if (route == DspRoute::Serial) {
        if (!line)
            return DspTelemetryPoll::NotRead;
        return ReadTelemetrySerial(*line, t) == SerialTelemetryResult::Frame ? DspTelemetryPoll::NewRecord
                                                                             : DspTelemetryPoll::NotRead;
    }
    return ReadTelemetryUsb(usb, t) ? DspTelemetryPoll::NewRecord : DspTelemetryPoll::Unchanged;
}

const char* DspRouteCaption(DspRoute route) {
    return route == DspRoute::Serial ? "Serial-DSP" : "USB-Kelvox";
}

PowerScale ReadPowerScaleUsb(TUsb& usb, bool* ok) {
    // The default is restored after a failed query or decode. This way a partly written scale can
    // never be returned, whichever step failed.
    PowerScale scale = DefaultPowerScale;
    std::vector<uint8_t> reply;
    bool got = usbQuery(usb, command("$$$SWR_F"), reply, {.pumpBeforeRead = true}) &&
               DecodePowerScale(reply.data(), reply.size(), scale);
    if (!got)
        scale = DefaultPowerScale;
    if (ok)
        *ok = got;
    return scale;
}

} // namespace tarnix
