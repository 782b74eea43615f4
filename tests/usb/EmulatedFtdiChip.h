#pragma once
// An FTDI R-series chip as the host sees it on the bus: the Kelvox's FT245R (a FIFO towards the
// controller) or an FT232R cable (a serial line), alike in their descriptors and the vendor control
// requests of their engine. The bulk OUT endpoint feeds the far side and the bulk IN endpoint brings the
// far side's bytes back in packets of at most 64 bytes, each headed by the two modem status bytes. A
// short packet leaves when the latency timer runs out; a full one as soon as 62 bytes wait.
// The chip's two buffers may be bounded (the FT245R holds 256 bytes towards the host and 128 towards
// the controller): a full buffer towards the host holds the controller off, one towards the controller
// refuses the host's packets until the controller has read enough. The controller reads and writes the
// FIFO a byte at a time at its own pace. Behind the chip sits a simulated controller, or nothing (a
// plain cable). Time is given by the caller in milliseconds, so the model runs on any clock.
#include "sim/SimController.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnix::usbbed {

constexpr uint16_t FtdiVendorId = 0x0403;
// The FT245R and the FT232R share their product id and release number.
constexpr uint16_t FtRProductId = 0x6001;
constexpr uint16_t FtRRelease = 0x0600; // bcdDevice of the R series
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

// The chip's buffers and the pace of the controller on its far side. The defaults are a chip without
// bounds whose controller answers at once.
struct ChipModel {
    size_t toHost = 0;       // bytes the buffer towards the host holds (0: no bound)
    size_t toController = 0; // bytes the buffer towards the controller holds (0: no bound)
    double byteMs = 0;       // the controller takes or gives one byte every byteMs
    uint8_t latencyMs = 0;   // a latency timer that stays at this whatever the host sets (0: as set)
};
// The FT245R's buffers as its data sheet gives them.
constexpr size_t Ft245rToHost = 256, Ft245rToController = 128;

struct ControlResult {
    bool stall = false; // the chip answers with a STALL handshake
    Bytes data;         // the data stage of an IN request
    std::string note;   // what the request did, for the bed's log
};

class EmulatedFtdiChip {
public:
    // serial: the serial number string; nullopt for a chip without one (iSerialNumber 0).
    EmulatedFtdiChip(std::string description, std::optional<std::string> serial, SimController* controller,
                     ChipModel model = {});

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

    // Bytes of a bulk OUT transfer offered at nowMs: the chip takes whole packets while its buffer
    // towards the controller has room for them; returns how many bytes it took.
    size_t bulkOut(const uint8_t* data, size_t n, double nowMs);
    // The controller reads what waits for it, however long that takes (the program has let go).
    void finishReading();
    // When the buffer towards the controller will have room for n more bytes (now or later).
    double roomAt(size_t n) const;
    // True once after the controller found the buffer towards the host full with more to write.
    bool takeHeldOff() { return std::exchange(heldOff_, false); }
    // Bytes waiting in the chip towards the host, and towards the controller, at nowMs.
    size_t toHostWaiting(double nowMs);
    size_t toControllerWaiting(double nowMs);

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
    // Runs the far side up to nowMs: the controller reads what the host sent and writes its reply into
    // the buffer towards the host, a byte at a time, as far as there is room.
    void run(double nowMs);
    // When k bytes will wait towards the host, if nothing is taken before (infinity: never).
    double waitingAt(size_t k) const;
    void takePacket(Bytes& urb, size_t n, double nowMs);

    std::string description_;
    std::optional<std::string> serial_;
    SimController* controller_;
    ChipModel far_;

    struct Arrived {
        uint8_t byte;
        double ms;
    };
    std::deque<Arrived> toController_; // bytes from the host the controller has not read yet
    std::deque<uint8_t> toHost_;       // bytes of the controller the host has not fetched yet
    double readNextMs_ = 0;            // the earliest the controller reads its next byte
    double writeNextMs_ = 0;           // the earliest the controller writes its next byte
    bool heldOff_ = false;

    uint8_t latency_ = 16;
    double timerStartMs_ = -1e9; // when the last packet left (the latency timer restarts)
    double baud_ = 0;
    uint16_t modemCtrl_ = 0, lineProps_ = 0x0008, flow_ = 0;
    uint8_t bitMode_ = 0, bitMask_ = 0, eventChar_ = 0, errorChar_ = 0;
};

// The baud rate an R-series divisor (the value and index of SET_BAUD_RATE) gives: 3 MHz over the
// divisor with its eighths.
double FtRBaudRate(uint16_t value, uint16_t index);

// Text as a USB string descriptor (UTF-16LE, Latin-1 input).
Bytes StringDescriptor(const std::string& text);

} // namespace tarnix::usbbed
