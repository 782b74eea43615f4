/*
 * Wraps another FTDI driver so that each call passes through unchanged and is then written as one
 * timestamped line to a trace file. The file also records the clock's pauses and, on request, the
 * begin and end of link transactions. Each driver method calls the inner driver first and logs its
 * status and results afterwards, so a line follows the call it records. Pauses arrive through the
 * onPause hook of one clock at a time, and transaction marks through a link-guard observer; both
 * are removed in the destructor. With no open file nothing is written, but the calls still reach
 * the inner driver.
 */
#include "link/LinkTrace.h"

#include "base/Pacer.h"
#include "base/Text.h"

namespace tarnix {

// start_ is taken from the program's pacer here, and each line's time is the current clock's nowMs
// minus it.
TracingFtdiDriver::TracingFtdiDriver(std::unique_ptr<FtdiDriver> inner, const std::string& path)
    : inner_(std::move(inner)), clock_(&pacer()), start_(pacer().nowMs()) {
    file_ = std::fopen(path.c_str(), "w");
    // The pause hook is set only when the file opened, so a failed trace leaves the pacer's hook
    // alone.
    if (file_)
        clock_->onPause = [this](int ms) { line("pause", std::to_string(ms), FT_OK); };
}

void TracingFtdiDriver::useClock(Pacer& clock) {
    // Moves the pause hook from the old clock to the new one; passing the same clock again changes
    // nothing. The inner driver is switched in every case.
    if (&clock != clock_ && file_) {
        clock_->onPause = nullptr;
        clock.onPause = [this](int ms) { line("pause", std::to_string(ms), FT_OK); };
    }
    clock_ = &clock;
    inner_->useClock(clock);
}

void TracingFtdiDriver::markTransactions() {
    // Repeated calls add no second observer, and without a file none is added.
    if (observer_ || !file_)
        return;
    observer_ = linkGuard().addObserver([this](LinkEvent e, const LinkTransactionInfo& t) {
        // Change events (input or waiting-for-user updates) are not traced.
        if (e != LinkEvent::Change)
            line(e == LinkEvent::Begin ? "begin" : "end", t.name, FT_OK);
    });
}

TracingFtdiDriver::~TracingFtdiDriver() {
    if (observer_)
        linkGuard().removeObserver(observer_);
    if (file_) {
        // The hook captures this, so it is cleared before the object goes.
        clock_->onPause = nullptr;
        std::fclose(file_);
    }
}

void TracingFtdiDriver::line(const std::string& op, const std::string& details, FtStatus status) {
    if (!file_)
        return;
    std::string text = op;
    if (!details.empty())
        text += " " + details;
    if (status != FT_OK)
        text += " status " + std::to_string(status);
    // For example, a successful purge 12.3456 ms after start prints "12.346 purge rx".
    std::fprintf(file_, "%.3f %s\n", clock_->nowMs() - start_, text.c_str());
    // Flushed line by line: the trace is most wanted when the program does not end normally.
    std::fflush(file_);
}

FtResult TracingFtdiDriver::deviceCount(uint32_t& count) {
    FtResult s = inner_->deviceCount(count);
    // The out value is printed only on success, since a failed call may leave it unset; a failure
    // prints 0 and the status.
    line("list", "count -> " + std::to_string(s == FT_OK ? count : 0), s);
    return s;
}

FtStatus TracingFtdiDriver::description(uint32_t index, std::string& text) {
    FtStatus s = inner_->description(index, text);
    line("list", std::to_string(index) + " description" + (s == FT_OK ? " \"" + text + "\"" : ""), s);
    return s;
}

FtStatus TracingFtdiDriver::serialNumber(uint32_t index, std::string& text) {
    FtStatus s = inner_->serialNumber(index, text);
    line("list", std::to_string(index) + " serial" + (s == FT_OK ? " " + text : ""), s);
    return s;
}

FtResult TracingFtdiDriver::openBySerial(const std::string& serial, FtHandle& handle) {
    FtResult s = inner_->openBySerial(serial, handle);
    line("open", serial, s);
    return s;
}

FtResult TracingFtdiDriver::openByIndex(uint32_t index, FtHandle& handle) {
    FtResult s = inner_->openByIndex(index, handle);
    line("open", "#" + std::to_string(index), s);
    return s;
}

FtStatus TracingFtdiDriver::close(FtHandle handle) {
    FtStatus s = inner_->close(handle);
    line("close", "", s);
    return s;
}

FtStatus TracingFtdiDriver::reset(FtHandle handle) {
    FtStatus s = inner_->reset(handle);
    line("reset", "", s);
    return s;
}

FtStatus TracingFtdiDriver::purgeRx(FtHandle handle) {
    FtStatus s = inner_->purgeRx(handle);
    line("purge", "rx", s);
    return s;
}

FtStatus TracingFtdiDriver::setTimeouts(FtHandle handle, uint32_t readMs, uint32_t writeMs) {
    FtStatus s = inner_->setTimeouts(handle, readMs, writeMs);
    line("timeouts", std::to_string(readMs) + " " + std::to_string(writeMs), s);
    return s;
}

FtStatus TracingFtdiDriver::queueStatus(FtHandle handle, uint32_t& rxBytes) {
    FtStatus s = inner_->queueStatus(handle, rxBytes);
    line("queue", "-> " + std::to_string(s == FT_OK ? rxBytes : 0), s);
    return s;
}

FtStatus TracingFtdiDriver::write(FtHandle handle, const uint8_t* data, uint32_t n, uint32_t& written) {
    // Zeroed first so the trace shows 0 when the inner driver fails without setting it; "->
    // written" appears only on a short write.
    written = 0;
    FtStatus s = inner_->write(handle, data, n, written);
    std::string d = std::to_string(n);
    if (written != n)
        d += " -> " + std::to_string(written);
    if (n)
        d += " " + hexBytes(data, n);
    line("write", d, s);
    return s;
}

FtStatus TracingFtdiDriver::read(FtHandle handle, uint8_t* data, uint32_t n, uint32_t& got) {
    got = 0;
    FtStatus s = inner_->read(handle, data, n, got);
    std::string d = std::to_string(n) + " -> " + std::to_string(got);
    if (got)
        d += " " + hexBytes(data, got);
    line("read", d, s);
    return s;
}

} // namespace tarnix
