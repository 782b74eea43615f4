/*
 * Loads a display flash image, refuses an empty or oversized one, and streams it to the controller
 * under "$$$CFG_F", then reads back the controller's checksum. The send order is: the command, a
 * pause, a 4-byte little-endian byte count, a pause, the image in pieces of chunkBytes each
 * followed by a pause, a final pause, and one 16-bit word. The time estimates are built from the
 * same command's pause fields, so they follow that loop. Cancel is asked between pieces.
 * FlashResult carries both checksums, and FlashChecksumsAgree and FlashChecksumVerdict judge it.
 */
#include "diagnostics/TftFlash.h"

#include "base/ByteOrder.h"
#include "base/Pacer.h"
#include "link/CommandCatalogue.h"
#include "link/UUsb.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tarnix {

namespace {

// The size is checked before anything is read: the buffer holds FlashBufferSize bytes, and the link
// cannot send a piece of no bytes. Empty when the size will do.
std::string flashSizeRefusal(const std::string& path, long long length) {
    if (length == 0)
        return "Flash file " + path + " is empty: nothing was sent.";
    if (length > FlashBufferSize)
        return "Flash file size = " + std::to_string(length) + " bytes, more than the " +
               std::to_string(FlashBufferSize) + " bytes a display flash image can have: nothing was sent.";
    return {};
}

} // namespace

FlashFile FlashFileFromBytes(std::vector<uint8_t> bytes, const std::string& path) {
    FlashFile f;
    // On a refusal the bytes are dropped and image stays unset.
    f.refusal = flashSizeRefusal(path, static_cast<long long>(bytes.size()));
    if (!f.ok())
        return f;
    f.size = static_cast<int32_t>(bytes.size());
    f.image = std::move(bytes);
    return f;
}

FlashFile LoadFlashFile(const std::string& path) {
    FlashFile f;
    std::error_code ec;
    // The error_code form does not throw; a path that cannot be checked goes on to the open below.
    if (std::filesystem::is_directory(path, ec)) {
        f.refusal = "Cannot open " + path + ": it is a folder.";
        return f;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        f.refusal = "Cannot open " + path + ": " + std::strerror(errno) + ".";
        return f;
    }
    // The size is found by seeking to the end; tellg gives -1 on failure, which is caught below.
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    if (length < 0) {
        f.refusal = "Cannot read " + path + ".";
        return f;
    }
    // The size is checked before the buffer is allocated, so an oversized file is never read into
    // memory.
    f.refusal = flashSizeRefusal(path, length);
    if (!f.ok())
        return f;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    in.read(reinterpret_cast<char*>(bytes.data()), length);
    // A short read, for example from a file that shrank after the seek, is refused.
    const std::streamsize got = in.gcount();
    if (got != length) {
        f.refusal = "Flash file size = " + std::to_string(length) + " bytes, but " + std::to_string(got) +
                    " bytes loaded.";
        return f;
    }
    return FlashFileFromBytes(std::move(bytes), path);
}

uint16_t FlashChecksum(const std::vector<uint8_t>& image) {
    // The sum starts from the size cut to 16 bits and adds each byte modulo 65536: {1, 2} gives 2
    // + 1 + 2 = 5.
    uint16_t sum = static_cast<uint16_t>(image.size());
    for (uint8_t b : image)
        sum = static_cast<uint16_t>(sum + b);
    return sum;
}

std::string FlashProgressText(int64_t sent) {
    return "bytes:  " + std::to_string(sent);
}

std::string FlashSentText(int64_t size) {
    return "Flash code: " + std::to_string(size) + " bytes sent";
}

std::string FlashChecksumText(uint16_t checksum) {
    return "Checksum on send =  " + std::to_string(checksum);
}

std::string FlashRecChecksumText(uint16_t checksum) {
    return "Checksum back from Kelvox  =  " + std::to_string(checksum);
}

bool FlashChecksumsAgree(const FlashResult& r) {
    // A failed or cancelled transfer never agrees, even when the two numbers happen to match.
    return r.ok() && !r.cancelled && r.checksum == r.controllerChecksum;
}

std::string FlashChecksumVerdict(const FlashResult& r) {
    if (FlashChecksumsAgree(r))
        return FlashChecksumsAgreeText;
    return "The checksums differ (" + std::to_string(r.checksum) + " sent, " +
           std::to_string(r.controllerChecksum) +
           " back from Kelvox): the display's flash does not hold the file as sent, and its fonts and "
           "pictures may not be usable. Program the file again.";
}

