/*
 * Maps each DSP window operation onto one catalogue command over the controller link. The two
 * reads share readBlock, which fills the caller's array only when the reply has exactly the
 * array's size. The four orders send their small payloads through usbOrder and report only
 * success.
 */
#include "dsp/DspTransactions.h"

#include "link/Transaction.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace tarnix {

namespace {

// The window keeps answering while a block is on its way.
template <size_t N> bool readBlock(TUsb& usb, std::string_view text, std::array<uint8_t, N>& dest) {
    std::vector<uint8_t> reply;
    // A reply that is short or long by even one byte is rejected, so dest keeps its previous
    // contents.
    if (!usbQuery(usb, command(text), reply, {.pumpBeforeRead = true}) || reply.size() != N)
        return false;
    std::copy(reply.begin(), reply.end(), dest.begin());
    return true;
}

} // namespace

bool DspReadStatus(TUsb& usb, DspStatusRecord& dest) {
    return readBlock(usb, "$$$DSP_A", dest);
}

bool DspReadStoredSet(TUsb& usb, DspStoredSet& dest) {
    return readBlock(usb, "$$$DSP_G", dest);
}

bool DspRestoreParam(TUsb& usb, uint8_t param, uint8_t colour, uint8_t mode) {
    return usbOrder(usb, command("$$$DSP_B"), {param, colour, mode});
}

bool DspCopyToBackup(TUsb& usb) {
    return usbOrder(usb, command("$$$DSP_W"), {});
}

bool DspSelectColourSet(TUsb& usb, uint8_t colour) {
    // The colour goes out followed by a second byte that is always zero.
    return usbOrder(usb, command("$$$DSP_L"), {colour, 0});
}

bool DspSendParamValue(TUsb& usb, uint8_t param, uint8_t value) {
    return usbOrder(usb, command("$$$DSP_Q"), {param, value});
}

} // namespace tarnix
