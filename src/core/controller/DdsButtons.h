#pragma once
// The DDS window's button actions: for every button, band spin button, mode box and VFO label the
// three bytes it sends with "$$$DDS_B" (code, argument 1, argument 2) and whether it stops the status
// poll first. A button sets only the bytes it uses; the others keep what the previous action left.
#include <array>
#include <cstdint>

namespace tarnix {

enum class DdsButton {
    FilterA,
    FilterB,
    IP3A,
    IP3B,
    GreenA,
    YellowA,
    RedA,
    GreenB,
    YellowB,
    RedB,
    Rit,
    Xit,
    Split,
    ABswap,
    AtoB,
    BtoA,
    Dnr,
    Atten,
    BandADown,
    BandAUp,
    BandBDown,
    BandBUp,
    LsbA,
    UsbA,
    CwlA,
    CwhA,
    LsbB,
    UsbB,
    CwlB,
    CwhB,
    VfoA,
    VfoB,
};
constexpr int DdsButtonCount = static_cast<int>(DdsButton::VfoB) + 1;

// An argument that keeps the value left by the previous action.
constexpr int DdsUnchanged = -1;

struct DdsButtonAction {
    DdsButton button;
    const char* control; // the control's name
    uint8_t code;        // sent as its ASCII value
    uint8_t arg1;
    int arg2; // 0..255 or DdsUnchanged
    bool stopPoll;
};

const DdsButtonAction& ddsButtonAction(DdsButton b);

// The next "$$$DDS_B" payload; zero before the first action.
struct DdsButtonCommand {
    std::array<uint8_t, 3> bytes{};
    void apply(const DdsButtonAction& a);
};

} // namespace tarnix
