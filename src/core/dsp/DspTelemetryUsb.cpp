// The two transactions of the DSP monitor over the controller link.
#include "base/Pacer.h"
#include "dsp/DspTelemetry.h"
#include "link/Transaction.h"

#include <vector>

namespace tarnix {

bool ReadTelemetryUsb(TUsb& usb, DspTelemetry& t) {
    pumpMessages();
    std::vector<uint8_t> reply;
    if (!usbQuery(usb, command("$$$DSP_T"), reply, {.pumpBeforeRead = true}))
        return false;
    return DecodeUsbTelemetry(reply.data(), reply.size(), t);
}

PowerScale ReadPowerScaleUsb(TUsb& usb, bool* ok) {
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
