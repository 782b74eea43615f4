#include "controller/DdsControl.h"

#include "controller/DdsTransactions.h"
#include "shell/UsbScheduler.h"

#include <algorithm>
#include <limits>

namespace tarnix {

// DdsControl holds the DDS window's state and turns its actions into scheduler requests; the Run
// methods are what the scheduler calls for each slot, and they do the USB work. An action first
// fills a command field (ButtonCommand, FreqCommandHz and FreqCommandVfo) and then requests the
// slot, so the Run method sends whatever that field holds when it runs. StatusKnown gates Button,
// Tune, StartEntry and the sending in CompleteEntry. RunPollDdsStatus sets it, and FollowLink
// clears it.
DdsControl::DdsControl(UsbScheduler& queue, DspRoute route) : Route(route), queue_(queue) {}

void DdsControl::Open() {
    // Only the USB route reads the SWR full scales.
    if (Route == DspRoute::Usb)
        queue_.request(SlotReadSwrScale);
}

void DdsControl::SelectStep(int item) {
    // An item outside 0..3 leaves the current step.
    if (item >= 0 && item < static_cast<int>(DdsTuningSteps.size()))
        TuningStep = DdsTuningSteps[static_cast<size_t>(item)];
}

void DdsControl::FreqTimerTick(bool linkUp) {
    if (!PollTimerEnabled || !linkUp)
        return;
    queue_.request(SlotPollDdsStatus);
    // SWR readings are asked for only on the USB route and only while the last status says
    // transmitting.
    if (Status.Transmitting && Route == DspRoute::Usb)
        queue_.request(SlotReadSwrMeter);
}

bool DdsControl::FollowLink(bool linkUp) {
    // The reset happens once per loss: after it StatusKnown is false, so later calls return false
    // until a poll succeeds again.
    if (linkUp || !StatusKnown)
        return false;
    StatusKnown = false;
    StatusBuffer = {};
    Status = {};
    LastReadings = {};
    // The entry ends so that a number typed before the loss cannot be sent, and the poll restarts
    // to find the controller.
    Entry.end();
    PollTimerEnabled = true;
    return true;
}

bool DdsControl::Button(DdsButton b) {
    if (!StatusKnown)
        return false;
    const DdsButtonAction& a = ddsButtonAction(b);
    ButtonCommand.apply(a);
    if (a.stopPoll) {
        PollTimerEnabled = false;
        // Stopping the timer and withdrawing a queued poll together leave no status poll waiting
        // ahead of slot 19.
        queue_.withdraw(SlotPollDdsStatus);
    }
    queue_.request(SlotSendDdsButton);
    return true;
}

void DdsControl::sendFrequency(int vfo, int32_t hz) {
    // Status takes the new frequency at once, so the display and the next Tune step start from it
    // before the controller answers.
    Status.vfo(vfo).Freq = hz;
    FreqCommandHz = hz;
    FreqCommandVfo = static_cast<uint8_t>(vfo);
    queue_.request(SlotSendVfoFrequency);
}

bool DdsControl::Tune(int vfo, int direction, int steps) {
    if (!StatusKnown || steps < 1)
        return false;
    const int64_t now = Status.vfo(vfo).Freq;
    // The product is formed in 64 bits; example: rate 10000, steps 10, down gives -100000, and
    // from 50000 the clamp gives 0.
    const int64_t step = int64_t{direction < 0 ? -TuningStep : TuningStep} * steps;
    const auto hz =
        static_cast<int32_t>(std::clamp<int64_t>(now + step, 0, std::numeric_limits<int32_t>::max()));
    // At an end a further step its way changes nothing (a frequency the controller reports below 0
    // only goes up).
    if (direction < 0 ? hz >= now : hz <= now)
        return false;
    sendFrequency(vfo, hz);
    return true;
}

std::optional<int> DdsControl::Wheel(int direction, std::optional<int> vfoUnderPointer) {
    // The VFO under the pointer takes precedence over the selected one.
    const int vfo = vfoUnderPointer.value_or(Status.SelectedVfo);
    if (!Tune(vfo, direction))
        return std::nullopt;
    return vfo;
}

bool DdsControl::StartEntry(int vfo) {
    if (!StatusKnown)
        return false;
    Entry.start(vfo);
    return true;
}

int DdsControl::CompleteEntry() {
    // The VFO is read before end() so it can still be returned.
    const int vfo = Entry.vfo();
    // When the state is no longer known, the entry ends without sending.
    if (StatusKnown)
        sendFrequency(vfo, Entry.value());
    Entry.end();
    return vfo;
}

std::string DdsControl::FrequencyText(int vfo) const {
    return StatusKnown ? DdsFrequencyText(Status.vfo(vfo).Freq) : DdsFrequencyUnknownText;
}

bool DdsControl::RunPollDdsStatus(TUsb& usb) {
    if (!DdsReadStatus(usb, StatusBuffer))
        return false;
    StatusKnown = true;
    return true;
}

void DdsControl::DecodeStatus() {
    Status = DecodeDdsStatus(StatusBuffer);
    if (queue_.requested(SlotSendVfoFrequency))
        Status.vfo(FreqCommandVfo).Freq = FreqCommandHz;
}

bool DdsControl::RunSendVfoFrequency(TUsb& usb) {
    return DdsSendFrequency(usb, FreqCommandHz, FreqCommandVfo);
}

bool DdsControl::RunSendDdsButton(TUsb& usb) {
    if (!DdsSendButton(usb, ButtonCommand.bytes))
        return false;
    // The status read's result does not change the return value; the poll timer comes back on
    // either way.
    RunPollDdsStatus(usb);
    PollTimerEnabled = true;
    return true;
}

void DdsControl::RunReadSwrScale(TUsb& usb) {
    // FullScale takes whatever DdsReadSwrScale returns.
    FullScale = DdsReadSwrScale(usb);
}

bool DdsControl::RunReadSwrMeter(TUsb& usb) {
    return DdsReadSwrMeter(usb, LastReadings);
}

} // namespace tarnix
