/*
 * Sends DSP code and DSP parameter images to the controller over USB and reads DSP parameter
 * blocks back, with the sizes, chunking and pauses taken from the command catalogue entries
 * "$$$DSP_C", "$$$DSP_P" and "$$$DSP_S". The code send writes the command, a two-byte count and
 * the image in chunks, then reads the controller's checksum word. The parameter load and upload
 * each come as a start call followed by the data call, and that order is expected. Between chunks,
 * pending window messages run through pumpMessages so the window stays responsive.
 */
#include "dsp/UsbLoader.h"

#include "base/ByteOrder.h"
#include "base/Pacer.h"
#include "dsp/LoadImage.h"
#include "link/CommandCatalogue.h"
#include "link/Transaction.h"
#include "link/UUsb.h"

#include <algorithm>

namespace tarnix {

std::string PcChecksumText(uint16_t sum) {
    return "Checksum on code bytes as sent from PC  =  " + std::to_string(sum);
}

std::string KelvoxChecksumText(uint16_t sum) {
    return "Checksum on code bytes as received by Kelvox  =  " + std::to_string(sum);
}

namespace {
size_t chunkOf(const CommandInfo& c) {
    // A chunkBytes of 0 in the catalogue means one write, but here it falls back to 64-byte
    // blocks.
    return c.chunkBytes > 0 ? static_cast<size_t>(c.chunkBytes) : 64;
}
} // namespace

UsbCodeResult SendCodeUsb(TUsb& usb, const std::vector<uint8_t>& image, const LoaderLabelFn& progress) {
    const CommandInfo& c = command("$$$DSP_C");
    UsbCodeResult r;
    r.pcChecksum = pcChecksum(image);
    // Stays the failure text unless the command and count both go out.
    r.label = DspHeaderFailedText;

    usb.PurgeRx();
    if (usb.SendCommand(c.text)) {
        uint8_t count[2];
        putBe16(count, static_cast<uint16_t>(image.size()));
        r.headerOk = usb.WriteBlock(count, 2);
    }
    if (r.headerOk) {
        if (c.pauseAfterCount > 0)
            usb.Clock().pause(c.pauseAfterCount);
        const size_t chunk = chunkOf(c);
        // The progress count leaves out a last partial block.
        const size_t wholeBytes = image.size() / chunk * chunk;
        size_t written = 0;
        r.completed = true;
        for (size_t size : blockSizes(image.size(), chunk)) {
            if (!usb.WriteBlock(image.data() + written, static_cast<uint16_t>(size))) {
                r.completed = false;
                break;
            }
            written += size;
            usb.Clock().pause(c.pauseAfterChunk);
            if (progress)
                progress("bytes:  " + std::to_string(std::min(written, wholeBytes)));
            pumpMessages();
        }
        r.label =
            r.completed ? "DSP code: " + std::to_string(image.size()) + " bytes sent" : DspCodeFailedText;
    }
    // The reply is read even after a failed header or block, so the controller is always asked for
    // its checksum; word starts at 0.
    usb.Clock().pause(c.pauseBeforeReply);
    uint16_t word = 0;
    usb.ReadWord(word);
    r.kelvoxChecksum = word;
    return r;
}

bool StartParamLoadUsb(TUsb& usb) {
    return usbOrder(usb, command("$$$DSP_P"), {});
}

bool SendParamImageUsb(TUsb& usb, const std::vector<uint8_t>& paramImage) {
    const CommandInfo& c = command("$$$DSP_P");
    // Unlike the code send, messages run before the pause after each chunk; for "$$$DSP_P" that is
    // 64-byte chunks with 20 ms after each.
    pumpMessages();
    size_t written = 0;
    for (size_t size : blockSizes(paramImage.size(), chunkOf(c))) {
        if (!usb.WriteBlock(paramImage.data() + written, static_cast<uint16_t>(size)))
            return false;
        written += size;
        pumpMessages();
        usb.Clock().pause(c.pauseAfterChunk);
    }
    return true;
}

bool StartParamUploadUsb(TUsb& usb) {
    return usbOrder(usb, command("$$$DSP_S"), {});
}

bool ReceiveParamBlocksUsb(TUsb& usb, const ParamBlockFn& store) {
    const CommandInfo& c = command("$$$DSP_S");
    // Six blocks of 100 bytes follow, one per mode (1, 2) and colour (1, 2, 3), in that order.
    usb.Clock().pause(c.pauseBeforeReply);
    uint8_t block[100];
    for (int mode = 1; mode <= 2; ++mode) {
        for (int colour = 1; colour <= 3; ++colour) {
            if (!usb.ReadBlock(block, sizeof block))
                return false;
            // A block must begin with ten '#' bytes; a missing marker stops the upload, and blocks
            // already handed to store stay stored.
            if (!std::all_of(block, block + 10, [](uint8_t b) { return b == '#'; }))
                return false;
            if (store)
                store(mode, colour, block);
        }
    }
    return true;
}

} // namespace tarnix
