/*
 * Converts the port image to and from 22-digit hex text, and runs the write and read exchanges for
 * it. Writes are masked first, so pins the window does not offer always go out as 0. Reads copy
 * the reply into the caller's image only on DiagStep::Ok. The settling pause comes from the read
 * command and is left for the caller to take.
 */
#include "diagnostics/PortDiag.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tarnix {

uint8_t portPinMask(int port) {
    // at() throws std::out_of_range for a port outside 0..10. Port D keeps only bits 0, 1 and 7.
    switch (PortLetters.at(static_cast<size_t>(port))) {
    case 'D':
        return 0x83;
    case 'G':
        return 0x3F;
    default:
        return 0xFF;
    }
}

PortImage maskedPorts(const PortImage& ports) {
    PortImage out = ports;
    for (int p = 0; p < PortCount; ++p)
        out[static_cast<size_t>(p)] &= portPinMask(p);
    return out;
}

DiagStep WritePortImage(TUsb& usb, const PortImage& ports) {
    PortImage m = maskedPorts(ports);
    // The masked copy is what is sent; the caller's image is not changed.
    return diagSend(usb, command("$$$DIA_W"), std::vector<uint8_t>(m.begin(), m.end()));
}

DiagStep ReadPortImage(TUsb& usb, PortImage& ports) {
    std::vector<uint8_t> reply;
    DiagStep step = diagRead(usb, command("$$$DIA_R"), reply);
    if (step == DiagStep::Ok)
        std::copy(reply.begin(), reply.end(), ports.begin());
    return step;
}

int portSettleMs() {
    return settleMs(command("$$$DIA_R"));
}

std::string portsHex(const PortImage& ports) {
    std::string out;
    char buf[3];
    for (uint8_t b : ports) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        out += buf;
    }
    return out;
}

std::optional<PortImage> parsePortsHex(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c == ' ')
            continue;
        // Any character other than a space or a hex digit rejects the whole text, tabs included.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        digits += c;
    }
    // Exactly two digits per port must remain once spaces are dropped; 21 or 23 digits give
    // nullopt.
    if (digits.size() != 2 * PortCount)
        return std::nullopt;
    PortImage out{};
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(std::stoi(digits.substr(2 * i, 2), nullptr, 16));
    return out;
}

} // namespace tarnix
