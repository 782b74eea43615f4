// The program's link over the real stack: LibFtdiDriver, libftdi, libusb and usbdevfs, against the
// emulated chips of the test bed this program runs under (scripts/with-emulated-usb). Each suite needs
// the bed its name says; ctest starts it under that bed and selects it.
#include "base/Pacer.h"
#include "base/SerialDevices.h"
#include "base/Text.h"
#include "link/CommandCatalogue.h"
#include "link/LibFtdiDriver.h"
#include "link/Transaction.h"
#include "link/UUsb.h"
#include "shell/UIniData.h"
#include "sim/SimController.h"

#include <algorithm>
#include <ftdi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace tarnix;

namespace {

// The bed's log lines of one device (1-based, in the order of the bed's device list), without times.
std::vector<std::string> bedLog(int device) {
    const char* path = std::getenv("TARNIX_USB_BED_LOG");
    std::vector<std::string> lines;
    if (!path)
        return lines;
    std::ifstream in(path);
    const std::string tag = " dev" + std::to_string(device) + " ";
    for (std::string line; std::getline(in, line);)
        if (size_t at = line.find(tag); at != std::string::npos)
            lines.push_back(line.substr(at + tag.size()));
    return lines;
}

// The lines of the log from the first one starting with `from` on.
std::vector<std::string> logFrom(int device, const std::string& from) {
    std::vector<std::string> all = bedLog(device), tail;
    bool on = false;
    for (const std::string& l : all) {
        on = on || startsWith(l, from);
        if (on)
            tail.push_back(l);
    }
    return tail;
}

bool logHas(int device, const std::string& line) {
    for (const std::string& l : bedLog(device))
        if (l == line)
            return true;
    return false;
}

class Stack : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("TARNIX_USB_BED_LOG"), nullptr) << "run under scripts/with-emulated-usb";
        usb.setDriver(&driver);
        usb.ErrorReportEnabled = false;
    }
    void TearDown() override {
        if (usb.IsOpen)
            usb.CloseLink();
        usb.setChooser(nullptr);
        usb.setDriver(nullptr);
    }
    // Opens the link to the entry the chooser picks among several (1-based).
    bool link(int choice = 1) {
        usb.setChooser([choice](const std::vector<TUsbDeviceEntry>&) { return choice; });
        return usb.CheckLink();
    }
    LibFtdiDriver driver;
    TUsb usb;
};

// The reply a freshly powered simulated controller gives to a command.
std::vector<uint8_t> simulatedReply(const std::string& text) {
    SimController sim("SIM00001");
    std::vector<uint8_t> b(text.begin(), text.end());
    b.push_back(0);
    sim.receive(b.data(), b.size(), 0);
    std::vector<uint8_t> reply(sim.pending());
    sim.take(reply.data(), reply.size(), 1e9);
    return reply;
}

} // namespace

// Bed: the default (a Kelvox, "KELVOX controller" KX000001, then a plain cable "FT232R USB UART").
using DefaultBed = Stack;

TEST_F(DefaultBed, ListsEveryFtdiChipInBusOrder) {
    uint32_t count = 0;
    ASSERT_EQ(driver.deviceCount(count), FT_OK);
    ASSERT_EQ(count, 2u);
    std::string text;
    EXPECT_EQ(driver.description(0, text), FT_OK);
    EXPECT_EQ(text, "KELVOX controller");
    EXPECT_EQ(driver.serialNumber(0, text), FT_OK);
    EXPECT_EQ(text, "KX000001");
    EXPECT_EQ(driver.description(1, text), FT_OK);
    EXPECT_EQ(text, "FT232R USB UART");
    EXPECT_EQ(driver.accessProblem(), "");

    ASSERT_TRUE(usb.FindDevices());
    EXPECT_EQ(usb.DeviceCount, 1);
    EXPECT_EQ(usb.LinkText(), "USB: KELVOX controller  s/n: KX000001");
}

TEST_F(DefaultBed, OpeningSetsTheChipUp) {
    ASSERT_TRUE(link());
    // In this order: the serial driver let go, the interface claimed on the Kelvox's node, the chip
    // reset (libftdi's open, then the link's own reset), 9600 baud, the latency timer at 2 ms, halts
    // cleared.
    const std::vector<std::string> want = {"serial driver detached",
                                           "interface 0 claimed on /dev/bus/usb/242/002",
                                           "control reset",
                                           "control baud rate 9600",
                                           "control latency timer 2",
                                           "halt cleared on endpoint 02",
                                           "halt cleared on endpoint 81",
                                           "control reset"};
    std::vector<std::string> got = logFrom(1, "serial driver detached");
    got.resize(std::min(got.size(), want.size()));
    EXPECT_EQ(got, want);
    EXPECT_FALSE(logHas(2, "interface 0 claimed on /dev/bus/usb/242/003")) << "the cable was opened";
}

