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

// What the transfer came to. Once the size went out, the transfer always runs to its end: failed
// piece writes are not noticed, and a missing checksum reply gives 0.
struct FlashResult {
    std::string failure;             // FlashNoHeaderText or FlashNoCountText; empty once the size went out
    uint16_t checksum = 0;           // computed here
    uint16_t controllerChecksum = 0; // read back (0 when fewer than 2 bytes came)
    bool ok() const { return failure.empty(); }
};

// Called after each piece with the progress text, then with the "bytes sent" text; the pump runs
// after each piece's pause.
using FlashProgress = std::function<void(const std::string& report)>;

// The transfer: purge, "$$$CFG_F", 1 ms, the size, 10 ms, purge, the pieces of 128 bytes (the last one
// shorter) each followed by 40 ms and the pump, 600 ms, the checksum. image must not be empty.
FlashResult SendFlashImage(TUsb& usb, const std::vector<uint8_t>& image, const FlashProgress& progress);

} // namespace tarnix
