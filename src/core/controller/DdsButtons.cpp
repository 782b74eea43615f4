/*
 * Maps each DdsButton to its fixed action and folds an action into the running three-byte button
 * payload. The table is indexed by the enum's value, so ddsButtonAction is a plain array lookup
 * and the rows must stay in enum order. DdsButtonCommand::apply then copies the code and argument
 * 1, and copies argument 2 only when it is not DdsUnchanged.
 */
#include "controller/DdsButtons.h"

namespace tarnix {

namespace {

using B = DdsButton;
// U in the last-but-one column keeps argument 2 from the previous action, so these rows send two
// new bytes and one old one.
constexpr int U = DdsUnchanged;

// In the order of the enum.
constexpr DdsButtonAction Actions[DdsButtonCount] = {
    {B::FilterA, "RzBitBtn_FilterA", 'F', 0, U, true},
    {B::FilterB, "RzBitBtn_FilterB", 'F', 1, U, true},
    {B::IP3A, "RzBitBtn_IP3A", 'I', 0, U, true},
    {B::IP3B, "RzBitBtn_IP3B", 'I', 1, U, true},
    {B::GreenA, "RzBitBtn_Green_A", 'P', 0, 1, false},
    {B::YellowA, "RzBitBtn_Yellow_A", 'P', 0, 2, false},
    {B::RedA, "RzBitBtn_Red_A", 'P', 0, 3, false},
    {B::GreenB, "RzBitBtn_Green_B", 'P', 1, 1, false},
    {B::YellowB, "RzBitBtn_Yellow_B", 'P', 1, 2, false},
    {B::RedB, "RzBitBtn_Red_B", 'P', 1, 3, false},
    {B::Rit, "RzBitBtn_RIT", 'R', 0, 0, false},
    {B::Xit, "RzBitBtn_XIT", 'X', 0, 0, false},
    {B::Split, "RzBitBtn_Split", 'S', 0, 0, false},
    {B::ABswap, "RzBitBtn_ABswap", 'W', 0, U, false},
    {B::AtoB, "RzBitBtn_AtoB", '>', 0, U, false},
    {B::BtoA, "RzBitBtn_BtoA", '<', 1, U, false},
    {B::Dnr, "RzBitBtn_DNR", 'N', 0, U, false},
    {B::Atten, "RzBitBtn_Atten", 'T', 0, U, false},
    {B::BandADown, "RzSpinButtons_BandA", 'Q', 0, 0, false},
    {B::BandAUp, "RzSpinButtons_BandA", 'Q', 0, 1, false},
    {B::BandBDown, "RzSpinButtons_BandB", 'Q', 1, 0, false},
    {B::BandBUp, "RzSpinButtons_BandB", 'Q', 1, 1, false},
    {B::LsbA, "RzChBx_LSB_A", 'M', 0, 0, true},
    {B::UsbA, "RzChBx_USB_A", 'M', 0, 1, true},
    {B::CwlA, "RzChBx_CWL_A", 'M', 0, 2, true},
    {B::CwhA, "RzChBx_CWH_A", 'M', 0, 3, true},
    {B::LsbB, "RzChBx_LSB_B", 'M', 1, 0, true},
    {B::UsbB, "RzChBx_USB_B", 'M', 1, 1, true},
    {B::CwlB, "RzChBx_CWL_B", 'M', 1, 2, true},
    {B::CwhB, "RzChBx_CWH_B", 'M', 1, 3, true},
    {B::VfoA, "RzLabel_VFOA", 'A', 0, U, false},
    {B::VfoB, "RzLabel_VFOB", 'B', 0, U, false},
};

} // namespace

const DdsButtonAction& ddsButtonAction(DdsButton b) {
    // The enum value is the row index, so a row moved out of enum order would give another
    // button's action.
    return Actions[static_cast<int>(b)];
}

void DdsButtonCommand::apply(const DdsButtonAction& a) {
    bytes[0] = a.code;
    bytes[1] = a.arg1;
    // Example: RedA ('P', 0, 3) and then ABswap ('W', 0, U) leave the payload 'W', 0, 3.
    if (a.arg2 != DdsUnchanged)
        bytes[2] = static_cast<uint8_t>(a.arg2);
}

} // namespace tarnix