TEST_F(DefaultBed, RepliesComeWholeAndAtOnce) {
    ASSERT_TRUE(link());
    EXPECT_EQ(usb.QueryVersion(), "1.20");
    // The reply waited for the 50 ms pause: one IN transfer brought it all, and the read asked for no
    // more (asking for more would have cost another transfer, one latency period later).
    std::vector<std::string> after = logFrom(1, "bulk-out 9 $$$CFG_Z");
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[1], "bulk-in 9");
    EXPECT_EQ(after.size(), 2u) << after.back();

    // Replies of more than one packet lose no byte to the status bytes at the head of each packet.
    for (const char* text : {"$$$DSP_A", "$$$CFG_S", "$$$DSP_S"}) {
        std::vector<uint8_t> reply;
        ASSERT_TRUE(usbQuery(usb, *findCommand(text), reply)) << text;
        EXPECT_EQ(reply, simulatedReply(text)) << text;
    }
}

TEST_F(DefaultBed, TheChipAnswersLibftdiAsAnFt232rDoes) {
    // libftdi alone, on the plain cable: latency timer, modem status, the EEPROM and its strings.
    ftdi_context* ftdi = ftdi_new();
    ASSERT_NE(ftdi, nullptr);
    ASSERT_EQ(ftdi_usb_open_desc(ftdi, 0x0403, 0x6001, nullptr, "A10K2XQ9"), 0)
        << ftdi_get_error_string(ftdi);
    EXPECT_EQ(ftdi->type, TYPE_R);
    EXPECT_EQ(ftdi->max_packet_size, 64u);
    unsigned char latency = 0;
    EXPECT_EQ(ftdi_get_latency_timer(ftdi, &latency), 0);
    EXPECT_EQ(latency, 16);
    EXPECT_EQ(ftdi_set_latency_timer(ftdi, 5), 0);
    EXPECT_EQ(ftdi_get_latency_timer(ftdi, &latency), 0);
    EXPECT_EQ(latency, 5);
    unsigned short status = 0;
    EXPECT_EQ(ftdi_poll_modem_status(ftdi, &status), 0);
    EXPECT_EQ(status, 0x6001);
    ASSERT_EQ(ftdi_read_eeprom(ftdi), 0);
    ASSERT_EQ(ftdi_eeprom_decode(ftdi, 0), 0) << ftdi_get_error_string(ftdi);
    char manufacturer[32], product[64], serial[32];
    ASSERT_EQ(ftdi_eeprom_get_strings(ftdi, manufacturer, sizeof manufacturer, product, sizeof product,
                                      serial, sizeof serial),
              0);
    EXPECT_STREQ(manufacturer, "FTDI");
    EXPECT_STREQ(product, "FT232R USB UART");
    EXPECT_STREQ(serial, "A10K2XQ9");
    // Nothing answers on the cable: a read brings nothing, and no error.
    unsigned char buf[64];
    EXPECT_EQ(ftdi_write_data(ftdi, reinterpret_cast<const unsigned char*>("$$$CFG_Z"), 9), 9);
    EXPECT_EQ(ftdi_read_data(ftdi, buf, sizeof buf), 0);
    ftdi_usb_close(ftdi);
    ftdi_free(ftdi);
}

// Bed: the default. The kernel's serial driver holds both chips, so each is a tty as well: the Kelvox
// ttyUSB0, the cable ttyUSB1.
using SerialPortBed = Stack;

TEST_F(SerialPortBed, AFreshProfilesDspPortIsNeverTheKelvox) {
    const std::vector<UsbSerialPort> ports = usbSerialAdapters();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].device, "/dev/ttyUSB0");
    EXPECT_EQ(ports[0].product, "KELVOX controller");
    EXPECT_EQ(ports[1].device, "/dev/ttyUSB1");
    EXPECT_EQ(ports[1].product, "FT232R USB UART");
    EXPECT_EQ(defaultComPort(), "/dev/ttyUSB1");
    EXPECT_EQ(TRegIniData().ComPort, "/dev/ttyUSB1");
}

