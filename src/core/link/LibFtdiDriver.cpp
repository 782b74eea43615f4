#include "link/LibFtdiDriver.h"

#include "link/UUsb.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <tuple>
#include <vector>

namespace tarnix {

namespace {

constexpr int FtdiVendor = 0x0403;
// FT245R/FT232R, FT2232, FT4232, FT232H, FT-X.
constexpr int FtdiProducts[] = {0x6001, 0x6010, 0x6011, 0x6014, 0x6015};
// Short replies must not wait in the chip for the default 16 ms.
constexpr unsigned char LatencyMs = 2;

std::string permissionText() {
    return std::string("no permission to use the FTDI device: install the udev rule ") + UdevRuleName +
           " and plug the Kelvox in again";
}

using Clock = std::chrono::steady_clock;

// The longest a single transfer may take before it counts as stalled (a poll of the chip returns
// within its latency time).
constexpr int StallGuardMs = 100;

} // namespace

FtdiOpenFailure classifyFtdiOpenFailure(int result, std::string_view errorText) {
    // libftdi: -3 no such device, -4 the USB device could not be opened (on Linux a device node we
    // may not use), -5 the interface could not be claimed (another program, or the serial driver,
    // holds it); a failed claim after a refused driver detach says "inappropriate permissions".
    if (errorText.find("permission") != std::string_view::npos)
        return FtdiOpenFailure::NoPermission;
    switch (result) {
    case -3:
        return FtdiOpenFailure::NotFound;
    case -4:
        return FtdiOpenFailure::NoPermission;
    case -5:
        return FtdiOpenFailure::InUse;
    default:
        return FtdiOpenFailure::Other;
    }
}

struct LibFtdiDriver::Open {
    ftdi_context* ctx = nullptr;
    std::deque<uint8_t> rx; // bytes read from the chip and not yet handed out
    uint32_t readTimeoutMs = 0;

    // A context for one device. The kernel's serial driver (ftdi_sio) takes every FTDI chip, the
    // Kelvox's too, and has to let go of it before the chip can be used here; it gets the chip back when
    // the link closes (libusb detaches it as the interface is claimed and attaches it again as the
    // interface is released, in ftdi_usb_close), so that the chip is a serial port again afterwards, as
    // it was before the program took it. Left detached (libftdi's default), the chip would stay without a
    // driver until it is plugged in again.
    bool start() {
        ctx = ftdi_new();
        if (ctx)
            ctx->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
        return ctx != nullptr;
    }

    // A stalled endpoint stays halted until the host clears it: without this every later transfer on it
    // fails too, and the link could never be used again until the device is plugged in again. The
    // transfer that met the stall still fails. (libftdi names the endpoints from the chip's side:
    // in_ep is the one the host writes to.)
    void clearHalt(int endpoint) {
        if (ctx && ctx->usb_dev)
            libusb_clear_halt(ctx->usb_dev, static_cast<unsigned char>(endpoint));
    }

    ~Open() {
        if (ctx) {
            finishWrite();
            ftdi_usb_close(ctx);
            ftdi_free(ctx);
        }
    }

    // A write goes out behind the caller's back: the call returns once its transfer is on its way, and
    // the next call waits for it first. On a full-speed bus a transfer is done only at the end of its
    // frame, up to 1 ms after it went; the program mostly pauses after a write, and that wait then
    // falls into the pause instead of adding to it.
    libusb_transfer* writing = nullptr;
    int writeDone = 0;
    Clock::time_point writeDeadline;
    std::vector<uint8_t> writeData;

    bool startWrite(const uint8_t* data, uint32_t n) {
        writeData.assign(data, data + n);
        writing = libusb_alloc_transfer(0);
        if (!writing)
            return false;
        writeDone = 0;
        libusb_fill_bulk_transfer(
            writing, ctx->usb_dev, static_cast<unsigned char>(ctx->in_ep), writeData.data(),
            static_cast<int>(n), [](libusb_transfer* done) { *static_cast<int*>(done->user_data) = 1; },
            &writeDone, 0);
        // Its time-out is kept here: libusb would cancel a transfer that ended while the program paused
        // if it looked at the time-out before at the transfer.
        writeDeadline = Clock::now() + std::chrono::milliseconds(ctx->usb_write_timeout);
        if (libusb_submit_transfer(writing) < 0) {
            libusb_free_transfer(writing);
            writing = nullptr;
            clearHalt(ctx->in_ep);
            return false;
        }
        return true;
    }

