#pragma once
// The simulated controllers of the test environment seen through another driver (the link trace), so
// that a window test reads what went on the wire.
#include "link/FtdiDriver.h"

#include <cstdint>
#include <string>

namespace tarnix {

// Passes every call on to a driver someone else owns.
class BorrowedDriver : public FtdiDriver {
public:
    explicit BorrowedDriver(FtdiDriver& d) : d_(d) {}
    FtResult deviceCount(uint32_t& count) override { return d_.deviceCount(count); }
    FtStatus description(uint32_t i, std::string& t) override { return d_.description(i, t); }
    FtStatus serialNumber(uint32_t i, std::string& t) override { return d_.serialNumber(i, t); }
    FtResult openBySerial(const std::string& s, FtHandle& h) override { return d_.openBySerial(s, h); }
    FtResult openByIndex(uint32_t i, FtHandle& h) override { return d_.openByIndex(i, h); }
    FtStatus close(FtHandle h) override { return d_.close(h); }
    FtStatus reset(FtHandle h) override { return d_.reset(h); }
    FtStatus purgeRx(FtHandle h) override { return d_.purgeRx(h); }
    FtStatus setTimeouts(FtHandle h, uint32_t r, uint32_t w) override { return d_.setTimeouts(h, r, w); }
    FtStatus queueStatus(FtHandle h, uint32_t& n) override { return d_.queueStatus(h, n); }
    FtStatus write(FtHandle h, const uint8_t* p, uint32_t n, uint32_t& w) override {
        return d_.write(h, p, n, w);
    }
    FtStatus read(FtHandle h, uint8_t* p, uint32_t n, uint32_t& g) override { return d_.read(h, p, n, g); }
    void useClock(Pacer& clock) override { d_.useClock(clock); }

private:
    FtdiDriver& d_;
};

} // namespace tarnix
