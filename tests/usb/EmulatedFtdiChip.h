#pragma once
// An FT232R USB serial chip as the host sees it on the bus: its descriptors, the vendor control requests
// of its serial engine, the bulk OUT endpoint that feeds the serial line and the bulk IN endpoint that
// brings the line's bytes back in packets of at most 64 bytes, each headed by the two modem status
// bytes. A short packet leaves when the latency timer runs out; a full one as soon as 62 bytes wait.
// Behind the serial line sits a simulated controller, or nothing (a plain cable).
// Time is given by the caller in milliseconds, so the model runs on any clock.
#include "sim/SimController.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnix::usbbed {

constexpr uint16_t FtdiVendorId = 0x0403;
constexpr uint16_t Ft232rProductId = 0x6001;
constexpr uint16_t Ft232rRelease = 0x0600; // bcdDevice of the FT232R
constexpr uint8_t BulkInEndpoint = 0x81;
constexpr uint8_t BulkOutEndpoint = 0x02;
constexpr size_t PacketSize = 64;
constexpr size_t PacketData = PacketSize - 2; // after the two status bytes

// The 8 bytes that open every control transfer.
struct SetupPacket {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
    static SetupPacket parse(const uint8_t* p);
};

struct ControlResult {
    bool stall = false; // the chip answers with a STALL handshake
    Bytes data;         // the data stage of an IN request
    std::string note;   // what the request did, for the bed's log
};

class EmulatedFtdiChip {
public:
    // serial: the serial number string; nullopt for a chip without one (iSerialNumber 0).
    EmulatedFtdiChip(std::string description, std::optional<std::string> serial, SimController* controller);

    const std::string& description() const { return description_; }
    const std::optional<std::string>& serial() const { return serial_; }
    SimController* controller() const { return controller_; }

    Bytes deviceDescriptor() const;
    Bytes configDescriptor() const;
    // The descriptors as sysfs shows them: the device descriptor, then the configuration's.
    Bytes sysfsDescriptors() const { return concat(deviceDescriptor(), configDescriptor()); }
    // String descriptor index (0: the language list); nullopt when the chip has no such string.
    std::optional<Bytes> stringDescriptor(uint8_t index) const;
    // The 128-byte internal EEPROM: identity, configuration, the three strings, checksum.
    Bytes eeprom() const;

    // A control transfer on endpoint 0; dataOut is the data stage of an OUT request.
    ControlResult control(const SetupPacket& setup, const Bytes& dataOut, double nowMs);

    // Bytes of a bulk OUT transfer go to the serial line at nowMs.
    void bulkOut(const uint8_t* data, size_t n, double nowMs);

    // Runs the IN endpoint for a pending transfer of capacity bytes up to nowMs: appends the packets the
    // chip sends by then to urb and returns true once the transfer is complete (a short packet ended
    // it, or it is full). Otherwise wakeMs says when to call again.
    bool fillIn(Bytes& urb, size_t capacity, double nowMs, double& wakeMs);

    uint8_t latencyMs() const { return latency_; }
    // The baud rate the last SET_BAUD_RATE request chose (0 before any).
    double baudRate() const { return baud_; }
    uint16_t modemControl() const { return modemCtrl_; }
    uint16_t lineProperties() const { return lineProps_; }
    uint16_t flowControl() const { return flow_; }

    // The reset a replug is: power-on defaults of the chip (and of the controller behind it).
    void powerOn();

    static Bytes concat(Bytes a, const Bytes& b);

private:
    // Whether a packet may leave now: the latency timer ran out or a full packet's data waits.
    size_t waiting(double nowMs) const;
    void takePacket(Bytes& urb, size_t n, double nowMs);

    std::string description_;
    std::optional<std::string> serial_;
    SimController* controller_;

    uint8_t latency_ = 16;
    double timerStartMs_ = -1e9; // when the last packet left (the latency timer restarts)
    double baud_ = 0;
    uint16_t modemCtrl_ = 0, lineProps_ = 0x0008, flow_ = 0;
    uint8_t bitMode_ = 0, bitMask_ = 0, eventChar_ = 0, errorChar_ = 0;
};

// The baud rate an FT232R divisor (the value and index of SET_BAUD_RATE) gives: 3 MHz over the
// divisor with its eighths.
double Ft232rBaudRate(uint16_t value, uint16_t index);

// Text as a USB string descriptor (UTF-16LE, Latin-1 input).
Bytes StringDescriptor(const std::string& text);

} // namespace tarnix::usbbed
