#include "shell/StatusPoll.h"

#include "base/Pacer.h"
#include "link/D2XXUnit.h"
#include "link/Transaction.h"
#include "link/UUsb.h"
#include "shell/Globals.h"
#include "shell/UsbScheduler.h"

#include <vector>

namespace tarnix {

namespace {
// The MOX exchange needs only the transmit flag: it reads the first 24 bytes of the telemetry reply.
constexpr int kMoxTelemetryBytes = 24;
} // namespace

StatusPollResult PollUsbStatus(TUsb& usb, UsbScheduler& queue, bool& needVersion) {
    StatusPollResult r;
    if (usb.CheckLink()) {
        r.linkUp = true;
        r.leftText = usb.LinkText();
        if (needVersion) {
            std::string version = usb.QueryVersion();
            if (!version.empty()) {
                r.kelvoxText = KelvoxReadyText(version);
                needVersion = false;
            }
        }
        return r;
    }
    needVersion = true;
    r.leftText = UsbNoLinkText();
    queue.ClearUsbQueue();
    r.clearKelvox = true;
    return r;
}

bool ToggleMox(TUsb& usb, DspRoute route) {
    pumpMessages();
    if (route != DspRoute::Usb)
        return false;
    std::vector<uint8_t> telemetry;
    if (!usbQuery(usb, command("$$$DSP_T"), telemetry,
                  {.pumpBeforeRead = true, .readBytes = kMoxTelemetryBytes})) {
        PurgeRx(); // drop what came of the reply
        return false;
    }
    // The rest of the telemetry reply goes with the purge before the MOX command.
    bool transmitting = (telemetry[4] & 0x80) != 0;
    return usbOrder(usb, command(transmitting ? "$$$CTL_R" : "$$$CTL_T"), {});
}

} // namespace tarnix
