#pragma once
// Programming the TFT colour display's flash: a "*.DF" file is read whole, its size announced to the
// controller ("$$$CFG_F", then the size as 4 bytes, low byte first), the file streamed in 128-byte
// pieces with a fixed pause after each, and the controller's 16-bit checksum read back, to be shown
// beside the one computed here. The file's contents go through unchanged.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarnix {

class TUsb;

// The largest file the flash buffer holds.
constexpr int32_t FlashBufferSize = 2000000;

// The file mask of the file list.
constexpr const char* FlashFileMask = "*.DF";

// The file read whole, or why it will not be sent. An empty file, one larger than the buffer, one
// that cannot be opened and one that gives fewer bytes than its size are refused; nothing is sent.
struct FlashFile {
    std::vector<uint8_t> image;
    int32_t size = 0;    // FlashSize: the file's length
    std::string refusal; // empty when the file can be sent
    bool ok() const { return refusal.empty(); }
};
FlashFile LoadFlashFile(const std::string& path);
// The same checks over the bytes read from path (path named in the refusal).
FlashFile FlashFileFromBytes(std::vector<uint8_t> bytes, const std::string& path);

// (sum of all bytes + size) mod 65536.
uint16_t FlashChecksum(const std::vector<uint8_t>& image);

// "bytes:  " + sent, "Flash code: " + size + " bytes sent", and the two checksum lines.
std::string FlashProgressText(int64_t sent);
std::string FlashSentText(int64_t size);
std::string FlashChecksumText(uint16_t checksum);
std::string FlashRecChecksumText(uint16_t checksum);

constexpr const char* FlashNoHeaderText = "Failed to send USB header";
constexpr const char* FlashNoCountText = "Failed to send byte count";

// What the transfer came to. Once the size went out, the transfer runs to its end unless it is
// cancelled between pieces: failed piece writes are not noticed, and a missing checksum reply gives 0.
struct FlashResult {
    std::string failure;             // FlashNoHeaderText or FlashNoCountText; empty once the size went out
    uint16_t checksum = 0;           // computed here
    uint16_t controllerChecksum = 0; // read back (0 when fewer than 2 bytes came, or cancelled)
    bool cancelled = false;          // stopped between pieces; no checksum was read
    int64_t written = 0;             // file bytes written to the link
    bool ok() const { return failure.empty(); }
};

// Whether a whole transfer's checksums agree: the controller's is the one computed here. (A failed or
// cancelled transfer has none to compare.)
bool FlashChecksumsAgree(const FlashResult& r);
// What the two checksums of a whole transfer say: FlashChecksumsAgreeText, or that they differ and what
// that means for the display and what to do.
std::string FlashChecksumVerdict(const FlashResult& r);
constexpr const char* FlashChecksumsAgreeText = "The checksums agree: the display's flash holds the file.";

// One step of the transfer, for a progress display: after each piece (with the "bytes:  " text), then
// once more with the "bytes sent" text.
struct FlashStep {
    std::string report;
    int64_t written = 0; // file bytes written so far in whole pieces, as the report counts them
    int64_t size = 0;
    int64_t msLeft = 0;    // the prescribed pauses still to come: the pieces' and the checksum's wait
    bool done = false;     // the "bytes sent" step
    bool stopping = false; // cancelled: the quiet time before the link is used again (msLeft)
};
using FlashProgress = std::function<void(const FlashStep& step)>;
// Asked after each piece's pause and pump (where a Cancel click has been seen); true stops the transfer
// before the next piece.
using FlashCancel = std::function<bool()>;

// The time a whole transfer of size bytes takes by its prescribed pauses (the link's own write time
// comes on top, a few percent), and what is left of it once written bytes are out.
int64_t FlashTransferMs(int64_t size);
int64_t FlashMsLeft(int64_t written, int64_t size);
// "12,800 of 300,000 bytes (4 %), about 10 min 30 s left" (the last step: "... (100 %), done").
std::string FlashProgressDetail(const FlashStep& step);
// "about 10 min 30 s", "about 4 s".
std::string FlashDurationText(int64_t ms);
// The question before programming, naming the file and its size, and what it means.
std::string FlashConfirmText(const std::string& path, int64_t size);
std::string FlashConfirmDetails(int64_t size);
// What a cancelled transfer leaves: how far it came and the state of the display.
std::string FlashCancelledText(int64_t written, int64_t size);
// After a cancel the controller still counts the bytes it was promised: the link stays quiet this long,
// so that a controller which gives up on an unfinished transfer has done so before the next command.
constexpr int FlashCancelQuietMs = 3000;

// The transfer: purge, "$$$CFG_F", 1 ms, the size, 10 ms, purge, the pieces of 128 bytes (the last one
// shorter) each followed by 40 ms, the pump and the cancel check, 600 ms, the checksum. A cancel stops
// before the next piece and keeps the link quiet for FlashCancelQuietMs; no checksum is read. image
// must not be empty.
FlashResult SendFlashImage(TUsb& usb, const std::vector<uint8_t>& image, const FlashProgress& progress,
                           const FlashCancel& cancel = {});

} // namespace tarnix
