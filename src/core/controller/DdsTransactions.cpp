/*
 * Wraps each DDS-window exchange with the controller in one call. Queries check the reply length
 * before anything reaches the caller, and orders send a fixed-size payload. The MOX order goes
 * through the shared transmitter object instead of straight to the link.
 */
#include "controller/DdsTransactions.h"

#include "base/ByteOrder.h"
#include "base/Pacer.h"
#include "controller/DdsEntry.h"
#include "link/Transaction.h"
#include "shell/Transmitter.h"

#include <algorithm>
#include <vector>

namespace tarnix {

bool DdsReadStatus(TUsb& usb, DdsStatusBlock& dest) {
    std::vector<uint8_t> reply;
    // A reply of any length other than the status block's counts as a failure, and dest keeps its
    // earlier contents.
    if (!usbQuery(usb, command("$$$DDS_S"), reply, {.pumpBeforeRead = true}) || reply.size() != dest.size())
        return false;
    std::copy(reply.begin(), reply.end(), dest.begin());
    return true;
}

std::array<uint8_t, 5> DdsFrequencyPayload(int32_t hz, uint8_t vfo) {
    std::array<uint8_t, 5> p{};
    // The frequency travels as the raw bits of the signed value. DdsSendFrequency refuses anything
    // below DdsLowestHz before building this payload.
    putLe32(p.data(), static_cast<uint32_t>(hz));
    p[4] = vfo;
    return p;
}

bool DdsSendFrequency(TUsb& usb, int32_t hz, uint8_t vfo) {
    if (hz < DdsLowestHz)
        return false;
    const auto p = DdsFrequencyPayload(hz, vfo);
    return usbOrder(usb, command("$$$DDS_F"), {p.begin(), p.end()});
}

bool DdsSendButton(TUsb& usb, const std::array<uint8_t, 3>& bytes) {
    pumpMessages();
    // The catalogue's pause after the payload is the wait before the status is asked for.
    return usbOrder(usb, command("$$$DDS_B"), {bytes.begin(), bytes.end()});
}

SwrFullScale DdsReadSwrScale(TUsb& usb, bool* ok) {
    std::vector<uint8_t> reply;
    const bool got = usbQuery(usb, command("$$$SWR_F"), reply, {.pumpBeforeRead = true}) && reply.size() == 4;
    if (ok)
        *ok = got;
    if (!got)
        return DdsDefaultFullScale;
    // The reply holds two little-endian words, forward at byte 0 and reflected at byte 2. For
    // example, bytes 78 05 C8 00 give 1400 and 200.
    return {le16(&reply[0]), le16(&reply[2])};
}

bool DdsReadSwrMeter(TUsb& usb, SwrReadings& dest) {
    pumpMessages();
    std::vector<uint8_t> reply;
    if (!usbQuery(usb, command("$$$SWR_S"), reply, {.pumpBeforeRead = true}) || reply.size() != 6)
        return false;
    // The three words sit at bytes 0, 2 and 4: forward, reflected, then SWR x 100. A 150 there
    // means 1.50.
    dest = {le16(&reply[0]), le16(&reply[2]), le16(&reply[4])};
    return true;
}

bool DdsSendMox(TUsb& usb, bool transmit, TxSource who) {
    return transmitter().order(usb, transmit, who);
}

} // namespace tarnix
