// The CAT mode names both ways: each name presses the DDS window's mode box of that name on the VFO
// the transceiver receives on, and a status showing that box's mode reads back as the same name. A
// mode the transceiver has no box for is refused and presses nothing.
#include "cat/CatCodec.h"
#include "controller/DdsButtons.h"
#include "controller/DdsStatus.h"

#include <gtest/gtest.h>

namespace tarnix {

TEST(CatModes, EveryNamePressesItsModeBoxAndReadsBack) {
    const struct {
        const char* name;
        DdsButton onA, onB;
        const char* boxA; // the control the DDS window shows for it
    } modes[] = {
        {"LSB", DdsButton::LsbA, DdsButton::LsbB, "RzChBx_LSB_A"},
        {"USB", DdsButton::UsbA, DdsButton::UsbB, "RzChBx_USB_A"},
        {"CWR", DdsButton::CwlA, DdsButton::CwlB, "RzChBx_CWL_A"},
        {"CW", DdsButton::CwhA, DdsButton::CwhB, "RzChBx_CWH_A"},
    };
    for (const auto& m : modes) {
        EXPECT_STREQ(ddsButtonAction(m.onA).control, m.boxA);
        for (int vfo : {DdsVfoA, DdsVfoB}) {
            DdsStatus status;
            status.SelectedVfo = vfo;
            const auto set = CatParseLine(std::string("M ") + m.name + " 0", {});
            ASSERT_EQ(set.size(), 1u);
            const CatAction a = CatActionFor(set[0], &status);
            const DdsButtonAction& box = ddsButtonAction(vfo == DdsVfoA ? m.onA : m.onB);
            DdsButtonCommand pressed;
            pressed.apply(box);
            EXPECT_EQ(a.kind, CatAction::Button) << m.name;
            EXPECT_EQ(a.bytes, pressed.bytes) << m.name << " on VFO " << vfo;
            EXPECT_FALSE(a.second);

            // Back: the transceiver now shows that box's mode on the VFO, and the other VFO another one.
            status.vfo(vfo).Mode = box.arg2;
            status.vfo(1 - vfo).Mode = (box.arg2 + 1) % 4;
            const auto get = CatParseLine("m", {});
            ASSERT_EQ(get.size(), 1u);
            const std::string reply = CatReply(get[0], {CatOk, &status, std::nullopt});
            EXPECT_EQ(reply.substr(0, reply.find('\n')), m.name) << reply;
        }
    }
    // Modes of the protocol the transceiver has no box for.
    for (const char* other : {"AM", "FM", "RTTY", "PKTUSB", "usb"}) {
        DdsStatus status;
        const auto set = CatParseLine(std::string("M ") + other + " 0", {});
        ASSERT_EQ(set.size(), 1u);
        EXPECT_NE(CatActionFor(set[0], &status).kind, CatAction::Button) << other;
    }
}

} // namespace tarnix
