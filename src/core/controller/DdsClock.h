#pragma once
// The DDS clock, the LSB and USB IF offsets and the CW offset with its enable flag: the rfconfig group
// of the controller settings image. The clock window edits them (DdsClockForm holds what it shows);
// each can be sent to the controller on its own, which keeps it in its EEPROM, and "&Save" stores all
// five into the image. Sending does not save and saving does not send.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

class TUsb;
struct EememIniData_type;

// The range of the clock's spin edit.
constexpr int DdsClockMinHz = 5000000;
constexpr int DdsClockMaxHz = 500000000;

// The "Increment" items and their steps; item 1 ("10") is selected when the window opens.
constexpr std::array<int, 4> DdsClockSteps = {1, 10, 100, 1000};
constexpr int DdsClockDefaultStepItem = 1;
// The step of an item: 1, 10, 100 or 1000 for items 0..3, 10 for any other index.
int DdsClockStep(int item);

// The fields by their labels, as the window and its messages name them.
constexpr const char* DdsClockField = "DDS clock frequency (Hz)";
constexpr const char* LsbOffsetField = "LSB offset (Hz)";
constexpr const char* UsbOffsetField = "USB offset (Hz)";
constexpr const char* CwOffsetField = "CWU/CWL offset (Hz)";

// What the clock window shows. The numeric edits take any number; a value goes to the controller or
// into the image truncated toward zero.
struct DdsClockForm {
    int stepItem = DdsClockDefaultStepItem;
    int step = DdsClockSteps[DdsClockDefaultStepItem];
    std::optional<double> ddsClock; // empty while the spin edit is blank
    double lsbOffset = 0;
    double usbOffset = 0;
    double cwOffset = 0;
    bool cwOffsetEnabled = false;   // "Enable"
    bool cwControlsEnabled = false; // the CW offset edit, its spin buttons and its label

    // Before the window is shown: increment item 1, the image's values (the clock brought into the
    // spin edit's range, as the spin edit does), "Enable" when cwoffsetenable is 1, then the CW
    // controls to match.
    void LoadDdsClockWindow(const EememIniData_type& img);
    // The step of an "Increment" item; the clock's spin edit steps by it too.
    void ApplyIncrement(int item);
    // The CW offset controls are enabled exactly when "Enable" is checked.
    void UpdateCwOffsetControls();

    // The spin buttons change the edits only. The down/left button adds the step, the up/right button
    // subtracts it; the offsets' pair moves both IF offsets together.
    void OffsetsDownLeft();
    void OffsetsUpRight();
    void CwOffsetDownLeft();
    void CwOffsetUpRight();
};

// The clock as its spin edit holds it: within DdsClockMinHz..DdsClockMaxHz.
int32_t ClampDdsClock(int64_t hz);

// A value truncated toward zero as the controller takes it (0 .. 4,294,967,295 Hz), or why not, the
// field named: a blank field, a negative value (no encoding exists for it) or one beyond 32 bits.
struct WireValue {
    uint32_t hz = 0;
    std::string refusal; // empty when the value can be sent
    bool ok() const { return refusal.empty(); }
};
WireValue ToWire(std::string_view field, std::optional<double> value);

// "&Save": the five values into the image's rfconfig group (truncated toward zero, cwoffsetenable 1
// when "Enable" is checked, else 0). What sending refuses is refused here too, the field named (a
// blank clock, a negative value, one beyond 32 bits), and the image is left as it was.
[[nodiscard]] std::string StoreDdsClock(const DdsClockForm& form, EememIniData_type& img);

// The blocks as they go on the wire: a frequency as 4 bytes, low byte first; the CW offset block as
// the offset's 4 bytes, then 1 when enabled, else 0.
std::vector<uint8_t> FrequencyBlock(uint32_t hz);
std::vector<uint8_t> CwOffsetBlock(uint32_t hz, bool enabled);

// The orders (purge, command, then the block when the command went out whole). Nothing is read back;
// false when the command or the block was not written completely.
bool SendDdsClock(TUsb& usb, uint32_t hz);               // "$$$CFG_D"
bool SendUsbOffset(TUsb& usb, uint32_t hz);              // "$$$CFG_U"
bool SendLsbOffset(TUsb& usb, uint32_t hz);              // "$$$CFG_L"
bool SendCwOffset(TUsb& usb, uint32_t hz, bool enabled); // "$$$CFG_C"

} // namespace tarnix