    // Waits for the write on its way; false when it did not go whole (the call that waited then fails).
    bool finishWrite() {
        if (!writing)
            return true;
        timeval none{0, 0};
        libusb_handle_events_timeout_completed(ctx->usb_ctx, &none, &writeDone);
        bool cancelled = false;
        while (!writeDone) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(writeDeadline - Clock::now());
            if (left.count() <= 0 && !cancelled) {
                libusb_cancel_transfer(writing);
                cancelled = true;
            }
            timeval tv{0, cancelled ? 100000 : static_cast<suseconds_t>(left.count() % 1000000)};
            tv.tv_sec = cancelled ? 0 : static_cast<time_t>(left.count() / 1000000);
            libusb_handle_events_timeout_completed(ctx->usb_ctx, &tv, &writeDone);
        }
        const bool whole =
            writing->status == LIBUSB_TRANSFER_COMPLETED && writing->actual_length == writing->length;
        libusb_free_transfer(writing);
        writing = nullptr;
        // A stalled endpoint is cleared; clearing a halt that is not there does no harm.
        if (!whole)
            clearHalt(ctx->in_ep);
        return whole;
    }

    // One IN transfer for up to want bytes, ended by the chip's first short packet (at the latest one
    // latency period after its last packet), by the transfer filling, or at the deadline, when it is
    // cancelled and keeps the packets that came. The status bytes heading each packet are dropped.
    // False when the device no longer answers. Asking for no more packets than the missing bytes need
    // matters: with room for more, a transfer that got them would wait for the chip's next short packet.
    // (libftdi's own read goes on reading while bytes keep coming, past any deadline.)
    bool poll(size_t want, Clock::time_point deadline, LibFtdiDriver::Stats& stats) {
        const size_t packet = ctx->max_packet_size > 2 ? ctx->max_packet_size : 64;
        const size_t packets =
            std::clamp<size_t>((want + packet - 3) / (packet - 2), 1, sizeof buffer / packet);
        libusb_transfer* t = libusb_alloc_transfer(0);
        if (!t)
            return false;
        int completed = 0;
        libusb_fill_bulk_transfer(
            t, ctx->usb_dev, static_cast<unsigned char>(ctx->out_ep), buffer,
            static_cast<int>(packets * packet),
            [](libusb_transfer* done) { *static_cast<int*>(done->user_data) = 1; }, &completed, 0);
        if (libusb_submit_transfer(t) < 0) {
            libusb_free_transfer(t);
            return false;
        }
        ++stats.bulkIn;
        bool cancelled = false;
        while (!completed) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0 && !cancelled) {
                libusb_cancel_transfer(t); // it may have just ended; the callback comes either way
                cancelled = true;
                continue;
            }
            if (cancelled) {
                libusb_handle_events_completed(ctx->usb_ctx, &completed);
                continue;
            }
            // Whole milliseconds: libusb rounds a wait up to the next one. The last fraction of a
            // millisecond is waited out in waits of none.
            timeval tv{0, static_cast<suseconds_t>((left.count() / 1000) * 1000)};
            tv.tv_sec = tv.tv_usec / 1000000;
            tv.tv_usec %= 1000000;
            libusb_handle_events_timeout_completed(ctx->usb_ctx, &tv, &completed);
        }
        const libusb_transfer_status status = t->status;
        const size_t got = static_cast<size_t>(std::max(t->actual_length, 0));
        libusb_free_transfer(t);
        if (status == LIBUSB_TRANSFER_STALL)
            clearHalt(ctx->out_ep);
        if (status != LIBUSB_TRANSFER_COMPLETED && status != LIBUSB_TRANSFER_CANCELLED &&
            status != LIBUSB_TRANSFER_TIMED_OUT)
            return false;
        for (size_t at = 0; at < got; at += packet) {
            const size_t end = std::min(got, at + packet);
            if (end > at + 2)
                rx.insert(rx.end(), buffer + at + 2, buffer + end);
        }
        return true;
    }

    unsigned char buffer[4096];
};

namespace {

// A string descriptor as text; empty when the device has none (index 0) or it cannot be read.
std::string stringDescriptor(libusb_device_handle* h, uint8_t index) {
    unsigned char text[128] = {0};
    if (index == 0 || libusb_get_string_descriptor_ascii(h, index, text, sizeof text) < 0)
        return {};
    return reinterpret_cast<const char*>(text);
}

} // namespace

void LibFtdiDriver::readStrings(libusb_device* dev, libusb_device_handle* h, Listed& l) {
    // Straight from the open handle: a chip without a serial number (index 0) lists with an empty one.
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(dev, &d) < 0)
        return;
    l.description = stringDescriptor(h, d.iProduct);
    l.serial = stringDescriptor(h, d.iSerialNumber);
}

LibFtdiDriver::LibFtdiDriver() = default;

