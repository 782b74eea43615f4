/*
 * Runs controller transactions one at a time. Windows mark fixed slots with request, and each tick
 * runs either the oldest exchange queued by runOnLink or the first marked slot found by a
 * round-robin scan from USBqueuePos. Every run goes through inTransaction, which calls the
 * operation only when the link accepts a LinkTransaction. ticking_ stays set for a whole tick or
 * for an immediate runOnLink, so a call made from inside an operation queues instead of starting a
 * second transaction.
 */
#include "shell/UsbScheduler.h"

namespace tarnix {

namespace {
// Indexed by the UsbSlot numbers, so entry k must stay in step with enumerator k; a null window
// marks the placeholders 17, 29 and 31.
const UsbSlotInfo slotInfo[UsbSlotCount] = {
    {"main", "PollUsbStatus"},
    {"real-time clock", "SendDateTime"},
    {"real-time clock", "ReadDateTime"},
    {"real-time clock", "SendFout"},
    {"real-time clock", "ReadFout"},
    {"real-time clock", "SendAtr"},
    {"real-time clock", "ReadAtr"},
    {"real-time clock", "SendAging"},
    {"real-time clock", "ReadAging"},
    {"real-time clock", "SendUtcOffset"},
    {"real-time clock", "ReadUtcOffset"},
    {"real-time clock", "ReadRtcKind"},
    {"TFT board address", "ReadLumoAddress"},
    {"TFT board address", "SendLumoAddress"},
    {"signature row", "ReadSignatureRow"},
    {"signature row", "SendSignatureByte"},
    {"DDS", "PollDdsStatus"},
    {nullptr, "reserved"},
    {"DDS", "SendVfoFrequency"},
    {"DDS", "SendDdsButton"},
    {"controller EEPROM", "RunEememSave", LinkHold::Operation},
    {"controller EEPROM", "RunEememLoad", LinkHold::Operation},
    {"hardware", "ReadHardwareSettings"},
    {"hardware", "WriteHardwareSettings"},
    {"DDS clock", "SendDdsClock"},
    {"DDS clock", "SendUsbOffset"},
    {"DDS clock", "SendLsbOffset"},
    {"live SWR", "PollSwrAdc"},
    {"DDS clock", "SendCwOffset"},
    {nullptr, "none"},
    {"DSP", "ReadDspStatus"},
    {nullptr, "reserved"},
    {"DSP", "ReadPowerScale"},
    {"DDS", "ReadSwrScale"},
    {"DDS", "ReadSwrMeter"},
    {"DSP", "RestoreParam"},
    {"DSP", "CopyToBackup"},
    {"controller variables", "RefreshDebugLists"},
    {"SWR calibration", "SendCalibration"},
    {"DSP", "ReadTelemetry"},
    {"AD603 calibration", "SendCalCurve"},
    {"DSP", "SelectColourSet"},
    {"DSP", "SendParamValue"},
    {"main", "RunCodeParamsLoad", LinkHold::Operation},
    {"main", "RunCodeOnlyLoad", LinkHold::Operation},
    {"port diagnostic", "WritePorts"},
    {"port diagnostic", "ReadPorts"},
    {"I2C devices", "SendDacValue"},
    {"I2C devices", "ReadDacValues"},
    {"TFT flash", "SendFlashImage", LinkHold::Operation},
    {"main", "RunParamsOnlyLoad", LinkHold::Operation},
    {"main", "RunParamsUpload", LinkHold::Operation},
    {"CAT server", "CatReadStatus"},
};
// Returned for any out-of-range slot, so callers still get a valid reference with a null window
// and an empty operation.
const UsbSlotInfo noSlot{nullptr, ""};
} // namespace

const UsbSlotInfo& usbSlotInfo(int slot) {
    return (slot >= 0 && slot < UsbSlotCount) ? slotInfo[slot] : noSlot;
}

// USBqueue has no member initialiser, so without this fill its bytes would be indeterminate.
UsbScheduler::UsbScheduler() {
    ClearUsbQueue();
}

void UsbScheduler::ClearUsbQueue() {
    USBqueue.fill(SlotIdle);
}

// An out-of-range slot is ignored, but onRequest still fires, so a sleeping host tick is woken
// anyway.
void UsbScheduler::request(int slot) {
    if (slot >= 0 && slot < UsbSlotCount)
        USBqueue[static_cast<size_t>(slot)] = SlotWanted;
    if (onRequest)
        onRequest();
}

void UsbScheduler::withdraw(int slot) {
    if (slot >= 0 && slot < UsbSlotCount)
        USBqueue[static_cast<size_t>(slot)] = SlotIdle;
    if (onRequest)
        onRequest();
}

// Does what a scan that finds nothing would do: it resets the position only when the link is
// closed and otherwise keeps the round-robin order.
void UsbScheduler::idle(bool linkOpen) {
    if (!linkOpen)
        USBqueuePos = 0;
}

bool UsbScheduler::pending() const {
    if (!direct_.empty())
        return true;
    for (uint8_t v : USBqueue)
        if (v == SlotWanted)
            return true;
    return false;
}

bool UsbScheduler::requested(int slot) const {
    return slot >= 0 && slot < UsbSlotCount && USBqueue[static_cast<size_t>(slot)] == SlotWanted;
}

void UsbScheduler::setOperation(int slot, std::function<void()> op, std::function<bool()> windowAlive) {
    if (slot >= 0 && slot < UsbSlotCount)
        ops_[static_cast<size_t>(slot)] = {std::move(op), std::move(windowAlive)};
}

// The LinkTransaction lives until fn returns, so the link is held for the whole operation; when
// ok() is false, fn is never called.
bool UsbScheduler::inTransaction(const std::string& name, LinkHold hold, const std::function<void()>& fn) {
    LinkTransaction t(name, hold);
    if (!t.ok())
        return false;
    fn();
    return true;
}

// Runs at once only with no tick under way, no open transaction and an empty queue, so it never
// overtakes waiting exchanges; the Done guard clears ticking_ even when exchange throws.
bool UsbScheduler::runOnLink(std::string name, std::function<void()> exchange, bool first) {
    if (!ticking_ && !linkGuard().open() && direct_.empty()) {
        ticking_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{ticking_};
        if (inTransaction(name, LinkHold::Exchange, exchange))
            return true;
    }
    // Reached also when the link refused an immediate run. With first, queue [A,B] becomes
    // [C,A,B]; without it, [A,B,C].
    Direct d{std::move(name), std::move(exchange)};
    if (first)
        direct_.push_front(std::move(d));
    else
        direct_.push_back(std::move(d));
    if (onExchangeWaiting)
        onExchangeWaiting();
    return false;
}

int UsbScheduler::tick(bool linkOpen) {
    if (ticking_ || linkGuard().open())
        return -1; // never inside another transaction: the open one ends first
    ticking_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{ticking_};
    // A waiting exchange takes the whole tick and the slot scan waits; one the link refuses goes
    // back to the front, so it keeps its place.
    if (!direct_.empty()) {
        Direct d = std::move(direct_.front());
        direct_.pop_front();
        if (!inTransaction(d.name, LinkHold::Exchange, d.run))
            direct_.push_front(std::move(d));
        return DirectExchangeRan;
    }
    if (!linkOpen)
        USBqueuePos = 0;
    if (USBqueuePos >= UsbSlotCount)
        USBqueuePos = 0;
    const uint8_t start = USBqueuePos;
    int ran = -1;
    // At most one full round: with start 50 and only slot 2 marked, it visits 50, 51, 52, 0, 1 and
    // 2, runs slot 2 and leaves the position at 3.
    do {
        const size_t k = USBqueuePos;
        if (USBqueue[k] == SlotWanted) {
            USBqueue[k] = SlotIdle;
            ran = static_cast<int>(k);
            // Copy: the operation may replace the slot's entry (a window closing inside its own slot).
            Entry e = ops_[k];
            // A slot without an operation, or whose window test fails, is still cleared and
            // returned as ran, so its request is dropped.
            if (e.op && (!e.alive || e.alive())) {
                const UsbSlotInfo& info = slotInfo[k];
                if (inTransaction(info.operation, info.hold, e.op))
                    ++runs_[k];
                else
                    USBqueue[k] = SlotWanted; // refused: it runs once the link is free
            }
        }
        USBqueuePos = static_cast<uint8_t>((USBqueuePos + 1) % UsbSlotCount);
    } while (ran < 0 && USBqueuePos != start);
    return ran;
}

} // namespace tarnix
