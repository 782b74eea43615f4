#include "EmulatedFtdiChip.h"

#include "base/ByteOrder.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace tarnix::usbbed {

namespace {

// Standard requests.
constexpr uint8_t GetStatus = 0x00, GetDescriptor = 0x06, GetConfiguration = 0x08, SetConfiguration = 0x09;
constexpr uint8_t DescDevice = 1, DescConfig = 2, DescString = 3;

// The serial engine's vendor requests.
enum : uint8_t {
    SioReset = 0x00,
    SioModemCtrl = 0x01,
    SioSetFlowCtrl = 0x02,
    SioSetBaudRate = 0x03,
    SioSetData = 0x04,
    SioPollModemStatus = 0x05,
    SioSetEventChar = 0x06,
    SioSetErrorChar = 0x07,
    SioSetLatencyTimer = 0x09,
    SioGetLatencyTimer = 0x0A,
    SioSetBitMode = 0x0B,
    SioReadPins = 0x0C,
    SioReadEeprom = 0x90,
    SioWriteEeprom = 0x91,
    SioEraseEeprom = 0x92,
};

// Modem status (bit 0 is always set on this chip; no modem lines asserted) and line status
// (transmitter holding register and transmitter empty).
constexpr uint8_t ModemStatus = 0x01, LineStatus = 0x60;

constexpr uint8_t StringManufacturer = 1, StringProduct = 2, StringSerial = 3;
constexpr size_t EepromBytes = 128;
constexpr size_t EepromStringsAt = 0x18;

std::string hex4(uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", v);
    return buf;
}

} // namespace

SetupPacket SetupPacket::parse(const uint8_t* p) {
    return {p[0], p[1], le16(p + 2), le16(p + 4), le16(p + 6)};
}

Bytes StringDescriptor(const std::string& text) {
    Bytes d{static_cast<uint8_t>(2 + 2 * text.size()), DescString};
    for (unsigned char c : text) {
        d.push_back(c);
        d.push_back(0);
    }
    return d;
}

double FtRBaudRate(uint16_t value, uint16_t index) {
    // 14 bits of divisor, then three bits of eighths: two at the top of value, one in index.
    static constexpr double eighths[] = {0, 0.5, 0.25, 0.125, 0.375, 0.625, 0.75, 0.875};
    const unsigned divisor = value & 0x3FFF;
    const unsigned fraction = (value >> 14) | ((index & 1u) << 2);
    if (divisor == 0 && fraction == 0)
        return 3000000;
    if (divisor == 1 && fraction == 0)
        return 2000000;
    return 3000000.0 / (divisor + eighths[fraction]);
}

EmulatedFtdiChip::EmulatedFtdiChip(std::string description, std::optional<std::string> serial,
                                   SimController* controller, ChipModel model)
    : description_(std::move(description)), serial_(std::move(serial)), controller_(controller), far_(model) {
    if (far_.latencyMs)
        latency_ = far_.latencyMs;
}

Bytes EmulatedFtdiChip::concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes EmulatedFtdiChip::deviceDescriptor() const {
    Bytes d(18);
    d[0] = 18;
    d[1] = DescDevice;
    putLe16(&d[2], 0x0200); // USB 2.0
    d[4] = d[5] = d[6] = 0; // class per interface
    d[7] = 8;               // control endpoint packet size
    putLe16(&d[8], FtdiVendorId);
    putLe16(&d[10], FtRProductId);
    putLe16(&d[12], FtRRelease);
    d[14] = StringManufacturer;
    d[15] = StringProduct;
    d[16] = serial_ ? StringSerial : 0;
    d[17] = 1; // one configuration
    return d;
}

Bytes EmulatedFtdiChip::configDescriptor() const {
    const Bytes config{9, DescConfig, 32, 0, 1, 1, 0, 0xA0, 45}; // bus powered, remote wake-up, 90 mA
    const Bytes interface { 9, 4, 0, 0, 2, 0xFF, 0xFF, 0xFF, StringProduct };
    const Bytes in{7, 5, BulkInEndpoint, 2, static_cast<uint8_t>(PacketSize), 0, 0};
    const Bytes out{7, 5, BulkOutEndpoint, 2, static_cast<uint8_t>(PacketSize), 0, 0};
    return concat(concat(concat(config, interface), in), out);
}

