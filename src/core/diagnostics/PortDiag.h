#pragma once
// The processor's eleven ports as the port diagnostic sees them: one byte per port in the order
// A, B, C, D, E, F, G, H, J, K, L (there is no port I), bit k being pin k. The same eleven bytes are
// written to the output registers and read back from the input registers.
#include "diagnostics/DiagLink.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnix {

class TUsb;

constexpr int PortCount = 11;
using PortImage = std::array<uint8_t, PortCount>;
inline constexpr std::array<char, PortCount> PortLetters{'A', 'B', 'C', 'D', 'E', 'F',
                                                         'G', 'H', 'J', 'K', 'L'};

// The pins of a port that the window offers: port D bits 2-6 carry the USB control lines and port G
// has no bits 6 and 7. Pins outside the mask are always written as 0.
uint8_t portPinMask(int port);
// Every port with its pins outside the mask cleared.
PortImage maskedPorts(const PortImage& ports);

inline constexpr const char* PortDiagCaption = "Kelvox port diagnostic facility  - ATmega2560 ports";
inline constexpr const char* PortWriteNote =
    "Clicking Write or any checkbox stops all Kelvox functions other than USB communication, sets the port "
    "bits to output and sets them (PORTx) according to the check boxes on this window.";
inline constexpr const char* PortReadNote =
    "Clicking Read stops all Kelvox functions other than USB communication, sets the ports as inputs and "
    "displays the port input state (PINx) in the checkboxes in this window. ";
inline constexpr const char* PortUsbNote =
    "Port C and Port D bits 2-6 are used by USB.  Port C will respond to this windows settings but port D "
    "bits 2-6 cannot.";
inline constexpr const char* PortResistorNote =
    "When applying input levels to PORTC, do this via the 1k series resistors and NOT direct the port. PORTC "
    "is used in bidirectional communication with the FT245R USB chip and the 1k resistors will prevent the "
    "applied level from interfering with the brief USB operation.";
inline constexpr const char* PortDUsbText = "Bits 2-6 in use for USB control";

inline constexpr const char* PortStatusIdle = "--------";
inline constexpr const char* PortStatusWritten = "Display to PORTx";
inline constexpr const char* PortStatusRead = "PINx to display";

inline constexpr const char* PortRequestFailedText = "Failed to send port data request";
inline constexpr const char* PortWriteFailedText = "Failed to write port data";
inline constexpr const char* PortReadFailedText = "Failed to read port data";

// "$$$DIA_W" and the eleven bytes (masked as above). The controller's settling pause is the caller's.
DiagStep WritePortImage(TUsb& usb, const PortImage& ports);
// "$$$DIA_R" and its eleven bytes, read at once; ports changes only when all eleven came.
DiagStep ReadPortImage(TUsb& usb, PortImage& ports);
// The pause after a write or a read before the ports are used again.
int portSettleMs();

// "80 00 ..." as 22 hexadecimal digits without spaces, and back (spaces allowed, any letter case).
std::string portsHex(const PortImage& ports);
std::optional<PortImage> parsePortsHex(std::string_view text);

} // namespace tarnix
