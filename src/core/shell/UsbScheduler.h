#pragma once
// The request scheduler: every controller transaction has a fixed slot; a window marks its slot "W"
// and each 10 ms tick runs at most one marked slot, scanning round-robin from where the last scan
// stopped. Only one transaction ever runs at a time because the tick's timer is off while it runs.
// A scan that finds nothing ends where it began, so a host may skip the ticks while nothing is pending
// without changing the order in which slots run.
#include "link/LinkGuard.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace tarnix {

constexpr int UsbSlotCount = 53;
constexpr uint8_t SlotWanted = 'W';
constexpr uint8_t SlotIdle = 'X';

// The register of slot numbers.
enum UsbSlot : int {
    SlotPollUsbStatus = 0,
    SlotSendDateTime = 1,
    SlotReadDateTime = 2,
    SlotSendFout = 3,
    SlotReadFout = 4,
    SlotSendAtr = 5,
    SlotReadAtr = 6,
    SlotSendAging = 7,
    SlotReadAging = 8,
    SlotSendUtcOffset = 9,
    SlotReadUtcOffset = 10,
    SlotReadRtcKind = 11,
    SlotReadLumoAddress = 12,
    SlotSendLumoAddress = 13,
    SlotReadSignatureRow = 14,
    SlotSendSignatureByte = 15,
    SlotPollDdsStatus = 16,
    SlotReserved17 = 17,
    SlotSendVfoFrequency = 18,
    SlotSendDdsButton = 19,
    SlotRunEememSave = 20,
    SlotRunEememLoad = 21,
    SlotReadHardwareSettings = 22,
    SlotWriteHardwareSettings = 23,
    SlotSendDdsClock = 24,
    SlotSendUsbOffset = 25,
    SlotSendLsbOffset = 26,
    SlotPollSwrAdc = 27,
    SlotSendCwOffset = 28,
    SlotUnused29 = 29,
    SlotReadDspStatus = 30,
    SlotReserved31 = 31,
    SlotReadPowerScale = 32,
    SlotReadSwrScale = 33,
    SlotReadSwrMeter = 34,
    SlotRestoreParam = 35,
    SlotCopyToBackup = 36,
    SlotRefreshDebugLists = 37,
    SlotSendCalibration = 38,
    SlotReadTelemetry = 39,
    SlotSendCalCurve = 40,
    SlotSelectColourSet = 41,
    SlotSendParamValue = 42,
    SlotRunCodeParamsLoad = 43,
    SlotRunCodeOnlyLoad = 44,
    SlotWritePorts = 45,
    SlotReadPorts = 46,
    SlotSendDacValue = 47,
    SlotReadDacValues = 48,
    SlotSendFlashImage = 49,
    SlotRunParamsOnlyLoad = 50,
    SlotRunParamsUpload = 51,
    // The CAT server: the status its clients wait for (their orders run as exchanges of their own).
    SlotCatReadStatus = 52,
};

// Which window owns a slot and the operation it runs (for the dispatch table and for display).
struct UsbSlotInfo {
    const char* window;    // "main", "DSP", ... or nullptr for the placeholders
    const char* operation; // e.g. "PollUsbStatus"
    // How long it holds the link: the loads, the EEPROM save and restore and the display flash are
    // long operations that nobody waits for.
    LinkHold hold = LinkHold::Exchange;
};

// What tick returns when it ran an exchange given to runOnLink instead of a slot.
constexpr int DirectExchangeRan = -2;
const UsbSlotInfo& usbSlotInfo(int slot);

class UsbScheduler {
public:
    UsbScheduler();

    std::array<uint8_t, UsbSlotCount> USBqueue;
    uint8_t USBqueuePos = 0;

    // All slots idle.
    void ClearUsbQueue();
    void request(int slot);
    void withdraw(int slot);
    bool requested(int slot) const;
    // Whether anything waits: a marked slot or an exchange given to runOnLink. With nothing waiting a
    // tick would only scan, so the host may let its tick sleep until a request comes.
    bool pending() const;
    // Called after each request and withdraw, so that a host whose tick sleeps wakes it.
    std::function<void()> onRequest;
    // What the ticks that find nothing would do while the host's tick sleeps: without the link the
    // next scan starts at slot zero.
    void idle(bool linkOpen);

    // The operation of a slot. windowAlive is the test of the owning window's reference: when it
    // returns false the request is dropped. Slots without an operation are placeholders.
    void setOperation(int slot, std::function<void()> op, std::function<bool()> windowAlive = {});

    // One tick: linkOpen is the link object's IsOpen. Runs at most one transaction: an exchange
    // waiting from runOnLink (returns DirectExchangeRan), or else the first marked slot of the scan
    // (returns its number, also when the request was dropped because its window is gone), or nothing
    // (returns -1). Each runs as one link transaction.
    int tick(bool linkOpen);

    // An exchange that does not wait for the scan (the MOX button, an order of a CAT client): it runs
    // now when the link is free, otherwise as soon as the transaction that holds it ends (the next
    // tick runs it before it scans), in the order given; first puts it ahead of those waiting.
    // Returns true when it ran now.
    bool runOnLink(std::string name, std::function<void()> exchange, bool first = false);
    // Exchanges waiting for the link.
    size_t waitingExchanges() const { return direct_.size(); }
    // Called when an exchange has to wait, so that the host ticks again as soon as it can.
    std::function<void()> onExchangeWaiting;
    // Whether a tick is running (a slot or an exchange is under way).
    bool ticking() const { return ticking_; }

    // How often each slot's operation has run (for the benchmarks' poll rates).
    uint32_t runs(int slot) const { return runs_.at(static_cast<size_t>(slot)); }

private:
    struct Entry {
        std::function<void()> op;
        std::function<bool()> alive;
    };
    struct Direct {
        std::string name;
        std::function<void()> run;
    };
    // Runs fn as the transaction name; false when the link refused it.
    static bool inTransaction(const std::string& name, LinkHold hold, const std::function<void()>& fn);

    std::array<Entry, UsbSlotCount> ops_;
    std::array<uint32_t, UsbSlotCount> runs_{};
    std::deque<Direct> direct_;
    bool ticking_ = false;
};

} // namespace tarnix
