#pragma once
// The colour display board's I2C address and the first sixteen bytes of its processor's user
// signature row, both reached through the controller. The controller keeps its copy of the address in
// its EEPROM and hands a new one on to the board, whose row byte 0 holds the board's own copy; row
// bytes 1 to 15 are written one at a time.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnix {

class TUsb;

// The addresses a display board can have.
constexpr int LumoAddressMin = 0;
constexpr int LumoAddressMax = 111; // 6F
inline bool LumoAddressInRange(long long v) {
    return v >= LumoAddressMin && v <= LumoAddressMax;
}
// Why a value typed for the address is not sent ("The address 200 is out of range ...").
std::string LumoAddressRangeText(long long v);
// The question before a new address goes out, and what it means for the display.
std::string LumoAddressConfirmText(uint8_t address);
std::string LumoAddressConfirmDetails();
// The flag beside an address read from the controller that no display can have (an erased EEPROM
// reads 255); empty for an address in range.
std::string LumoAddressReadFlag(uint8_t address);

constexpr int SigRowBytes = 16;
constexpr int SigRowFirstWritable = 1; // byte 0 is the address: view only here

// A spin edit's value as the controller takes it: truncated toward zero, low 8 bits.
uint8_t ByteOf(double value);

// The byte as two upper-case hexadecimal digits ("6B").
std::string HexByteText(uint8_t v);
// "'" + character + "'" for 0x20..0x7F, else empty.
std::string SigRowCharText(uint8_t v);
// Eight binary digits, most significant first.
std::string SigRowBinText(uint8_t v);

// "$$$CFG_N"'s payload: the byte number low byte first, then the value.
std::vector<uint8_t> SignatureBytePayload(int byteNumber, uint8_t value);

// The transactions (false when the command, the payload or the read failed).
bool ReadLumoAddress(TUsb& usb, uint8_t& address);                       // "$$$CFG_P", 200 ms, 1 byte
bool SendLumoAddress(TUsb& usb, uint8_t address);                        // "$$$CFG_Q" + the byte
bool ReadSignatureRow(TUsb& usb, std::array<uint8_t, SigRowBytes>& row); // "$$$CFG_M", 100 ms, 16 bytes
// "$$$CFG_N" + the payload; byteNumber 1..15 (others are refused before anything is sent).
bool SendSignatureByte(TUsb& usb, int byteNumber, uint8_t value);
// The time the board takes to store a byte: the caller pauses this long after a successful send (and
// after telling the user), before anything else goes to the controller.
int SigRowStorePauseMs();

// The messages.
constexpr const char* LumoAddressReadFailed = "Failed to read Lumo I2C address from Kelvox 24LC512 EEPROM";
constexpr const char* LumoAddressSendFailed = "Failed to send Lumo I2C address to Kelvox";
std::string
LumoAddressSentText(); // "Lumo I2C address send to Kelvox / Lumo" + CR LF + " Please reboot Kelvox"
constexpr const char* SigRowReadFailed = "Failed to read Lumo Xmega User Sig Row bytes from Kelvox";
constexpr const char* SigRowSendFailed = "Failed to send User Sig Row byte to Kelvox > Lumo";
std::string SigRowByteSentText(int byteNumber); // "User Sig Row byte N sent Kelvox > Lumo"

} // namespace tarnix
