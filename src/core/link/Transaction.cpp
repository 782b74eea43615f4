/*
 * Builds the controller's request and reply exchanges from the link's byte-level primitives, with
 * every size and pause taken from the command's catalogue entry. usbOrder sends an optional pause,
 * a receive purge, the command text, then an optional count field and the payload in chunks.
 * transact runs an order and, unless the command has no reply, waits the reply pause, may pump
 * messages, and reads the reply according to its kind. usbQuery is transact with an empty payload
 * and the caller's options; usbTransact passes a payload with default options. Any failed
 * primitive ends the exchange at once with false.
 */
#include "link/Transaction.h"

#include "base/ByteOrder.h"
#include "base/Pacer.h"
#include "link/UUsb.h"

#include <algorithm>

namespace tarnix {

namespace {

// Fills reply according to the command's reply kind and returns false as soon as a read fails,
// leaving reply untouched on every failure path.
bool readReply(TUsb& usb, const CommandInfo& c, std::vector<uint8_t>& reply, int readBytes) {
    switch (c.reply) {
    case ReplyKind::None:
        reply.clear();
        return true;
    case ReplyKind::Word: {
        uint16_t w = 0;
        if (!usb.ReadWord(w))
            return false;
        reply.assign(2, 0);
        putBe16(reply.data(), w);
        return true;
    }
    case ReplyKind::Block: {
        // A shortened read applies only to a one-block reply asked for less than its block: with
        // replyBytes 64 and readBytes 8, only 8 bytes are read and the rest waits in the device
        // until the next purge.
        if (readBytes > 0 && readBytes < c.replyBytes && c.replyBlocks == 1) {
            std::vector<uint8_t> head(static_cast<size_t>(readBytes));
            if (!usb.ReadBlock(head.data(), static_cast<uint16_t>(readBytes)))
                return false;
            reply = std::move(head);
            return true;
        }
        // Multi-block replies are read block by block into one buffer: 3 blocks of 64 bytes land
        // at offsets 0, 64 and 128 of a 192-byte reply.
        std::vector<uint8_t> all(static_cast<size_t>(c.replyBytes) * static_cast<size_t>(c.replyBlocks));
        for (int b = 0; b < c.replyBlocks; ++b)
            if (!usb.ReadBlock(all.data() + static_cast<size_t>(b) * static_cast<size_t>(c.replyBytes),
                               static_cast<uint16_t>(c.replyBytes)))
                return false;
        reply = std::move(all);
        return true;
    }
    case ReplyKind::Text: {
        // The reply has no fixed length: wait until bytes are waiting, then take everything.
        Pacer& clock = usb.Clock();
        // Here pauseBeforeReply is a deadline, not a fixed wait: the queue is polled every 1 ms
        // and the read starts as soon as any byte waits.
        double until = clock.nowMs() + c.pauseBeforeReply;
        for (;;) {
            if (usb.GetQueueStatus() != FT_OK)
                return false;
            if (usb.RxQueueBytes > 0)
                break;
            if (clock.nowMs() >= until)
                return false;
            clock.pause(1);
        }
        // Takes whatever one buffer-sized read returns; zero bytes counts as failure.
        uint32_t got = usb.ReadDeviceBuffer(D2XXBufferSize);
        if (got == 0)
            return false;
        reply.assign(usb.InBuffer.begin(), usb.InBuffer.begin() + got);
        return true;
    }
    }
    return false;
}

} // namespace

bool usbOrder(TUsb& usb, const CommandInfo& c, const std::vector<uint8_t>& payload) {
    Pacer& clock = usb.Clock();
    if (c.pauseBeforeCommand)
        clock.pause(c.pauseBeforeCommand);
    // The purge drops leftovers of earlier exchanges, such as the unread tail of a shortened
    // reply, so they are not taken for this command's reply.
    usb.PurgeRx();
    if (!usb.SendCommand(c.text))
        return false;
    // Commands with neither count field nor payload end here, skipping the payload pause.
    if (c.count == CountField::None && payload.empty())
        return true;
    if (c.pauseBeforePayload)
        clock.pause(c.pauseBeforePayload);
    if (c.count != CountField::None) {
        uint8_t count[4];
        // Be16 writes a 2-byte big-endian size, any other count kind a 4-byte little-endian one: a
        // 300-byte payload gives 01 2C or 2C 01 00 00.
        size_t n = c.count == CountField::Be16 ? 2 : 4;
        if (c.count == CountField::Be16)
            putBe16(count, static_cast<uint16_t>(payload.size()));
        else
            putLe32(count, static_cast<uint32_t>(payload.size()));
        if (!usb.WriteBlock(count, static_cast<uint16_t>(n)))
            return false;
        if (c.pauseAfterCount)
            clock.pause(c.pauseAfterCount);
    }
    // Without a chunk size the whole payload goes in one write, and the minimum of 1 keeps the
    // step nonzero. With chunkBytes 256 and a buffer of at least 256 bytes, a 600-byte payload
    // goes as 256, 256 and 88 bytes.
    size_t chunk = c.chunkBytes > 0 ? static_cast<size_t>(c.chunkBytes) : std::max<size_t>(payload.size(), 1);
    chunk = std::min(chunk, D2XXBufferSize);
    for (size_t off = 0; off < payload.size(); off += chunk) {
        size_t n = std::min(chunk, payload.size() - off);
        if (!usb.WriteBlock(payload.data() + off, static_cast<uint16_t>(n)))
            return false;
        if (c.pauseAfterChunk)
            clock.pause(c.pauseAfterChunk);
    }
    return true;
}

namespace {

bool transact(TUsb& usb, const CommandInfo& c, const std::vector<uint8_t>& payload,
              std::vector<uint8_t>& reply, const QueryOptions& options) {
    Pacer& clock = usb.Clock();
    if (!usbOrder(usb, c, payload))
        return false;
    if (c.reply == ReplyKind::None) {
        reply.clear();
        return true;
    }
    // Text replies skip this pause because readReply uses it as its polling deadline.
    if (c.reply != ReplyKind::Text && c.pauseBeforeReply)
        clock.pause(c.pauseBeforeReply);
    if (options.pumpBeforeRead)
        pumpMessages();
    bool ok = readReply(usb, c, reply, options.readBytes);
    if (ok && c.pauseAfterReply)
        clock.pause(c.pauseAfterReply);
    return ok;
}

} // namespace

bool usbQuery(TUsb& usb, const CommandInfo& c, std::vector<uint8_t>& reply, const QueryOptions& options) {
    return transact(usb, c, {}, reply, options);
}

bool usbTransact(TUsb& usb, const CommandInfo& c, const std::vector<uint8_t>& payload,
                 std::vector<uint8_t>& reply) {
    return transact(usb, c, payload, reply, {});
}

} // namespace tarnix
