// The DDS clock and offsets: what the clock window shows from the settings image, its increment and
// spin buttons, the values it sends or refuses, what "&Save" stores, and the bytes on the wire.
#include "LinkTestSupport.h"

#include "base/Files.h"
#include "base/Text.h"
#include "config/UEememIni.h"
#include "controller/DdsClock.h"
#include "link/LinkTrace.h"
#include "sim/SimFault.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <regex>

using namespace tarnix;

namespace {

DdsClockForm loaded(const EememIniData_type& img = {}) {
    DdsClockForm f;
    f.ApplyIncrement(3); // what LoadDdsClockWindow must undo
    f.LoadDdsClockWindow(img);
    return f;
}

} // namespace

TEST(DdsClockForm, OpensWithTheImageDefaults) {
    DdsClockForm f = loaded();
    ASSERT_TRUE(f.ddsClock);
    EXPECT_EQ(*f.ddsClock, 175000000);
    EXPECT_EQ(f.lsbOffset, 10751000);
    EXPECT_EQ(f.usbOffset, 10753700);
    EXPECT_EQ(f.cwOffset, 10752350);
    EXPECT_FALSE(f.cwOffsetEnabled);
    EXPECT_FALSE(f.cwControlsEnabled);
    EXPECT_EQ(f.stepItem, 1);
    EXPECT_EQ(f.step, 10);
}

TEST(DdsClockForm, LoadsEnableAndBringsTheClockIntoItsRange) {
    struct Case {
        int32_t ddsclock, cwoffsetenable;
        double shownClock;
        bool enabled;
    };
    const Case cases[] = {
        {400000000, 1, 400000000, true}, {400000000, 2, 400000000, false}, // only 1 checks "Enable"
        {0, -1, 5000000, false},         {4999999, 0, 5000000, false},     {500000001, 1, 500000000, true},
    };
    for (const Case& c : cases) {
        EememIniData_type img;
        img.ddsclock = c.ddsclock;
        img.cwoffsetenable = c.cwoffsetenable;
        DdsClockForm f = loaded(img);
        EXPECT_EQ(f.ddsClock, c.shownClock) << c.ddsclock;
        EXPECT_EQ(f.cwOffsetEnabled, c.enabled) << c.cwoffsetenable;
        EXPECT_EQ(f.cwControlsEnabled, c.enabled) << c.cwoffsetenable;
    }
}

TEST(DdsClockForm, IncrementItemsGiveTheirSteps) {
    const std::pair<int, int> cases[] = {{0, 1}, {1, 10}, {2, 100}, {3, 1000}, {-1, 10}, {4, 10}};
    for (auto [item, step] : cases) {
        DdsClockForm f;
        f.ApplyIncrement(item);
        EXPECT_EQ(f.step, step) << item;
    }
}

TEST(DdsClockForm, DownLeftAddsTheStepAndUpRightSubtractsIt) {
    DdsClockForm f = loaded();
    f.ApplyIncrement(2);
    f.OffsetsDownLeft();
    EXPECT_EQ(f.lsbOffset, 10751100);
    EXPECT_EQ(f.usbOffset, 10753800);
    EXPECT_EQ(f.cwOffset, 10752350);
    f.ApplyIncrement(3);
    f.OffsetsUpRight();
    f.OffsetsUpRight();
    EXPECT_EQ(f.lsbOffset, 10749100);
    EXPECT_EQ(f.usbOffset, 10751800);
    f.ApplyIncrement(0);
    f.CwOffsetDownLeft();
    EXPECT_EQ(f.cwOffset, 10752351);
    f.CwOffsetUpRight();
    f.CwOffsetUpRight();
    EXPECT_EQ(f.cwOffset, 10752349);
    // The spin buttons touch the edits only.
    EXPECT_EQ(f.ddsClock, 175000000);
    EXPECT_EQ(f.lsbOffset, 10749100);
}

TEST(DdsClockForm, EnableFollowsTheCheckBox) {
    DdsClockForm f = loaded();
    f.cwOffsetEnabled = true;
    EXPECT_FALSE(f.cwControlsEnabled);
    f.UpdateCwOffsetControls();
    EXPECT_TRUE(f.cwControlsEnabled);
    f.cwOffsetEnabled = false;
    f.UpdateCwOffsetControls();
    EXPECT_FALSE(f.cwControlsEnabled);
}

