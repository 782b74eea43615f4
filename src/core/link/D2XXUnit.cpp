/*
 * Wraps an FtdiDriver in D2XX-style calls that leave their results in public fields (handle,
 * device count, device string, queue bytes, I/O status) and in fixed in and out buffers. Every
 * status passes through checked, which sends a non-OK status with the call's name to the error
 * sink when reporting is enabled. Reset, purge, timeouts, queue, read and write first ask
 * linkGuard for permission; when it refuses, they return FT_IO_ERROR without reaching the driver
 * or reporting. A driver must be set before the count, open and I/O calls; with none, they fail
 * with FT_DEVICE_NOT_FOUND or FT_INVALID_HANDLE.
 */
#include "link/D2XXUnit.h"

#include "base/Pacer.h"
#include "link/LinkGuard.h"

#include <algorithm>
#include <cstring>

namespace tarnix {

void D2XXUnit::setDriver(FtdiDriver* d) {
    driver_ = d;
    // A new driver starts with no open handle and no access problem or in-use flag from the old
    // one.
    DeviceHandle = 0;
    accessProblem_.clear();
    deviceInUse_ = false;
    if (driver_)
        driver_->useClock(Clock());
}

void D2XXUnit::setClock(Pacer* clock) {
    clock_ = clock;
    if (driver_)
        driver_->useClock(Clock());
}

Pacer& D2XXUnit::Clock() const {
    // Without a clock of its own, the global pacer is used.
    return clock_ ? *clock_ : pacer();
}

FtStatus D2XXUnit::checked(FtStatus status, const char* name) const {
    if (status != FT_OK)
        ReportDeviceError(name, status);
    return status;
}

// The buffer text up to its first NUL, at most 49 characters.
std::string D2XXUnit::bufferText() {
    // Forcing the last byte to NUL keeps the string constructor inside the array even if the
    // buffer was filled to its end.
    DeviceStringBuffer[DeviceStringBuffer.size() - 1] = '\0';
    return std::string(DeviceStringBuffer.data());
}

void D2XXUnit::toBuffer(const std::string& text) {
    // Longer text is cut: a 60-character serial keeps its first 49 characters.
    size_t n = std::min(text.size(), DeviceStringBuffer.size() - 1);
    std::memcpy(DeviceStringBuffer.data(), text.data(), n);
    DeviceStringBuffer[n] = '\0';
}

FtStatus D2XXUnit::GetFTDeviceCount() {
    if (!driver_) {
        FtDeviceCount = 0;
        accessProblem_.clear();
        deviceInUse_ = false;
        return checked(FT_DEVICE_NOT_FOUND, "GetFTDeviceCount");
    }
    uint32_t n = 0;
    const FtResult r = driver_->deviceCount(n);
    // A failed count leaves FtDeviceCount at 0, so a caller looping over it lists nothing.
    FtDeviceCount = r.status == FT_OK ? n : 0;
    // A new list: what stood in the way is what this one found.
    accessProblem_ = r.accessProblem;
    deviceInUse_ = false;
    return checked(r.status, "GetFTDeviceCount");
}

static FtStatus listString(FtdiDriver* driver, uint32_t index, bool serial, std::string& text) {
    if (!driver)
        return FT_DEVICE_NOT_FOUND;
    return serial ? driver->serialNumber(index, text) : driver->description(index, text);
}

FtStatus D2XXUnit::GetFTDeviceSerialNo(uint32_t index) {
    std::string text;
    const FtStatus s = listString(driver_, index, true, text);
    if (s == FT_OK) {
        toBuffer(text);
        // The text passes through the buffer so DeviceString carries the same truncation; on
        // failure DeviceString keeps its old value.
        DeviceString = bufferText();
    }
    return checked(s, "GetFTDeviceSerialNo");
}

FtStatus D2XXUnit::GetFTDeviceDescription(uint32_t index) {
    std::string text;
    const FtStatus s = listString(driver_, index, false, text);
    if (s == FT_OK) {
        toBuffer(text);
        DeviceString = bufferText();
    }
    return checked(s, "GetFTDeviceDescription");
}

FtStatus D2XXUnit::opened(const FtResult& r, FtHandle h, const char* name) {
    deviceInUse_ = r.inUse;
    // An empty access problem from the open leaves the one found by the last device count in
    // place.
    if (!r.accessProblem.empty())
        accessProblem_ = r.accessProblem;
    if (r.status == FT_OK)
        DeviceHandle = h;
    return checked(r.status, name);
}

FtStatus D2XXUnit::Open_USB_Device_By_Serial_Number(const std::string& serial) {
    // The serial goes into the buffer before any check, so the driver is given the truncated text,
    // and a serial that is empty there is refused as an invalid parameter.
    toBuffer(serial);
    if (!driver_)
        return checked(FT_DEVICE_NOT_FOUND, "Open_USB_Device_By_Serial_Number");
    if (bufferText().empty())
        return checked(FT_INVALID_PARAMETER, "Open_USB_Device_By_Serial_Number");
    FtHandle h = 0;
    const FtResult r = driver_->openBySerial(bufferText(), h);
    return opened(r, h, "Open_USB_Device_By_Serial_Number");
}

FtStatus D2XXUnit::Open_USB_Device_By_Index(uint32_t index) {
    if (!driver_)
        return checked(FT_DEVICE_NOT_FOUND, "Open_USB_Device_By_Index");
    FtHandle h = 0;
    const FtResult r = driver_->openByIndex(index, h);
    return opened(r, h, "Open_USB_Device_By_Index");
}

FtStatus D2XXUnit::CloseDevice() {
    // Close is not gated by linkGuard, and DeviceHandle keeps its value afterwards.
    FtStatus s = driver_ ? driver_->close(DeviceHandle) : FT_INVALID_HANDLE;
    return checked(s, "FT_Close");
}

FtStatus D2XXUnit::ResetDevice() {
    if (!linkGuard().permitsIo("reset"))
        return FT_IO_ERROR;
    return checked(driver_ ? driver_->reset(DeviceHandle) : FT_INVALID_HANDLE, "FT_ResetDevice");
}

FtStatus D2XXUnit::PurgeRx() {
    if (!linkGuard().permitsIo("purge"))
        return FT_IO_ERROR;
    return checked(driver_ ? driver_->purgeRx(DeviceHandle) : FT_INVALID_HANDLE, "FT_Purge RX");
}

FtStatus D2XXUnit::SetDeviceTimeouts(uint32_t readMs, uint32_t writeMs) {
    if (!linkGuard().permitsIo("timeouts"))
        return FT_IO_ERROR;
    return checked(driver_ ? driver_->setTimeouts(DeviceHandle, readMs, writeMs) : FT_INVALID_HANDLE,
                   "FT_SetTimeouts");
}

FtStatus D2XXUnit::GetQueueStatus() {
    uint32_t n = 0;
    if (!linkGuard().permitsIo("queue")) {
        // A refused or failed query leaves RxQueueBytes at 0, so a caller polling for waiting
        // bytes sees none.
        RxQueueBytes = 0;
        return FT_IO_ERROR;
    }
    FtStatus s = driver_ ? driver_->queueStatus(DeviceHandle, n) : FT_INVALID_HANDLE;
    RxQueueBytes = s == FT_OK ? n : 0;
    return checked(s, "FT_GetQueueStatus");
}

uint32_t D2XXUnit::WriteDeviceBuffer(uint32_t n) {
    // Requests are capped at the buffer size, and the count returned is capped at the request, so
    // a driver reporting more bytes than asked is not believed.
    n = std::min<uint32_t>(n, D2XXBufferSize);
    uint32_t written = 0;
    if (!linkGuard().permitsIo("write")) {
        IoStatus = FT_IO_ERROR;
        return 0;
    }
    // IoStatus keeps the driver's status for callers that look beyond the byte count.
    IoStatus = driver_ ? driver_->write(DeviceHandle, OutBuffer.data(), n, written) : FT_INVALID_HANDLE;
    checked(IoStatus, "FT_Write");
    return std::min(written, n);
}

uint32_t D2XXUnit::ReadDeviceBuffer(uint32_t n) {
    n = std::min<uint32_t>(n, D2XXBufferSize);
    uint32_t got = 0;
    if (!linkGuard().permitsIo("read")) {
        IoStatus = FT_IO_ERROR;
        return 0;
    }
    IoStatus = driver_ ? driver_->read(DeviceHandle, InBuffer.data(), n, got) : FT_INVALID_HANDLE;
    checked(IoStatus, "FT_Read");
    return std::min(got, n);
}

std::string DeviceErrorText(FtStatus status) {
    switch (status) {
    case FT_INVALID_HANDLE:
        return " - Invalid Handle...";
    case FT_DEVICE_NOT_FOUND:
        return " - Device Not Found....";
    case FT_DEVICE_NOT_OPENED:
        return " - Device Not Opened...";
    case FT_IO_ERROR:
        return " - General IO Error...";
    case FT_INSUFFICIENT_RESOURCES:
        return " - Insufficient Resources...";
    case FT_INVALID_PARAMETER:
        return " - Invalid Parameter ...";
    default:
        // The text is appended to the call name, for example "FT_Write - General IO Error..."; any
        // other status shows its number.
        return " - Error " + std::to_string(status) + "...";
    }
}

void D2XXUnit::ReportDeviceError(const std::string& name, FtStatus status) const {
    // Nothing is reported when reporting is off, the status is FT_OK or no sink is set.
    if (!ErrorReportEnabled || status == FT_OK)
        return;
    if (errorSink_)
        errorSink_(name + DeviceErrorText(status));
}

} // namespace tarnix
