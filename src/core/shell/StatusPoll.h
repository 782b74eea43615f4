#pragma once
// The link status poll of the main window and the MOX exchange of the DDS window's button.
#include "shell/DspRoute.h"
#include "shell/Transmitter.h"

#include <functional>
#include <optional>
#include <string>

namespace tarnix {

class TUsb;
class UsbScheduler;

struct StatusPollResult {
    bool linkUp = false;
    std::string leftText;                  // the USB pane
    std::optional<std::string> kelvoxText; // the version pane: a new text, or nullopt to leave it
    bool clearKelvox = false;              // empty the version pane
};

// Confirms the link or searches for a controller. With a link: the link text, and the version when
// it is still needed (needVersion stays set until a version is read). Without one: "USB: Kelvox not
// detected", every pending request dropped, needVersion set for the next link.
// linked (when given) hears of a found link before the version query, so the link can show while the
// version is still being asked for.
StatusPollResult PollUsbStatus(TUsb& usb, UsbScheduler& queue, bool& needVersion,
                               const std::function<void(const StatusPollResult&)>& linked = {});

// Reads the DSP's transmit state from the first 24 telemetry bytes and sends the opposite MOX
// command, through the transmitter's owner, which notes who keyed it. Only on route 'U'. When the
// telemetry read fails nothing is sent: the transmit state is unknown and the transmitter must not be
// keyed blindly. Returns true when a MOX command was sent.
bool ToggleMox(TUsb& usb, DspRoute route, TxSource who = TxSource::Mox);

} // namespace tarnix