TEST(DdsClockValues, WhatCanBeSent) {
    struct Case {
        std::optional<double> value;
        std::optional<uint32_t> hz; // nullopt: refused
        const char* why;            // in the refusal
    };
    const Case cases[] = {
        {10751000, 10751000u, ""},
        {10751000.9, 10751000u, ""}, // truncated toward zero
        {-0.9, 0u, ""},              // truncates to 0, which is not negative
        {0, 0u, ""},
        {4294967295.0, 4294967295u, ""},
        {-1, std::nullopt, "negative (-1)"},
        {-10751000, std::nullopt, "negative (-10751000)"},
        {4294967296.0, std::nullopt, "too large (4294967296)"},
        {std::nullopt, std::nullopt, "empty"},
        {std::nan(""), std::nullopt, "empty"},
    };
    for (const Case& c : cases) {
        WireValue w = ToWire(LsbOffsetField, c.value);
        const std::string label = c.value ? std::to_string(*c.value) : "blank";
        ASSERT_EQ(w.ok(), c.hz.has_value()) << label << ": " << w.refusal;
        if (c.hz) {
            EXPECT_EQ(w.hz, *c.hz) << label;
        } else {
            EXPECT_EQ(w.refusal.rfind("LSB offset (Hz) ", 0), 0u) << w.refusal;
            EXPECT_NE(w.refusal.find(c.why), std::string::npos) << w.refusal;
            EXPECT_NE(w.refusal.find("nothing was sent"), std::string::npos) << w.refusal;
        }
    }
}

TEST(DdsClockValues, SaveStoresTheFiveFieldsTruncated) {
    EememIniData_type img;
    img.encoder[0] = 99; // another group: left alone
    DdsClockForm f = loaded(img);
    f.ddsClock = 125000000;
    f.lsbOffset = 9000000.7;
    f.usbOffset = 3.9;
    f.cwOffset = 700;
    f.cwOffsetEnabled = true;
    ASSERT_EQ(StoreDdsClock(f, img), "");
    EXPECT_EQ(img.ddsclock, 125000000);
    EXPECT_EQ(img.lsboffset, 9000000);
    EXPECT_EQ(img.usboffset, 3);
    EXPECT_EQ(img.cwoffset, 700);
    EXPECT_EQ(img.cwoffsetenable, 1);
    EXPECT_EQ(img.encoder[0], 99);
    f.cwOffsetEnabled = false;
    ASSERT_EQ(StoreDdsClock(f, img), "");
    EXPECT_EQ(img.cwoffsetenable, 0);
}

// A field of the form by its name.
static void setField(DdsClockForm& f, std::string_view field, std::optional<double> v) {
    if (field == DdsClockField)
        f.ddsClock = v;
    else
        (field == LsbOffsetField ? f.lsbOffset : field == UsbOffsetField ? f.usbOffset : f.cwOffset) = *v;
}

// Saving refuses exactly what sending refuses, by the field's name, so that no file is written that
// loading would refuse.
TEST(DdsClockValues, SaveRefusesWhatSendingRefusesAndChangesNothing) {
    struct Case {
        const char* field;
        std::optional<double> value;
        const char* why;
    };
    const Case cases[] = {
        {DdsClockField, std::nullopt, "is empty"},  {LsbOffsetField, -1, "is negative"},
        {UsbOffsetField, -10753700, "is negative"}, {CwOffsetField, -2147483649.0, "is negative"},
        {LsbOffsetField, 5e9, "is too large"},      {UsbOffsetField, 4294967296.0, "is too large"},
    };
    for (const Case& c : cases) {
        EememIniData_type img;
        DdsClockForm f = loaded(img);
        f.lsbOffset = 1; // a valid change before the refused one must not reach the image either
        f.cwOffsetEnabled = true;
        setField(f, c.field, c.value);
        const std::string prefix = std::string(c.field) + " " + c.why;
        const std::string why = StoreDdsClock(f, img);
        EXPECT_EQ(why.rfind(prefix, 0), 0u) << why;
        EXPECT_NE(why.find("nothing was saved"), std::string::npos) << why;
        EXPECT_EQ(img, EememIniData_type{}) << c.field;
        EXPECT_EQ(ToWire(c.field, c.value).refusal.rfind(prefix, 0), 0u) << c.field; // and sending
    }
    // Both ends of the range are stored; the top one as its four bytes.
    EememIniData_type img;
    DdsClockForm f = loaded(img);
    f.usbOffset = 4294967295.0;
    f.lsbOffset = 0;
    EXPECT_EQ(StoreDdsClock(f, img), "");
    EXPECT_EQ(static_cast<uint32_t>(img.usboffset), 4294967295u);
    EXPECT_EQ(img.lsboffset, 0);
}

TEST(DdsClockValues, SaveAndReadBackThroughTheSettingsFile) {
    const std::string path = ::testing::TempDir() + "tarnix_ddsclock.ini";
    ASSERT_TRUE(writeFileAtomic(path, "; my notes\n[rfconfig]\nddsclock=1\nmine=keep\n"));
    EememIniData_type img;
    ReadEememIni(img, path);
    DdsClockForm f = loaded(img);
    EXPECT_EQ(f.ddsClock, 5000000); // 1 in the file, shown within the spin edit's range
    f.ddsClock = 180000000;
    f.ApplyIncrement(2);
    f.OffsetsDownLeft();
    f.cwOffsetEnabled = true;
    ASSERT_EQ(StoreDdsClock(f, img), "");
    ASSERT_TRUE(WriteEememIni(img, path));
    const std::string text = readFile(path).value_or("");
    for (const char* line : {"; my notes", "mine=keep", "ddsclock=180000000", "lsboffset=10751100",
                             "usboffset=10753800", "cwoffset=10752350", "cwoffsetenable=1"})
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line;
    EememIniData_type again;
    ReadEememIni(again, path);
    DdsClockForm reopened = loaded(again);
    EXPECT_EQ(reopened.ddsClock, 180000000);
    EXPECT_EQ(reopened.lsbOffset, 10751100);
    EXPECT_EQ(reopened.usbOffset, 10753800);
    EXPECT_TRUE(reopened.cwOffsetEnabled);
    EXPECT_TRUE(reopened.cwControlsEnabled);
    std::remove(path.c_str());
}

