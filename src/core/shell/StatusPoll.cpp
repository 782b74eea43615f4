/*
 * Runs the main window's periodic check of the USB link and hands the MOX button's exchange to the
 * program's one transmitter owner. The poll returns what each status pane should show.
 */
#include "shell/StatusPoll.h"

#include "link/UUsb.h"
#include "shell/Globals.h"
#include "shell/Transmitter.h"
#include "shell/UsbScheduler.h"

#include <vector>

namespace tarnix {

StatusPollResult PollUsbStatus(TUsb& usb, UsbScheduler& queue, bool& needVersion,
                               const std::function<void(const StatusPollResult&)>& linked) {
    StatusPollResult r;
    if (usb.CheckLink()) {
        r.linkUp = true;
        r.leftText = usb.LinkText();
        if (linked)
            linked(r);
        if (needVersion) {
            std::string version = usb.QueryVersion();
            // An empty reply leaves needVersion set, so the next poll asks again.
            if (!version.empty()) {
                r.kelvoxText = KelvoxReadyText(version);
                needVersion = false;
            }
        }
        return r;
    }
    needVersion = true;
    r.leftText = usb.NoLinkText();
    queue.ClearUsbQueue();
    r.clearKelvox = true;
    return r;
}

bool ToggleMox(TUsb& usb, DspRoute route, TxSource who) {
    return transmitter().toggle(usb, route, who);
}

} // namespace tarnix