LibFtdiDriver::~LibFtdiDriver() {
    open_.clear();
    if (statsFile_.empty())
        return;
    if (std::FILE* f = std::fopen(statsFile_.c_str(), "a")) {
        const long transfers = stats_.transfers();
        std::fprintf(f,
                     "driver: %ld transfers (bulk in %ld, bulk out %ld, control %ld), %.3f ms inside, %.1f "
                     "us a transfer\n",
                     transfers, stats_.bulkIn, stats_.bulkOut, stats_.control, stats_.insideMs,
                     transfers > 0 ? stats_.insideMs * 1000 / static_cast<double>(transfers) : 0.0);
        std::fclose(f);
    }
}

LibFtdiDriver::Inside::Inside(Stats& s) : stats(s), start(Clock::now()) {}

LibFtdiDriver::Inside::~Inside() {
    stats.insideMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

LibFtdiDriver::Open* LibFtdiDriver::find(FtHandle h) {
    auto it = open_.find(h);
    return it == open_.end() ? nullptr : it->second.get();
}

FtResult LibFtdiDriver::result(FtStatus status) const {
    FtResult r(status);
    r.accessProblem = problem_;
    r.inUse = inUse_;
    return r;
}

FtResult LibFtdiDriver::deviceCount(uint32_t& count) {
    count = 0;
    listed_.clear();
    problem_.clear();
    inUse_ = false;
    ftdi_context* ctx = ftdi_new();
    if (!ctx)
        return FT_INSUFFICIENT_RESOURCES;
    for (int product : FtdiProducts) {
        ftdi_device_list* list = nullptr;
        if (ftdi_usb_find_all(ctx, &list, FtdiVendor, product) < 0)
            continue;
        for (ftdi_device_list* node = list; node; node = node->next) {
            Listed l;
            l.bus = libusb_get_bus_number(node->dev);
            l.address = libusb_get_device_address(node->dev);
            libusb_device_handle* h = nullptr;
            int r = libusb_open(node->dev, &h);
            if (r == LIBUSB_ERROR_ACCESS) {
                l.denied = true;
                problem_ = permissionText();
            } else if (r == 0) {
                readStrings(node->dev, h, l);
                libusb_close(h);
            }
            listed_.push_back(l);
        }
        ftdi_list_free(&list);
    }
    // In the order the devices sit on the bus (libusb lists the newest first), so that the list, and the
    // choice among several, keeps its order from one search to the next.
    std::stable_sort(listed_.begin(), listed_.end(), [](const Listed& a, const Listed& b) {
        return std::tie(a.bus, a.address) < std::tie(b.bus, b.address);
    });
    ftdi_free(ctx);
    count = static_cast<uint32_t>(listed_.size());
    return result(FT_OK);
}

FtStatus LibFtdiDriver::description(uint32_t index, std::string& text) {
    if (index >= listed_.size())
        return FT_DEVICE_NOT_FOUND;
    if (listed_[index].denied)
        return FT_DEVICE_NOT_OPENED;
    text = listed_[index].description;
    return FT_OK;
}

FtStatus LibFtdiDriver::serialNumber(uint32_t index, std::string& text) {
    if (index >= listed_.size())
        return FT_DEVICE_NOT_FOUND;
    if (listed_[index].denied)
        return FT_DEVICE_NOT_OPENED;
    text = listed_[index].serial;
    return FT_OK;
}

FtResult LibFtdiDriver::openBySerial(const std::string& serial, FtHandle& handle) {
    // libftdi takes an empty serial number as "any": it would open the first FTDI device.
    if (serial.empty())
        return FT_INVALID_PARAMETER;
    auto o = std::make_unique<Open>();
    if (!o->start())
        return FT_INSUFFICIENT_RESOURCES;
    int r = -3;
    for (int product : FtdiProducts) {
        r = ftdi_usb_open_desc(o->ctx, FtdiVendor, product, nullptr, serial.c_str());
        if (r != -3) // -3: no such device with this product id
            break;
    }
    return finishOpen(std::move(o), r, handle);
}

FtResult LibFtdiDriver::openByIndex(uint32_t index, FtHandle& handle) {
    if (index >= listed_.size())
        return FT_DEVICE_NOT_FOUND;
    const Listed& l = listed_[index];
    if (l.denied) {
        problem_ = permissionText();
        return result(FT_DEVICE_NOT_OPENED);
    }
    auto o = std::make_unique<Open>();
    if (!o->start())
        return FT_INSUFFICIENT_RESOURCES;
    // The device at the bus address the list found, not the first with a matching serial number.
    int r = ftdi_usb_open_bus_addr(o->ctx, l.bus, l.address);
    return finishOpen(std::move(o), r, handle);
}

FtResult LibFtdiDriver::finishOpen(std::unique_ptr<Open> o, int r, FtHandle& handle) {
    inUse_ = false;
    if (r < 0) {
        const std::string error = ftdi_get_error_string(o->ctx);
        ftdi_free(o->ctx);
        o->ctx = nullptr;
        switch (classifyFtdiOpenFailure(r, error)) {
        case FtdiOpenFailure::NoPermission:
            problem_ = permissionText();
            return result(FT_DEVICE_NOT_OPENED);
        case FtdiOpenFailure::InUse:
            inUse_ = true;
            return result(FT_DEVICE_NOT_OPENED);
        case FtdiOpenFailure::NotFound:
        case FtdiOpenFailure::Other:
            break;
        }
        return FT_DEVICE_NOT_FOUND;
    }
    ftdi_set_latency_timer(o->ctx, LatencyMs);
    // Endpoints an earlier program left halted start clean.
    o->clearHalt(o->ctx->in_ep);
    o->clearHalt(o->ctx->out_ep);
    // Each poll of the chip returns within its latency time; this only bounds a stalled transfer.
    o->ctx->usb_read_timeout = StallGuardMs;
    handle = next_++;
    open_[handle] = std::move(o);
    return FT_OK;
}

FtStatus LibFtdiDriver::close(FtHandle handle) {
    auto it = open_.find(handle);
    if (it == open_.end())
        return FT_INVALID_HANDLE;
    open_.erase(it);
    return FT_OK;
}

FtStatus LibFtdiDriver::reset(FtHandle handle) {
    Inside inside(stats_);
    Open* o = find(handle);
    if (!o)
        return FT_INVALID_HANDLE;
    if (!o->finishWrite())
        return FT_IO_ERROR;
    o->rx.clear();
    ++stats_.control;
    return ftdi_usb_reset(o->ctx) < 0 ? FT_IO_ERROR : FT_OK;
}

FtStatus LibFtdiDriver::purgeRx(FtHandle handle) {
    Inside inside(stats_);
    Open* o = find(handle);
    if (!o)
        return FT_INVALID_HANDLE;
    if (!o->finishWrite())
        return FT_IO_ERROR;
    o->rx.clear();
    ++stats_.control;
    return ftdi_tciflush(o->ctx) < 0 ? FT_IO_ERROR : FT_OK;
}

FtStatus LibFtdiDriver::setTimeouts(FtHandle handle, uint32_t readMs, uint32_t writeMs) {
    Open* o = find(handle);
    if (!o)
        return FT_INVALID_HANDLE;
    o->readTimeoutMs = readMs;
    o->ctx->usb_write_timeout = writeMs > 0 ? static_cast<int>(writeMs) : 5000;
    return FT_OK;
}

FtStatus LibFtdiDriver::queueStatus(FtHandle handle, uint32_t& rxBytes) {
    Inside inside(stats_);
    Open* o = find(handle);
    if (!o)
        return FT_INVALID_HANDLE;
    if (!o->finishWrite())
        return FT_IO_ERROR;
    // One transfer: it ends within a latency period, with what the chip holds.
    if (!o->poll(sizeof o->buffer, Clock::now() + std::chrono::milliseconds(StallGuardMs), stats_))
        return FT_IO_ERROR;
    rxBytes = static_cast<uint32_t>(o->rx.size());
    return FT_OK;
}

FtStatus LibFtdiDriver::write(FtHandle handle, const uint8_t* data, uint32_t n, uint32_t& written) {
    Inside inside(stats_);
    written = 0;
    Open* o = find(handle);
    if (!o)
        return FT_INVALID_HANDLE;
    if (n == 0)
        return FT_OK;
    if (!o->finishWrite() || !o->startWrite(data, n))
        return FT_IO_ERROR;
    ++stats_.bulkOut;
    written = n;
    return FT_OK;
}

FtStatus LibFtdiDriver::read(FtHandle handle, uint8_t* data, uint32_t n, uint32_t& got) {
    Inside inside(stats_);
    got = 0;
    Open* o = find(handle);
    if (!o)
        return FT_INVALID_HANDLE;
    if (!o->finishWrite())
        return FT_IO_ERROR;
    FtStatus status = FT_OK;
    // Without a time-out, one transfer (bounded against a stalled one).
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(o->readTimeoutMs > 0 ? o->readTimeoutMs : StallGuardMs);
    while (o->rx.size() < n) {
        // Each transfer waits no longer than what is left of the time-out, so the read returns at it.
        if (!o->poll(n - o->rx.size(), deadline, stats_)) {
            status = FT_IO_ERROR;
            break;
        }
        if (o->readTimeoutMs == 0 || Clock::now() >= deadline)
            break;
    }
    got = static_cast<uint32_t>(std::min<size_t>(n, o->rx.size()));
    std::copy_n(o->rx.begin(), got, data);
    o->rx.erase(o->rx.begin(), o->rx.begin() + got);
    return status;
}

} // namespace tarnix
