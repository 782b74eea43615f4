#pragma once
// The DDS / CAT window without its widgets: the last status and what it decodes to, the pending
// button and frequency commands, the typed frequency entry, the tuning step, the SWR meters' scales
// and readings, and which scheduler slots each action asks for. The window shows what this holds.
// Until the controller has told its state, and again once the link is gone, nothing is known: the
// actions then do nothing, so nothing is tuned or switched on a guess.
#include "controller/DdsButtons.h"
#include "controller/DdsEntry.h"
#include "controller/DdsStatus.h"
#include "shell/DspRoute.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tarnix {

class TUsb;
class UsbScheduler;

// "Tuning rate": 10 Hz, 100 Hz, 1 kHz, 10 kHz.
constexpr std::array<int, 4> DdsTuningSteps = {10, 100, 1000, 10000};
// Page Up / Page Down on a VFO display: this many steps of the tuning rate at once.
constexpr int DdsLargeStepFactor = 10;
constexpr int DdsPollMs = 100;

class DdsControl {
public:
    DdsControl(UsbScheduler& queue, DspRoute route);

    DspRoute Route;
    DdsStatusBlock StatusBuffer{}; // the last complete status
    DdsStatus Status;              // decoded from it, with the frequencies tuned since
    // A status has been read since the link (last) came up.
    bool StatusKnown = false;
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
    // The link as the window last found it. When it is gone, what the window knew goes with it: the
    // status, the readings, a typed entry, and a poll stopped for a button whose answer cannot come
    // now (polling goes on, to find the controller again). True when the state was known until now.
    bool FollowLink(bool linkUp);

    // A button, band spin button, mode box or VFO label action: the command takes its bytes, a
    // Stop-poll action stops the poll first, and slot 19 is asked for. False (nothing done) while the
    // state is not known.
    bool Button(DdsButton b);

    // Spin buttons (direction -1 down, +1 up): the VFO's frequency moves one step at once and slot 18
    // sends it. Tuning stops at 0 Hz (and at the top of the 32-bit range): a step that would pass it
    // goes to it, and at the end nothing is sent. False when nothing was sent. steps > 1: that many
    // steps at once (the keyboard's larger step).
    bool Tune(int vfo, int direction, int steps = 1);
    // The mouse wheel tunes the VFO under the pointer, or the selected one when it is over neither;
    // returns the VFO it tuned, or nullopt when nothing was sent.
    std::optional<int> Wheel(int direction, std::optional<int> vfoUnderPointer = std::nullopt);

    // A plain right click on a VFO label; false while the state is not known.
    bool StartEntry(int vfo);
    DdsEntryOutcome EntryKey(DdsEntryKey k, char digit = 0) { return Entry.key(k, digit); }
    // After DdsEntryOutcome::Completed and its hold: the VFO takes the typed value, slot 18 sends it,
    // the entry ends. Returns the VFO.
    int CompleteEntry();
    // Whether a VFO's frequency label belongs to a running entry.
    bool EntryShows(int vfo) const { return Entry.active() && Entry.vfo() == vfo; }
    // A VFO's frequency as its label shows it, or that it is not known.
    std::string FrequencyText(int vfo) const;

    // Slot 16: reads the status; the window then redraws from StatusBuffer, which a failed read leaves
    // as it was. A read makes the state known. Returns whether the read succeeded.
    bool RunPollDdsStatus(TUsb& usb);
    // Status redraw step 1: StatusBuffer into Status. A frequency tuned but not yet sent (slot 18 still
    // asked for) stays as tuned: the status was read before it went out, and the next step (a key held
    // down, a quick second click) goes on from what the operator sees, not from the older value.
    void DecodeStatus();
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