namespace {

// 1234567 as "1,234,567".
std::string grouped(int64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        const size_t left = digits.size() - i; // digits from here to the end
        // A comma goes before each group of three digits counted from the right, but never
        // straight after a minus sign: 1234567 gives "1,234,567" and -123456 gives "-123,456".
        if (i > 0 && left % 3 == 0 && digits[i - 1] != '-')
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

int64_t piecesOf(int64_t bytes) {
    const int64_t piece = command("$$$CFG_F").chunkBytes;
    // Ceiling division: 300 bytes in 128-byte pieces makes 3 pieces.
    return (bytes + piece - 1) / piece;
}

} // namespace

int64_t FlashMsLeft(int64_t written, int64_t size) {
    const CommandInfo& c = command("$$$CFG_F");
    // Counts whole pieces, the short last one included, times the pause after each, plus the final
    // wait for the reply.
    return (piecesOf(size) - piecesOf(written)) * c.pauseAfterChunk + c.pauseBeforeReply;
}

int64_t FlashTransferMs(int64_t size) {
    const CommandInfo& c = command("$$$CFG_F");
    // The full estimate also adds the pauses around the header and the count.
    return c.pauseBeforePayload + c.pauseAfterCount + piecesOf(size) * c.pauseAfterChunk + c.pauseBeforeReply;
}

std::string FlashDurationText(int64_t ms) {
    // Rounded up to whole seconds: 61001 ms becomes 62 s, shown as "about 1 min 2 s".
    const int64_t seconds = (ms + 999) / 1000;
    if (seconds < 60)
        return "about " + std::to_string(seconds) + " s";
    return "about " + std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
}

std::string FlashProgressDetail(const FlashStep& step) {
    // A size of 0 shows 0 % rather than dividing by zero.
    const int64_t percent = step.size > 0 ? step.written * 100 / step.size : 0;
    std::string text =
        grouped(step.written) + " of " + grouped(step.size) + " bytes (" + std::to_string(percent) + " %), ";
    if (step.stopping)
        return text + "stopping: the link stays quiet for " + FlashDurationText(step.msLeft);
    return text +
           (step.done ? std::string("waiting for the checksum") : FlashDurationText(step.msLeft) + " left");
}

std::string FlashConfirmText(const std::string& path, int64_t size) {
    return "Program the display's flash with\r\n" + path + "\r\n(" + grouped(size) + " bytes)?";
}

std::string FlashConfirmDetails(int64_t size) {
    return "The transfer takes " + FlashDurationText(FlashTransferMs(size)) +
           "; the display shows its own progress bar. It replaces the fonts and pictures in the display's "
           "flash; Cancel stops it between pieces, leaving the flash incomplete.";
}

std::string FlashCancelledText(int64_t written, int64_t size) {
    return "Programming stopped after " + grouped(written) + " of " + grouped(size) +
           " bytes.\r\nThe display's flash now holds an incomplete image: its fonts and pictures are not "
           "usable until the whole file is programmed again. Kelvox may still wait for the rest of the "
           "file; if it does not answer, switch it off and on again, then program the file again.";
}

FlashResult SendFlashImage(TUsb& usb, const std::vector<uint8_t>& image, const FlashProgress& progress,
                           const FlashCancel& cancel) {
    const CommandInfo& c = command("$$$CFG_F");
    const size_t piece = static_cast<size_t>(c.chunkBytes);
    const int64_t size = static_cast<int64_t>(image.size());
    FlashResult r;
    r.checksum = FlashChecksum(image);

    // Stale input is dropped so that the word read at the end is the checksum.
    usb.PurgeRx();
    if (!usb.SendCommand(c.text)) {
        r.failure = FlashNoHeaderText;
        return r;
    }
    usb.Clock().pause(c.pauseBeforePayload);
    uint8_t count[4];
    // The byte count goes out as 32-bit little-endian.
    putLe32(count, static_cast<uint32_t>(size));
    if (!usb.WriteBlock(count, sizeof count)) {
        r.failure = FlashNoCountText;
        return r;
    }
    usb.Clock().pause(c.pauseAfterCount);
    // Anything received during the header is dropped before the pieces go out.
    usb.PurgeRx();

    // The progress text counts whole pieces only, so a file that is not a multiple of 128 bytes shows
    // the last multiple of 128 until the "bytes sent" line; the step's count beside it says the same.
    int64_t sent = 0;
    size_t at = 0;
    while (at < image.size()) {
        // Every piece is full except possibly the last.
        const size_t n = std::min(piece, image.size() - at);
        usb.WriteBlock(image.data() + at, static_cast<uint16_t>(n)); // not checked: the display reports
        at += n;
        // written counts every byte sent; sent counts full pieces only.
        r.written = static_cast<int64_t>(at);
        if (n == piece)
            sent += static_cast<int64_t>(piece);
        if (progress)
            progress({FlashProgressText(sent), sent, size, FlashMsLeft(r.written, size), false});
        usb.Clock().pause(c.pauseAfterChunk);
        // Lets the window handle events, so that a Cancel click can register during the transfer.
        pumpMessages();
        // Cancel is not asked after the last piece, so a finished transfer always goes on to read
        // the checksum.
        if (at < image.size() && cancel && cancel()) {
            r.cancelled = true;
            // Said before the quiet time, so that the window does not look stuck through it.
            if (progress)
                progress({FlashProgressText(sent), r.written, size, FlashCancelQuietMs, false, true});
            pumpMessages();
            // The function returns after the quiet time without reading a checksum.
            usb.Clock().pause(FlashCancelQuietMs);
            return r;
        }
    }
    if (progress)
        progress({FlashSentText(size), size, size, c.pauseBeforeReply, true});

    usb.Clock().pause(c.pauseBeforeReply);
    uint16_t back = 0;
    // back starts at 0, and that value is stored if the read gives nothing.
    usb.ReadWord(back);
    r.controllerChecksum = back;
    return r;
}

} // namespace tarnix