namespace tarnix::test {

using DdsClockLink = LinkTest;

// The four orders on the wire (purge, the command with its NUL, the block; nothing read back), and
// what the simulated controller keeps of them.
TEST_F(DdsClockLink, OrdersOnTheWireAndInTheController) {
    const std::string path = ::testing::TempDir() + "tarnix_ddsclock_trace.txt";
    auto inner = std::make_unique<SimFtdiDriver>(1);
    SimController& controller = inner->controller(0);
    TracingFtdiDriver traced(std::move(inner), path); // owns the simulator for the rest of the test
    ASSERT_TRUE(traced.ok());
    usb.setDriver(&traced);
    usb.setChooser([](const std::vector<TUsbDeviceEntry>&) { return 1; });
    ASSERT_TRUE(usb.CheckLink());
    EXPECT_TRUE(SendUsbOffset(usb, 10753700));
    EXPECT_TRUE(SendLsbOffset(usb, 10751000));
    EXPECT_TRUE(SendDdsClock(usb, 175000000));
    EXPECT_TRUE(SendCwOffset(usb, 10752350, true));
    EXPECT_TRUE(SendCwOffset(usb, 700, false));

    const Bytes& cfg = controller.eeprom("config");
    EXPECT_EQ(Bytes(cfg.begin(), cfg.begin() + 12),
              (Bytes{0xC0, 0x49, 0x6E, 0x0A, 0x18, 0x0C, 0xA4, 0x00, 0xA4, 0x16, 0xA4, 0x00}));
    EXPECT_EQ(controller.eeprom("cwoffset"), (Bytes{0xBC, 0x02, 0x00, 0x00, 0x00}));
    // The controller keeps them in its EEPROM: they survive its state file.
    SimController other("SIM00009");
    ASSERT_TRUE(other.loadEeprom(controller.saveEeprom()));
    EXPECT_EQ(other.eeprom("config"), cfg);
    EXPECT_EQ(other.eeprom("cwoffset"), controller.eeprom("cwoffset"));
    usb.CloseLink();
    usb.setDriver(nullptr);

    std::vector<std::string> sent;
    static const std::regex stamp(R"(^\d+\.\d{3} )");
    for (const std::string& l : splitLines(readFile(path).value_or(""))) {
        std::string op = std::regex_replace(l, stamp, "");
        if (op == "purge rx" || op.rfind("write ", 0) == 0 || op.rfind("read", 0) == 0)
            sent.push_back(op);
    }
    std::remove(path.c_str());
    const std::vector<std::string> expected{
        "purge rx", "write 9 24 24 24 43 46 47 5F 55 00", "write 4 A4 16 A4 00",    // $$$CFG_U
        "purge rx", "write 9 24 24 24 43 46 47 5F 4C 00", "write 4 18 0C A4 00",    // $$$CFG_L
        "purge rx", "write 9 24 24 24 43 46 47 5F 44 00", "write 4 C0 49 6E 0A",    // $$$CFG_D
        "purge rx", "write 9 24 24 24 43 46 47 5F 43 00", "write 5 5E 11 A4 00 01", // $$$CFG_C
        "purge rx", "write 9 24 24 24 43 46 47 5F 43 00", "write 5 BC 02 00 00 00",
    };
    // The orders' lines end the trace (the link's own set-up comes before them).
    ASSERT_GE(sent.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(sent.end() - static_cast<long>(expected.size()), sent.end()),
              expected);
}

// An order whose command or block does not go out whole fails, and the controller keeps what it had.
TEST_F(DdsClockLink, AnOrderCutShortFails) {
    struct Case {
        const char* fault;
        const char* block;
        bool (*send)(TUsb&);
    };
    const Case cases[] = {
        {"CFG_D:vanish=0", "config", [](TUsb& u) { return SendDdsClock(u, 180000000); }},
        {"CFG_U:vanish=9", "config", [](TUsb& u) { return SendUsbOffset(u, 9000000); }},
        {"CFG_C:vanish=9", "cwoffset", [](TUsb& u) { return SendCwOffset(u, 700, true); }},
    };
    for (const Case& c : cases) {
        if (usb.IsOpen)
            usb.CloseLink();
        connected();
        const Bytes before = sim->controller(0).eeprom(c.block);
        sim->addFault(*parseSimFault(c.fault));
        EXPECT_FALSE(c.send(usb)) << c.fault;
        EXPECT_EQ(sim->controller(0).eeprom(c.block), before) << c.fault;
    }
}

} // namespace tarnix::test
