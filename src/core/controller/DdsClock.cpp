/*
 * Checks the clock window's values, stores them into the settings image and sends them to the
 * controller. DdsClockForm's methods change only what the window holds. ToWire and StoreDdsClock
 * both go through checkedWire, so a value refused for sending is refused for saving, with the same
 * wording except for the last word. StoreDdsClock checks all four numeric fields before writing
 * any of them, so the image changes wholly or not at all. Each Send function hands a catalogue
 * command and a little-endian block to usbOrder.
 */
#include "controller/DdsClock.h"

#include "base/ByteOrder.h"
#include "config/UEememIni.h"
#include "link/CommandCatalogue.h"
#include "link/Transaction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tarnix {

namespace {

// A value for a message: whole numbers as they are, others with their fraction.
std::string numberText(double v) {
    // 64 bytes hold either format: "%.0f" is used only below 1e18 (at most 19 digits and a sign),
    // and "%.15g" stays short.
    char buf[64];
    // Example: 7.0 prints "7" and 7.5 prints "7.5"; the 1e18 bound keeps a whole value such as
    // 1e300 out of "%.0f" and in exponent form.
    if (std::trunc(v) == v && std::fabs(v) < 1e18)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// A value as the controller takes it, or why not; done says what was not done ("sent", "saved").
WireValue checkedWire(std::string_view field, std::optional<double> value, const char* done) {
    WireValue w;
    const std::string name(field);
    // NaN counts as blank, just like an empty optional.
    if (!value || std::isnan(*value)) {
        w.refusal = name + " is empty: nothing was " + done + ".";
        return w;
    }
    // The checks run on the truncated value: -0.5 becomes -0 and passes as 0, and 4294967295.9
    // passes as 4294967295.
    const double t = std::trunc(*value);
    if (t < 0) {
        w.refusal = name + " is negative (" + numberText(*value) +
                    "): the Kelvox takes no negative frequencies, so nothing was " + done + ".";
        return w;
    }
    if (t > std::numeric_limits<uint32_t>::max()) {
        w.refusal = name + " is too large (" + numberText(*value) + "): the Kelvox takes at most " +
                    std::to_string(std::numeric_limits<uint32_t>::max()) + " Hz, so nothing was " + done +
                    ".";
        return w;
    }
    // The checks above keep t within 0..4294967295, so the cast keeps its value.
    w.hz = static_cast<uint32_t>(t);
    return w;
}

bool sendFrequency(TUsb& usb, const char* cmd, uint32_t hz) {
    return usbOrder(usb, command(cmd), FrequencyBlock(hz));
}

} // namespace

int DdsClockStep(int item) {
    // An index outside the item list falls back to 10, the step of the default item.
    if (item < 0 || item >= static_cast<int>(DdsClockSteps.size()))
        return 10;
    return DdsClockSteps[static_cast<size_t>(item)];
}

int32_t ClampDdsClock(int64_t hz) {
    // Example: 1000 becomes 5000000 and 600000000 becomes 500000000.
    return static_cast<int32_t>(std::clamp<int64_t>(hz, DdsClockMinHz, DdsClockMaxHz));
}

void DdsClockForm::LoadDdsClockWindow(const EememIniData_type& img) {
    // The increment is reset first, so each opening starts with a step of 10 whatever was selected
    // before.
    ApplyIncrement(DdsClockDefaultStepItem);
    // Only the clock is clamped; the offsets are taken from the image as they are.
    ddsClock = ClampDdsClock(img.ddsclock);
    lsbOffset = img.lsboffset;
    usbOffset = img.usboffset;
    cwOffset = img.cwoffset;
    // Any value other than 1 counts as disabled.
    cwOffsetEnabled = img.cwoffsetenable == 1;
    UpdateCwOffsetControls();
}

void DdsClockForm::ApplyIncrement(int item) {
    stepItem = item;
    step = DdsClockStep(item);
}

void DdsClockForm::UpdateCwOffsetControls() {
    cwControlsEnabled = cwOffsetEnabled;
}

void DdsClockForm::OffsetsDownLeft() {
    // Example: with step 100, an LSB offset of 1500 becomes 1600.
    lsbOffset += step;
    usbOffset += step;
}

void DdsClockForm::OffsetsUpRight() {
    lsbOffset -= step;
    usbOffset -= step;
}

void DdsClockForm::CwOffsetDownLeft() {
    cwOffset += step;
}

void DdsClockForm::CwOffsetUpRight() {
    cwOffset -= step;
}

WireValue ToWire(std::string_view field, std::optional<double> value) {
    return checkedWire(field, value, "sent");
}

std::string StoreDdsClock(const DdsClockForm& form, EememIniData_type& img) {
    struct Field {
        const char* name;
        std::optional<double> value;
        int32_t* target;
    };
    const Field fields[] = {
        {DdsClockField, form.ddsClock, &img.ddsclock},
        {LsbOffsetField, form.lsbOffset, &img.lsboffset},
        {UsbOffsetField, form.usbOffset, &img.usboffset},
        {CwOffsetField, form.cwOffset, &img.cwoffset},
    };
    // What sending refuses, saving refuses too: a file that loading would then refuse is never written.
    for (const Field& f : fields)
        if (const WireValue w = checkedWire(f.name, f.value, "saved"); !w.ok())
            return w.refusal;
    // The second pass runs only after every field passed the first, so each hz here is the
    // checked, truncated value.
    for (const Field& f : fields)
        *f.target = static_cast<int32_t>(checkedWire(f.name, f.value, "saved").hz); // the four bytes
    // The enable flag is written last, after all checks passed, so a refusal leaves it untouched
    // as well.
    img.cwoffsetenable = form.cwOffsetEnabled ? 1 : 0;
    // An empty string tells the caller the image was stored.
    return {};
}

std::vector<uint8_t> FrequencyBlock(uint32_t hz) {
    std::vector<uint8_t> b(4);
    // Example: 7000000 (0x006ACFC0) becomes C0 CF 6A 00.
    putLe32(b.data(), hz);
    return b;
}

std::vector<uint8_t> CwOffsetBlock(uint32_t hz, bool enabled) {
    std::vector<uint8_t> b = FrequencyBlock(hz);
    // The block is five bytes: four of offset, then the flag.
    b.push_back(enabled ? 1 : 0);
    return b;
}

bool SendDdsClock(TUsb& usb, uint32_t hz) {
    // The clock and the two IF offsets share the same four-byte block and differ only in their
    // command.
    return sendFrequency(usb, "$$$CFG_D", hz);
}

bool SendUsbOffset(TUsb& usb, uint32_t hz) {
    return sendFrequency(usb, "$$$CFG_U", hz);
}

bool SendLsbOffset(TUsb& usb, uint32_t hz) {
    return sendFrequency(usb, "$$$CFG_L", hz);
}

bool SendCwOffset(TUsb& usb, uint32_t hz, bool enabled) {
    return usbOrder(usb, command("$$$CFG_C"), CwOffsetBlock(hz, enabled));
}

} // namespace tarnix
