#pragma once
// The transaction shapes over the link, with sizes and pauses from the command catalogue. Every
// transaction of the program goes through these.
#include "link/CommandCatalogue.h"

#include <cstdint>
#include <vector>

namespace tarnix {

class TUsb;

// What a query does beyond what the catalogue says of its command.
struct QueryOptions {
    // Let pending messages run between the reply pause and the read, where the transaction's
    // window keeps answering while it waits.
    bool pumpBeforeRead = false;
    // Read only the first readBytes of a one-block reply (0: all of it); the purge before the next
    // command drops the rest.
    int readBytes = 0;
};

// purge, command, reply pause, [messages], read of the reply (all blocks of it) into reply.
// reply is resized to the size read; on failure it keeps what it held before.
bool usbQuery(TUsb& usb, const CommandInfo& c, std::vector<uint8_t>& reply, const QueryOptions& options = {});
// purge, command, [P], payload (count field first for bulk loads, in chunks with A after each).
// For a command whose count field says the size, the count written is payload.size().
bool usbOrder(TUsb& usb, const CommandInfo& c, const std::vector<uint8_t>& payload);
// An order followed by its reply (the checksum of a bulk load, or a block), read into reply.
bool usbTransact(TUsb& usb, const CommandInfo& c, const std::vector<uint8_t>& payload,
                 std::vector<uint8_t>& reply);

} // namespace tarnix
