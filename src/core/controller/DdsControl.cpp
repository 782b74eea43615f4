#include "controller/DdsControl.h"

#include "controller/DdsTransactions.h"
#include "shell/UsbScheduler.h"

namespace tarnix {

DdsControl::DdsControl(UsbScheduler& queue, DspRoute route) : Route(route), queue_(queue) {}

void DdsControl::Open() {
    if (Route == DspRoute::Usb)
        queue_.request(SlotReadSwrScale);
}

void DdsControl::SelectStep(int item) {
    if (item >= 0 && item < static_cast<int>(DdsTuningSteps.size()))
        TuningStep = DdsTuningSteps[static_cast<size_t>(item)];
}

void DdsControl::FreqTimerTick(bool linkUp) {
    if (!PollTimerEnabled || !linkUp)
        return;
    queue_.request(SlotPollDdsStatus);
    if (Status.Transmitting && Route == DspRoute::Usb)
        queue_.request(SlotReadSwrMeter);
}

void DdsControl::Button(DdsButton b) {
    const DdsButtonAction& a = ddsButtonAction(b);
    ButtonCommand.apply(a);
    if (a.stopPoll) {
        PollTimerEnabled = false;
        queue_.withdraw(SlotPollDdsStatus);
    }
    queue_.request(SlotSendDdsButton);
}

void DdsControl::sendFrequency(int vfo, int32_t hz) {
    Status.vfo(vfo).Freq = hz;
    FreqCommandHz = hz;
    FreqCommandVfo = static_cast<uint8_t>(vfo);
    queue_.request(SlotSendVfoFrequency);
}

void DdsControl::Tune(int vfo, int direction) {
    // Wraps like the controller's 32-bit number instead of overflowing.
    const uint32_t step = static_cast<uint32_t>(TuningStep);
    const uint32_t now = static_cast<uint32_t>(Status.vfo(vfo).Freq);
    sendFrequency(vfo, static_cast<int32_t>(direction < 0 ? now - step : now + step));
}

int DdsControl::Wheel(int direction) {
    const int vfo = Status.SelectedVfo;
    Tune(vfo, direction);
    return vfo;
}

int DdsControl::CompleteEntry() {
    const int vfo = Entry.vfo();
    sendFrequency(vfo, Entry.value());
    Entry.end();
    return vfo;
}

bool DdsControl::RunPollDdsStatus(TUsb& usb) {
    return DdsReadStatus(usb, StatusBuffer);
}

bool DdsControl::RunSendVfoFrequency(TUsb& usb) {
    return DdsSendFrequency(usb, FreqCommandHz, FreqCommandVfo);
}

bool DdsControl::RunSendDdsButton(TUsb& usb) {
    if (!DdsSendButton(usb, ButtonCommand.bytes))
        return false;
    RunPollDdsStatus(usb);
    PollTimerEnabled = true;
    return true;
}

void DdsControl::RunReadSwrScale(TUsb& usb) {
    FullScale = DdsReadSwrScale(usb);
}

bool DdsControl::RunReadSwrMeter(TUsb& usb) {
    return DdsReadSwrMeter(usb, LastReadings);
}

} // namespace tarnix
