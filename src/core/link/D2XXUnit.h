#pragma once
// The device layer of the link: one call per driver call, the buffers every read and write passes
// through, the counts of the last queries, and the error reporter. The link object (TUsb) is one;
// everything here is its own state, nothing is program-wide.
#include "link/FtdiDriver.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace tarnix {

class Pacer;

constexpr size_t D2XXBufferSize = 20480;

// The text ReportDeviceError appends to the name for a status.
std::string DeviceErrorText(FtStatus status);

class D2XXUnit {
public:
    // Where the driver-error reports go ("<name> - <status text>").
    using ErrorSink = std::function<void(const std::string&)>;

    D2XXUnit() = default;
    D2XXUnit(const D2XXUnit&) = delete;
    D2XXUnit& operator=(const D2XXUnit&) = delete;

    // The driver every call talks to (not owned). With none installed every call fails with
    // FT_DEVICE_NOT_FOUND and the device count is 0. The driver is given the link's clock.
    void setDriver(FtdiDriver* driver);
    FtdiDriver* driver() const { return driver_; }

    // The clock of every pause on the link and of the driver (not owned); nullptr: the program's pacer.
    void setClock(Pacer* clock);
    Pacer& Clock() const;

    // Where ReportDeviceError's texts go; with none they are dropped.
    void setErrorSink(ErrorSink sink) { errorSink_ = std::move(sink); }

    FtStatus GetFTDeviceCount();
    FtStatus GetFTDeviceSerialNo(uint32_t index);
    FtStatus GetFTDeviceDescription(uint32_t index);
    // An empty serial number is refused (FT_INVALID_PARAMETER): it would open whichever device comes first.
    FtStatus Open_USB_Device_By_Serial_Number(const std::string& serial);
    // The device at index of the last count.
    FtStatus Open_USB_Device_By_Index(uint32_t index);
    FtStatus CloseDevice();
    FtStatus ResetDevice();
    FtStatus PurgeRx();
    FtStatus SetDeviceTimeouts(uint32_t readMs, uint32_t writeMs);
    FtStatus GetQueueStatus();
    // Writes the first n bytes of OutBuffer; returns the count written.
    uint32_t WriteDeviceBuffer(uint32_t n);
    // Reads up to n bytes into InBuffer; returns the count read.
    uint32_t ReadDeviceBuffer(uint32_t n);

    // Sends "<name> - <status text>" to the error sink, unless reports are off or the status is 0.
    void ReportDeviceError(const std::string& name, FtStatus status) const;

    // Why the last list or open found no usable device, as the driver told it with its result:
    // something the user must do (a missing permission), empty when there is nothing to tell.
    const std::string& AccessProblem() const { return accessProblem_; }
    // The last open failed because another program holds the device.
    bool DeviceInUse() const { return deviceInUse_; }

    FtHandle DeviceHandle = 0;
    std::array<uint8_t, D2XXBufferSize> InBuffer{};  // every read lands here first
    std::array<uint8_t, D2XXBufferSize> OutBuffer{}; // every write is assembled here
    std::array<char, 50> DeviceStringBuffer{};
    std::string DeviceString;       // the last serial number or description read
    uint32_t FtDeviceCount = 0;     // FTDI devices found by the last count
    uint32_t RxQueueBytes = 0;      // bytes waiting, from the last queue query
    FtStatus IoStatus = FT_OK;      // status of the last read or write
    bool ErrorReportEnabled = true; // off: driver errors are results only

private:
    FtStatus checked(FtStatus status, const char* name) const;
    FtStatus opened(const FtResult& r, FtHandle h, const char* name);
    std::string bufferText();
    void toBuffer(const std::string& text);

    FtdiDriver* driver_ = nullptr;
    Pacer* clock_ = nullptr;
    ErrorSink errorSink_;
    std::string accessProblem_;
    bool deviceInUse_ = false;
};

} // namespace tarnix
