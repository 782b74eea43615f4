#pragma once
// The exchanges of the diagnostics windows. Unlike the general transaction shapes these tell a command
// that did not go out (which the windows pass over in silence) from a payload or reply that failed
// (which they report), and leave the settling pause after the exchange to the caller, which shows
// its result first.
#include "link/CommandCatalogue.h"

#include <cstdint>
#include <vector>

namespace tarnix {

class TUsb;

enum class DiagStep {
    Ok,
    CommandFailed, // the command text was not written completely
    DataFailed,    // the payload was not written completely, or the reply was short
};

// Purge, command, the catalogue's pause before the payload, the payload in one write. The catalogue's
// pause after the payload is not made here (see settleMs).
DiagStep diagSend(TUsb& usb, const CommandInfo& c, const std::vector<uint8_t>& payload);
// Purge, command, the catalogue's pause before the reply, one read of the reply's size into reply
// (resized to it; unchanged on a short read). The pause after the reply is not made here.
DiagStep diagRead(TUsb& usb, const CommandInfo& c, std::vector<uint8_t>& reply);
// The pause the controller needs after an exchange of c before the next one (after its payload for
// an order, after its reply for a query).
int settleMs(const CommandInfo& c);

} // namespace tarnix
