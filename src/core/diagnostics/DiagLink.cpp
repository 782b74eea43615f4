/*
 * Runs one command exchange with the controller for the diagnostics windows. Each function purges
 * the receive queue, sends the command text and makes the catalogue's pause, then writes the
 * payload or reads the reply. settleMs gives the pause the caller makes afterwards.
 */
#include "diagnostics/DiagLink.h"

#include "base/Pacer.h"
#include "link/UUsb.h"

namespace tarnix {

DiagStep diagSend(TUsb& usb, const CommandInfo& c, const std::vector<uint8_t>& payload) {
    usb.PurgeRx();
    if (!usb.SendCommand(c.text))
        return DiagStep::CommandFailed;
    if (c.pauseBeforePayload)
        usb.Clock().pause(c.pauseBeforePayload);
    // An empty payload is not written, so a command alone succeeds once its text has gone out.
    if (!payload.empty() && !usb.WriteBlock(payload.data(), static_cast<uint16_t>(payload.size())))
        return DiagStep::DataFailed;
    return DiagStep::Ok;
}

DiagStep diagRead(TUsb& usb, const CommandInfo& c, std::vector<uint8_t>& reply) {
    usb.PurgeRx();
    if (!usb.SendCommand(c.text))
        return DiagStep::CommandFailed;
    if (c.pauseBeforeReply)
        usb.Clock().pause(c.pauseBeforeReply);
    std::vector<uint8_t> got(static_cast<size_t>(c.replyBytes));
    if (!usb.ReadBlock(got.data(), static_cast<uint16_t>(got.size())))
        return DiagStep::DataFailed;
    reply = std::move(got);
    return DiagStep::Ok;
}

int settleMs(const CommandInfo& c) {
    return c.reply == ReplyKind::None ? c.pauseAfterChunk : c.pauseAfterReply;
}

} // namespace tarnix