// While the link is open the serial driver has let go of the Kelvox (its tty is gone); closing the link
// gives the chip back to the driver, and its tty is there again.
TEST_F(SerialPortBed, ClosingTheLinkGivesTheChipBackToTheSerialDriver) {
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(link()) << round;
        EXPECT_EQ(usb.QueryVersion(), "1.20");
        EXPECT_EQ(usbSerialPorts(), std::vector<std::string>{"/dev/ttyUSB1"}) << round;
        EXPECT_EQ(defaultComPort(), "/dev/ttyUSB1");
        usb.CloseLink();
        std::vector<std::string> released;
        for (const std::string& l : bedLog(1))
            if (l == "interface 0 released" || l == "serial driver attached" || l == "serial driver detached")
                released.push_back(l);
        std::vector<std::string> want;
        for (int i = 0; i < round; ++i)
            want.insert(want.end(),
                        {"serial driver detached", "interface 0 released", "serial driver attached"});
        EXPECT_EQ(released, want) << round;
        EXPECT_EQ(usbSerialPorts(), (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1"})) << round;
        EXPECT_EQ(defaultComPort(), "/dev/ttyUSB1");
    }
}

// Bed: "desc=KELVOX controller": the Kelvox alone, a tty of the serial driver too.
using KelvoxAloneBed = Stack;

TEST_F(KelvoxAloneBed, WithTheKelvoxAloneThereIsNoDspPort) {
    EXPECT_EQ(usbSerialPorts(), std::vector<std::string>{"/dev/ttyUSB0"});
    EXPECT_EQ(defaultComPort(), "none");
    EXPECT_EQ(TRegIniData().ComPort, "none");
}

// Bed: "desc=KELVOX controller,unplug=CFG_Z@0,replug=300": the Kelvox leaves the bus at the version query
// and comes back 300 ms later at another address.
using UnplugBed = Stack;

TEST_F(UnplugBed, AGoneDeviceIsFoundAgainAtItsNewAddress) {
    ASSERT_TRUE(link());
    EXPECT_EQ(usb.QueryVersion(), "");
    EXPECT_FALSE(usb.CheckLink()) << "the queue query finds the device gone";
    EXPECT_FALSE(usb.IsOpen);
    bool back = false;
    for (int i = 0; i < 50 && !back; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        back = usb.CheckLink();
    }
    ASSERT_TRUE(back);
    EXPECT_EQ(usb.QueryVersion(), "1.20");
    EXPECT_FALSE(logFrom(1, "unplugged").empty());
    EXPECT_TRUE(logHas(1, "interface 0 claimed on /dev/bus/usb/242/003"));
}

// Bed: "desc=KELVOX controller,unplug=1000,replug=300": the Kelvox leaves the bus a second after it was
// plugged in, whatever runs then: here the reads of a poll, as when the cable is pulled while the program
// waits for the controller.
using UnplugWhileReadingBed = Stack;

TEST_F(UnplugWhileReadingBed, AReadThatWaitsEndsWhenTheDeviceGoes) {
    ASSERT_TRUE(link());
    // Reads of the whole buffer wait their full time-out for bytes that never come, one IN transfer
    // after another, until the device leaves.
    FtStatus status = FT_OK;
    for (int i = 0; i < 200 && status == FT_OK; ++i) {
        usb.ReadDeviceBuffer(D2XXBufferSize);
        status = usb.IoStatus;
    }
    EXPECT_EQ(status, FT_IO_ERROR);
    EXPECT_FALSE(usb.CheckLink());
    bool back = false;
    for (int i = 0; i < 50 && !back; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        back = usb.CheckLink();
    }
    ASSERT_TRUE(back);
    EXPECT_EQ(usb.QueryVersion(), "1.20");
}

// Bed: "desc=KELVOX in,serial=IN,stall=in@CFG_Z;desc=KELVOX out,serial=OUT,stall=out@CFG_Z": one Kelvox
// whose IN endpoint halts at the version query, one whose OUT endpoint halts there.
using StallBed = Stack;

TEST_F(StallBed, AStalledEndpointFailsOneTransactionOnly) {
    for (int choice : {1, 2}) {
        ASSERT_TRUE(link(choice));
        EXPECT_EQ(usb.QueryVersion(), "") << choice;
        EXPECT_TRUE(usb.CheckLink()) << "the link stays up";
        EXPECT_EQ(usb.QueryVersion(), "1.20") << choice;
        usb.CloseLink();
    }
    EXPECT_TRUE(logHas(1, "endpoint 81 halts"));
    EXPECT_EQ(logFrom(1, "endpoint 81 halts").at(1), "halt cleared on endpoint 81");
    EXPECT_TRUE(logHas(2, "bulk-out 9 $$$CFG_Z: endpoint 02 halts"));
    EXPECT_EQ(logFrom(2, "bulk-out 9 $$$CFG_Z: endpoint 02 halts").at(1), "halt cleared on endpoint 02");
}

// Bed: "desc=KELVOX denied,serial=D1,deny;desc=KELVOX busy,serial=B1,busy;desc=FT232R USB UART,serial=A1,
// plain;desc=KELVOX blank,noserial": a node the user may not open, a chip another program holds, a
// plain cable and a Kelvox without a serial number.
using AccessBed = Stack;

TEST_F(AccessBed, WhatCannotBeOpenedSaysWhy) {
    uint32_t count = 0;
    ASSERT_EQ(driver.deviceCount(count), FT_OK);
    ASSERT_EQ(count, 4u);
    std::string text;
    EXPECT_EQ(driver.description(0, text), FT_DEVICE_NOT_OPENED);
    EXPECT_NE(driver.accessProblem().find("udev rule 99-kelvox.rules"), std::string::npos);
    FtHandle h = 0;
    EXPECT_EQ(driver.openByIndex(0, h), FT_DEVICE_NOT_OPENED);

    EXPECT_EQ(driver.description(1, text), FT_OK);
    EXPECT_EQ(text, "KELVOX busy");
    EXPECT_EQ(driver.openByIndex(1, h), FT_DEVICE_NOT_OPENED);
    EXPECT_TRUE(driver.deviceInUse());
    // The link knows why from its own open's result.
    usb.Open_USB_Device_By_Index(1);
    EXPECT_EQ(usb.NoLinkText(), "USB: Kelvox in use by another program");
    EXPECT_TRUE(logHas(2, "claim refused: another program holds the interface"));
}

TEST_F(AccessBed, AKelvoxWithoutSerialNumberIsOpenedByItsPlace) {
    uint32_t count = 0;
    ASSERT_EQ(driver.deviceCount(count), FT_OK);
    std::string text = "?";
    EXPECT_EQ(driver.serialNumber(3, text), FT_OK);
    EXPECT_EQ(text, "");
    // An empty serial number would let libftdi take the first FTDI device it meets (here the cable).
    FtHandle h = 0;
    EXPECT_EQ(driver.openBySerial("", h), FT_INVALID_PARAMETER);

    // Two Kelvox entries (the denied one shows no description): the one without a serial number second.
    ASSERT_TRUE(link(2));
    EXPECT_EQ(usb.LinkText(), "USB: KELVOX blank  s/n: ");
    EXPECT_EQ(usb.QueryVersion(), "1.20");
    EXPECT_TRUE(logHas(4, "interface 0 claimed on /dev/bus/usb/242/005"));
    for (int other : {1, 2, 3})
        for (const std::string& l : bedLog(other))
            EXPECT_FALSE(startsWith(l, "interface 0 claimed")) << other << ": " << l;
}

// Bed: "desc=KELVOX controller,latency=16": a Kelvox whose latency timer stays at 16 ms, so that each
// poll of it waits 16 ms for a packet when it has nothing to send.
using SlowLatencyBed = Stack;

TEST_F(SlowLatencyBed, AReadThatTimesOutReturnsAtItsDeadline) {
    ASSERT_TRUE(link());
    EXPECT_TRUE(logHas(1, "control latency timer 2 (stays at 16)"));
    // Nothing comes: each read waits its 20 ms and no longer, not until the chip's next packet (32 ms
    // after the read began). The fastest of a few, so that a busy machine does not decide.
    double fastest = 1e9;
    for (int i = 0; i < 5; ++i) {
        uint8_t reply[10];
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(usb.ReadBlock(reply, sizeof reply));
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(ms, 20.0) << i;
        fastest = std::min(fastest, ms);
    }
    EXPECT_LT(fastest, 25.0);
    // A reply still comes whole after reads that timed out.
    EXPECT_EQ(usb.QueryVersion(), "1.20");
}
