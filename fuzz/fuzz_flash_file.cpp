// Flash files: the size checks on any bytes; one that will be sent goes to the simulated controller,
// whose checksum of what it received is the one computed here.
#include "FuzzLink.h"

#include "diagnostics/TftFlash.h"

using namespace tarnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FlashFile f = FlashFileFromBytes(std::vector<uint8_t>(data, data + size), "fuzz.DF");
    FUZZ_CHECK(f.ok() == (size > 0 && size <= static_cast<size_t>(FlashBufferSize)));
    if (!f.ok())
        return 0;
    FUZZ_CHECK(f.size == static_cast<int32_t>(size) && f.image.size() == size);
    (void)FlashChecksumText(FlashChecksum(f.image));
    (void)FlashSentText(f.size);
    if (size > 4096)
        return 0;
    const FlashResult sent = SendFlashImage(fuzz::SimLink::get().usb, f.image, [](const FlashStep&) {});
    FUZZ_CHECK(sent.ok());
    FUZZ_CHECK(sent.controllerChecksum == sent.checksum && sent.checksum == FlashChecksum(f.image));
    return 0;
}
