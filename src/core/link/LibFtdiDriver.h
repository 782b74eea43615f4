#pragma once
// The real driver: FTDI devices through libftdi1.
#include "link/FtdiDriver.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct libusb_device;
struct libusb_device_handle;

namespace tarnix {

// Why libftdi could not open a device, from its result and error text: no permission to the device
// node (the udev rule is missing), or the device is claimed by another program.
enum class FtdiOpenFailure { NotFound, NoPermission, InUse, Other };
FtdiOpenFailure classifyFtdiOpenFailure(int result, std::string_view errorText);

class LibFtdiDriver : public FtdiDriver {
public:
    LibFtdiDriver();
    ~LibFtdiDriver() override;

    FtResult deviceCount(uint32_t& count) override;
    FtStatus description(uint32_t index, std::string& text) override;
    FtStatus serialNumber(uint32_t index, std::string& text) override;
    FtResult openBySerial(const std::string& serial, FtHandle& handle) override;
    FtResult openByIndex(uint32_t index, FtHandle& handle) override;
    // What the last list or open returned beside its status.
    bool deviceInUse() const { return inUse_; }
    FtStatus close(FtHandle handle) override;
    FtStatus reset(FtHandle handle) override;
    FtStatus purgeRx(FtHandle handle) override;
    FtStatus setTimeouts(FtHandle handle, uint32_t readMs, uint32_t writeMs) override;
    FtStatus queueStatus(FtHandle handle, uint32_t& rxBytes) override;
    FtStatus write(FtHandle handle, const uint8_t* data, uint32_t n, uint32_t& written) override;
    FtStatus read(FtHandle handle, uint8_t* data, uint32_t n, uint32_t& got) override;
    std::string accessProblem() const { return problem_; }

    // What the driver asked of the bus, and the time spent in its calls that move bytes (write, read,
    // queue status, purge, reset).
    struct Stats {
        long bulkIn = 0, bulkOut = 0, control = 0;
        double insideMs = 0;
        long transfers() const { return bulkIn + bulkOut + control; }
    };
    const Stats& stats() const { return stats_; }
    // The stats are appended to this file, one line, when the driver goes (for the benchmarks).
    void setStatsFile(std::string path) { statsFile_ = std::move(path); }

    struct Open;

private:
    struct Listed {
        std::string description, serial;
        bool denied = false;
        uint8_t bus = 0, address = 0; // where the device sits on the USB
    };
    Open* find(FtHandle h);
    static void readStrings(libusb_device* dev, libusb_device_handle* h, Listed& l);
    // After an open attempt: the handle of an opened device, or the status of a failed one (with
    // the access problem or the in-use flag set).
    FtResult finishOpen(std::unique_ptr<Open> o, int result, FtHandle& handle);
    // status with what stands in the way of using a device now.
    FtResult result(FtStatus status) const;

    std::vector<Listed> listed_;
    std::map<FtHandle, std::unique_ptr<Open>> open_;
    FtHandle next_ = 1;
    std::string problem_;
    bool inUse_ = false;
    Stats stats_;
    std::string statsFile_;
    struct Inside { // adds the time of one call to the stats
        explicit Inside(Stats& s);
        ~Inside();
        Stats& stats;
        std::chrono::steady_clock::time_point start;
    };
};

} // namespace tarnix
