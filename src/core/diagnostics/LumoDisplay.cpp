/*
 * Reads and writes the display board's I2C address and the bytes of its user signature row through
 * the controller, and builds the texts the window shows for them. Reads go through usbQuery and
 * succeed only when the reply has exactly the expected length; writes go through usbOrder. A
 * signature byte is sent without the command's storing pause, which the caller takes afterwards
 * using SigRowStorePauseMs, once the user has been told.
 */
#include "diagnostics/LumoDisplay.h"

#include "base/ByteOrder.h"
#include "link/CommandCatalogue.h"
#include "link/Transaction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarnix {

uint8_t ByteOf(double value) {
    // NaN and the infinities would make the cast undefined, so they give 0.
    if (!std::isfinite(value))
        return 0;
    // Only the low byte survives: -1.7 truncates to -1 and gives 255, and 300.9 truncates to 300
    // and gives 44.
    return static_cast<uint8_t>(static_cast<long long>(std::trunc(value)) & 0xFF);
}

std::string HexByteText(uint8_t v) {
    char buf[3];
    // Three chars hold two digits and the terminator, which is enough for any byte, since 255
    // prints as "FF".
    std::snprintf(buf, sizeof buf, "%02X", v);
    return buf;
}

std::string SigRowCharText(uint8_t v) {
    // The range is inclusive at both ends, so 0x7F still gets quotes, while 0x1F and 0x80 give an
    // empty string.
    if (v < 0x20 || v > 0x7F)
        return {};
    return std::string("'") + static_cast<char>(v) + "'";
}

std::string SigRowBinText(uint8_t v) {
    std::string s(8, '0');
    for (int i = 0; i < 8; ++i)
        if (v & (0x80 >> i))
            s[static_cast<size_t>(i)] = '1';
    return s;
}

std::vector<uint8_t> SignatureBytePayload(int byteNumber, uint8_t value) {
    std::vector<uint8_t> p(3);
    // Byte number 3 with value 0x41 gives the payload {0x03, 0x00, 0x41}.
    putLe16(p.data(), static_cast<uint16_t>(byteNumber));
    p[2] = value;
    return p;
}

bool ReadLumoAddress(TUsb& usb, uint8_t& address) {
    std::vector<uint8_t> reply;
    // If the query fails or the reply length is wrong, address is left as it was.
    if (!usbQuery(usb, command("$$$CFG_P"), reply) || reply.size() != 1)
        return false;
    address = reply[0];
    return true;
}

bool SendLumoAddress(TUsb& usb, uint8_t address) {
    return usbOrder(usb, command("$$$CFG_Q"), {address});
}

bool ReadSignatureRow(TUsb& usb, std::array<uint8_t, SigRowBytes>& row) {
    std::vector<uint8_t> reply;
    // row changes only when exactly SigRowBytes bytes came back.
    if (!usbQuery(usb, command("$$$CFG_M"), reply) || reply.size() != row.size())
        return false;
    std::copy(reply.begin(), reply.end(), row.begin());
    return true;
}

bool SendSignatureByte(TUsb& usb, int byteNumber, uint8_t value) {
    // Byte 0 and any number past the row are refused before anything goes on the link.
    if (byteNumber < SigRowFirstWritable || byteNumber >= SigRowBytes)
        return false;
    // The board's storing pause is the caller's, after it has told the user (SigRowStorePauseMs).
    CommandInfo c = command("$$$CFG_N");
    // c is a local copy, so zeroing its pause leaves the catalogue value that SigRowStorePauseMs
    // returns unchanged.
    c.pauseAfterChunk = 0;
    return usbOrder(usb, c, SignatureBytePayload(byteNumber, value));
}

int SigRowStorePauseMs() {
    return command("$$$CFG_N").pauseAfterChunk;
}

std::string LumoAddressRangeText(long long v) {
    return "The address " + std::to_string(v) + " is out of range: a display board's I2C address is " +
           std::to_string(LumoAddressMin) + " to " + std::to_string(LumoAddressMax) + " (hex " +
           HexByteText(LumoAddressMin) + " to " + HexByteText(LumoAddressMax) + "). Nothing was sent.";
}

std::string LumoAddressConfirmText(uint8_t address) {
    return "Send the display address " + std::to_string(address) + " (hex " + HexByteText(address) +
           ") to Kelvox?";
}

std::string LumoAddressConfirmDetails() {
    return "Kelvox keeps it and hands it on to the display board. With a wrong address the display no "
           "longer answers until it is reset.";
}

std::string LumoAddressReadFlag(uint8_t address) {
    // An address in range gets no flag, and the window shows nothing beside it.
    if (LumoAddressInRange(address))
        return {};
    return "Read from Kelvox as " + std::to_string(address) + " (hex " + HexByteText(address) +
           "): no display board has that address (" + std::to_string(LumoAddressMin) + " to " +
           std::to_string(LumoAddressMax) + "). An erased EEPROM reads 255.";
}

std::string LumoAddressSentText() {
    return "Lumo I2C address send to Kelvox / Lumo\r\n Please reboot Kelvox";
}

std::string SigRowByteSentText(int byteNumber) {
    return "User Sig Row byte " + std::to_string(byteNumber) + " sent Kelvox > Lumo";
}

} // namespace tarnix