std::optional<Bytes> EmulatedFtdiChip::stringDescriptor(uint8_t index) const {
    switch (index) {
    case 0:
        return Bytes{4, DescString, 0x09, 0x04}; // English (United States)
    case StringManufacturer:
        return StringDescriptor("FTDI");
    case StringProduct:
        return StringDescriptor(description_);
    case StringSerial:
        if (serial_)
            return StringDescriptor(*serial_);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

Bytes EmulatedFtdiChip::eeprom() const {
    Bytes e(EepromBytes, 0);
    e[0x01] = 0x40; // endpoints of 64 bytes
    putLe16(&e[0x02], FtdiVendorId);
    putLe16(&e[0x04], FtRProductId);
    putLe16(&e[0x06], FtRRelease);
    e[0x08] = 0xA0;
    e[0x09] = 45;
    e[0x0A] = serial_ ? 0x08 : 0x00; // the serial number string is used
    putLe16(&e[0x0C], 0x0200);
    // The strings as descriptors from 0x18 on; a pointer byte (with bit 7) and a length byte each.
    size_t at = EepromStringsAt;
    const std::string texts[] = {"FTDI", description_, serial_.value_or("")};
    for (int i = 0; i < 3; ++i) {
        Bytes d = StringDescriptor(texts[i]);
        const size_t room = EepromBytes - 2 - at;
        if (d.size() > room) {
            d.resize(room & ~size_t{1});
            d[0] = static_cast<uint8_t>(d.size());
        }
        e[0x0E + 2 * static_cast<size_t>(i)] = static_cast<uint8_t>(0x80 | at);
        e[0x0F + 2 * static_cast<size_t>(i)] = static_cast<uint8_t>(d.size());
        std::copy(d.begin(), d.end(), e.begin() + static_cast<long>(at));
        at += d.size();
    }
    uint16_t sum = 0xAAAA;
    for (size_t w = 0; w + 1 < EepromBytes / 2; ++w) {
        sum ^= le16(&e[2 * w]);
        sum = static_cast<uint16_t>((sum << 1) | (sum >> 15));
    }
    putLe16(&e[EepromBytes - 2], sum);
    return e;
}

void EmulatedFtdiChip::powerOn() {
    latency_ = far_.latencyMs ? far_.latencyMs : 16;
    timerStartMs_ = -1e9;
    baud_ = 0;
    modemCtrl_ = 0;
    lineProps_ = 0x0008;
    flow_ = 0;
    bitMode_ = bitMask_ = eventChar_ = errorChar_ = 0;
    toController_.clear();
    toHost_.clear();
    readNextMs_ = writeNextMs_ = 0;
    if (controller_)
        controller_->powerOn();
}

ControlResult EmulatedFtdiChip::control(const SetupPacket& s, const Bytes& dataOut, double nowMs) {
    (void)dataOut;
    ControlResult r;
    auto reply = [&](Bytes data) {
        if (data.size() > s.length)
            data.resize(s.length);
        r.data = std::move(data);
    };
    switch (s.requestType) {
    case 0x80: // standard, device, IN
        if (s.request == GetDescriptor) {
            const uint8_t type = static_cast<uint8_t>(s.value >> 8), index = static_cast<uint8_t>(s.value);
            std::optional<Bytes> d;
            if (type == DescDevice)
                d = deviceDescriptor();
            else if (type == DescConfig && index == 0)
                d = configDescriptor();
            else if (type == DescString)
                d = stringDescriptor(index);
            if (!d) {
                r.stall = true;
                r.note = "get descriptor " + hex4(s.value) + ": none";
                return r;
            }
            reply(*d);
            r.note = "get descriptor " + hex4(s.value);
            return r;
        }
        if (s.request == GetStatus) {
            reply({0, 0});
            r.note = "get status";
            return r;
        }
        if (s.request == GetConfiguration) {
            reply({1});
            r.note = "get configuration";
            return r;
        }
        break;
    case 0x00: // standard, device, OUT
        if (s.request == SetConfiguration && s.value == 1) {
            r.note = "set configuration 1";
            return r;
        }
        break;
    case 0x40: // vendor, device, OUT: the serial engine
        switch (s.request) {
        case SioReset:
            if (s.value > 2)
                break;
            // 1 empties what waits for the far side, 2 what waits for the host, 0 resets the engine
            // and empties both. What the controller has not written into the chip yet stays with it.
            run(nowMs);
            if (s.value != 2)
                toController_.clear();
            if (s.value != 1)
                toHost_.clear();
            r.note = s.value == 0   ? "reset"
                     : s.value == 1 ? "purge the buffer to the serial line"
                                    : "purge the buffer to the host";
            return r;
        case SioModemCtrl:
            // The high byte says which of DTR (bit 0) and RTS (bit 1) the low byte sets.
            modemCtrl_ = static_cast<uint16_t>((modemCtrl_ & ~(s.value >> 8)) | (s.value & (s.value >> 8)));
            r.note = "modem control " + hex4(s.value);
            return r;
        case SioSetFlowCtrl:
            flow_ = static_cast<uint16_t>(s.index & 0xFF00);
            r.note = "flow control " + hex4(flow_);
            return r;
        case SioSetBaudRate: {
            baud_ = FtRBaudRate(s.value, s.index);
            char buf[48];
            std::snprintf(buf, sizeof buf, "baud rate %.0f", baud_);
            r.note = buf;
            return r;
        }
        case SioSetData:
            lineProps_ = s.value;
            r.note = "line properties " + hex4(s.value);
            return r;
        case SioSetEventChar:
            eventChar_ = static_cast<uint8_t>(s.value);
            r.note = "event char " + hex4(s.value);
            return r;
        case SioSetErrorChar:
            errorChar_ = static_cast<uint8_t>(s.value);
            r.note = "error char " + hex4(s.value);
            return r;
        case SioSetLatencyTimer:
            if ((s.value & 0xFF) == 0) // 1 to 255 ms
                break;
            latency_ = far_.latencyMs ? far_.latencyMs : static_cast<uint8_t>(s.value);
            r.note = "latency timer " + std::to_string(static_cast<uint8_t>(s.value)) +
                     (far_.latencyMs ? " (stays at " + std::to_string(latency_) + ")" : std::string());
            return r;
        case SioSetBitMode:
            bitMask_ = static_cast<uint8_t>(s.value);
            bitMode_ = static_cast<uint8_t>(s.value >> 8);
            r.note = "bit mode " + hex4(s.value);
            return r;
        case SioWriteEeprom:
        case SioEraseEeprom:
            // Accepted and forgotten: the chip's identity comes from the test bed's device list.
            r.note = "eeprom write ignored";
            return r;
        default:
            break;
        }
        break;
    case 0xC0: // vendor, device, IN
        switch (s.request) {
        case SioPollModemStatus:
            reply({ModemStatus, LineStatus});
            r.note = "modem status";
            return r;
        case SioGetLatencyTimer:
            reply({latency_});
            r.note = "get latency timer";
            return r;
        case SioReadPins:
            reply({0xFF});
            r.note = "read pins";
            return r;
        case SioReadEeprom: {
            const Bytes e = eeprom();
            const size_t at = 2 * static_cast<size_t>(s.index);
            reply(at + 1 < e.size() ? Bytes{e[at], e[at + 1]} : Bytes{0xFF, 0xFF});
            r.note = "read eeprom word " + std::to_string(s.index);
            return r;
        }
        default:
            break;
        }
        break;
    default:
        break;
    }
    r.stall = true;
    char buf[64];
    std::snprintf(buf, sizeof buf, "unknown request %02x %02x %04x %04x: stall", s.requestType, s.request,
                  s.value, s.index);
    r.note = buf;
    return r;
}

void EmulatedFtdiChip::run(double nowMs) {
    if (!controller_) {
        toController_.clear(); // a plain cable's line takes every byte at once
        return;
    }
    // The controller reads first: a command it completes by nowMs may have its reply ready by then.
    while (!toController_.empty()) {
        const double t = std::max(readNextMs_, toController_.front().ms);
        if (t > nowMs)
            break;
        controller_->receive(&toController_.front().byte, 1, t);
        toController_.pop_front();
        readNextMs_ = t + far_.byteMs;
    }
    while (controller_->pending() > 0 && (far_.toHost == 0 || toHost_.size() < far_.toHost)) {
        const double t = std::max(writeNextMs_, controller_->readyAt(1));
        if (t > nowMs)
            break;
        uint8_t b = 0;
        controller_->take(&b, 1, t);
        toHost_.push_back(b);
        writeNextMs_ = t + far_.byteMs;
        if (far_.toHost != 0 && toHost_.size() == far_.toHost && controller_->pending() > 0)
            heldOff_ = true;
    }
}

void EmulatedFtdiChip::finishReading() {
    if (!controller_)
        return;
    while (!toController_.empty()) {
        const double t = std::max(readNextMs_, toController_.front().ms);
        controller_->receive(&toController_.front().byte, 1, t);
        toController_.pop_front();
        readNextMs_ = t + far_.byteMs;
    }
}

size_t EmulatedFtdiChip::toHostWaiting(double nowMs) {
    run(nowMs);
    return toHost_.size();
}

size_t EmulatedFtdiChip::toControllerWaiting(double nowMs) {
    run(nowMs);
    return toController_.size();
}

size_t EmulatedFtdiChip::bulkOut(const uint8_t* data, size_t n, double nowMs) {
    run(nowMs);
    if (!controller_)
        return n;
    size_t taken = 0;
    while (taken < n) {
        const size_t packet = std::min(PacketSize, n - taken);
        if (far_.toController != 0 && toController_.size() + packet > far_.toController)
            break;
        for (size_t i = 0; i < packet; ++i)
            toController_.push_back({data[taken + i], nowMs});
        taken += packet;
    }
    run(nowMs);
    return taken;
}

double EmulatedFtdiChip::roomAt(size_t n) const {
    if (!controller_ || far_.toController == 0 || toController_.size() + n <= far_.toController)
        return 0;
    if (n > far_.toController)
        return std::numeric_limits<double>::infinity();
    // The controller reads the bytes in the buffer one after the other from readNextMs_ on.
    const size_t reads = toController_.size() + n - far_.toController;
    double t = readNextMs_;
    for (size_t i = 0; i < reads; ++i)
        t = std::max(t, toController_[i].ms) + (i + 1 < reads ? far_.byteMs : 0);
    return t;
}

double EmulatedFtdiChip::waitingAt(size_t k) const {
    if (toHost_.size() >= k)
        return 0;
    if (!controller_ || (far_.toHost != 0 && k > far_.toHost))
        return std::numeric_limits<double>::infinity();
    // The controller's bytes still to come, each when it is ready and the controller's pace allows.
    double t = writeNextMs_;
    const size_t more = k - toHost_.size();
    for (size_t j = 1; j <= more; ++j) {
        t = std::max(t, controller_->readyAt(j));
        if (j < more)
            t += far_.byteMs;
    }
    // The bytes still being read may end a command, whose reply may come sooner than any queued now.
    if (!toController_.empty()) {
        double read = readNextMs_;
        for (size_t i = 0; i < toController_.size(); ++i)
            read = std::max(read, toController_[i].ms) + (i + 1 < toController_.size() ? far_.byteMs : 0);
        t = std::min(t, read);
    }
    return t;
}

void EmulatedFtdiChip::takePacket(Bytes& urb, size_t n, double nowMs) {
    urb.push_back(ModemStatus);
    urb.push_back(LineStatus);
    const bool wasFull = far_.toHost != 0 && toHost_.size() >= far_.toHost;
    for (size_t i = 0; i < n; ++i) {
        urb.push_back(toHost_.front());
        toHost_.pop_front();
    }
    // A controller held off by the full buffer writes on as soon as there is room.
    if (wasFull && n > 0)
        writeNextMs_ = std::max(writeNextMs_, nowMs);
    timerStartMs_ = nowMs;
    run(nowMs);
}

bool EmulatedFtdiChip::fillIn(Bytes& urb, size_t capacity, double nowMs, double& wakeMs) {
    for (;;) {
        const size_t room = capacity > urb.size() ? capacity - urb.size() : 0;
        if (room < 2)
            return true;
        const size_t avail = toHostWaiting(nowMs);
        if (avail >= PacketData && room >= PacketSize) {
            // A full packet leaves at once; the transfer goes on until a short one or until it is full.
            takePacket(urb, PacketData, nowMs);
            if (urb.size() == capacity)
                return true;
            continue;
        }
        if (nowMs >= timerStartMs_ + latency_ || room < PacketSize) {
            // The latency timer ran out: whatever waits goes in a short packet, which ends the transfer.
            takePacket(urb, std::min(avail, room - 2), nowMs);
            return true;
        }
        wakeMs = std::min(timerStartMs_ + latency_, std::max(nowMs, waitingAt(PacketData)));
        return false;
    }
}

} // namespace tarnix::usbbed
