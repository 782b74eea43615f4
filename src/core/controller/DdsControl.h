#pragma once
// The DDS / CAT window without its widgets: the last status and what it decodes to, the pending
// button and frequency commands, the typed frequency entry, the tuning step, the SWR meters' scales
// and readings, and which scheduler slots each action asks for. The window shows what this holds.
#include "controller/DdsButtons.h"
#include "controller/DdsEntry.h"
#include "controller/DdsStatus.h"
#include "shell/DspRoute.h"

#include <array>
#include <cstdint>

namespace tarnix {

class TUsb;
class UsbScheduler;

// "Tuning rate": 10 Hz, 100 Hz, 1 kHz, 10 kHz.
constexpr std::array<int, 4> DdsTuningSteps = {10, 100, 1000, 10000};
constexpr int DdsPollMs = 100;

class DdsControl {
public:
    DdsControl(UsbScheduler& queue, DspRoute route);

    DspRoute Route;
    DdsStatusBlock StatusBuffer{}; // the last complete status
    DdsStatus Status;              // decoded from it, with the frequencies tuned since
    DdsButtonCommand ButtonCommand;
    int32_t FreqCommandHz = 0;
    uint8_t FreqCommandVfo = 0;
    DdsManualEntry Entry;
    SwrFullScale FullScale{}; // zero until "$$$SWR_F" has been asked
    SwrReadings LastReadings{};
    int TuningStep = DdsTuningSteps[0];
    // Timer_freq: on at creation; off after a Stop-poll button until a button command gets through.
    bool PollTimerEnabled = true;

    // The window opens: slot 33 on route "U".
    void Open();
    // The "Tuning rate" item 0..3.
    void SelectStep(int item);

    // Timer_freq: the status poll while the link is up, and the SWR readings while transmitting.
    void FreqTimerTick(bool linkUp);

    // A button, band spin button, mode box or VFO label action: the command takes its bytes, a
    // Stop-poll action stops the poll first, and slot 19 is asked for.
    void Button(DdsButton b);

    // Spin buttons (direction -1 down, +1 up): the VFO's frequency moves one step at once and slot 18
    // sends it. No range check: below zero is sent as a negative number.
    void Tune(int vfo, int direction);
    // The mouse wheel tunes the selected VFO; returns it.
    int Wheel(int direction);

    // A plain right click on a VFO label.
    void StartEntry(int vfo) { Entry.start(vfo); }
    DdsEntryOutcome EntryKey(DdsEntryKey k, char digit = 0) { return Entry.key(k, digit); }
    // After DdsEntryOutcome::Completed and its hold: the VFO takes the typed value, slot 18 sends it,
    // the entry ends. Returns the VFO.
    int CompleteEntry();
    // Whether a VFO's frequency label belongs to a running entry.
    bool EntryShows(int vfo) const { return Entry.active() && Entry.vfo() == vfo; }

    // Slot 16: reads the status; the window then redraws from StatusBuffer, which a failed read leaves
    // as it was. Returns whether the read succeeded.
    bool RunPollDdsStatus(TUsb& usb);
    // Status redraw step 1: StatusBuffer into Status.
    void DecodeStatus() { Status = DecodeDdsStatus(StatusBuffer); }
    // Slot 18.
    bool RunSendVfoFrequency(TUsb& usb);
    // Slot 19: the button command; when it went out, the status is read and the poll timer is on
    // again. Returns true when the window is to redraw (the command went out).
    bool RunSendDdsButton(TUsb& usb);
    // Slot 33: the full scales (1400 and 200 when the controller does not say).
    void RunReadSwrScale(TUsb& usb);
    // Slot 34: the readings; a failed read keeps the previous ones. Returns whether it succeeded.
    bool RunReadSwrMeter(TUsb& usb);
    // The three SWR meters from the last readings.
    SwrMeterValues Meters() const { return DdsSwrMeters(LastReadings, FullScale); }

private:
    void sendFrequency(int vfo, int32_t hz);

    UsbScheduler& queue_;
};

} // namespace tarnix
