// The link object over simulated controllers: search and choice, open and re-open, the primitives.
#include "LinkTestSupport.h"

#include "base/Files.h"
#include "link/CommandCatalogue.h"
#include "link/LibFtdiDriver.h"
#include "link/Transaction.h"
#include "sim/SimFault.h"

#include <cstring>

namespace tarnix::test {

using UsbLink = LinkTest;

// Checked twice: first with no driver set, then with a driver simulating zero controllers. Both
// leave the link closed with the not-detected text.
TEST_F(UsbLink, NoDeviceNoLink) {
    EXPECT_FALSE(usb.CheckLink()); // no driver at all
    simulate(0);
    EXPECT_FALSE(usb.CheckLink());
    EXPECT_FALSE(usb.IsOpen);
    EXPECT_EQ(usb.NoLinkText(), "USB: Kelvox not detected");
}

TEST_F(UsbLink, TwoDevicesTheChooserPicksTheSecond) {
    simulate(2);
    std::vector<std::string> offered;
    // The chooser gets the matching entries and answers with a 1-based choice. Here 2 selects the
    // second entry, which DeviceIndex stores 0-based as 1.
    usb.setChooser([&](const std::vector<TUsbDeviceEntry>& entries) {
        for (const auto& e : entries)
            offered.push_back(TUsb::ChoiceLine(e));
        return 2;
    });
    ASSERT_TRUE(usb.CheckLink());
    // ChoiceLine joins the description and the serial with two spaces and "s/n: ".
    EXPECT_EQ(offered, (std::vector<std::string>{"KELVOX simulator  s/n: SIM00001",
                                                 "KELVOX simulator  s/n: SIM00002"}));
    EXPECT_EQ(usb.SerialNumber, "SIM00002");
    EXPECT_EQ(usb.DeviceIndex, 1u);
    EXPECT_EQ(usb.LinkText(), "USB: KELVOX simulator  s/n: SIM00002");
    // The second one is the one talking: unplugging it drops the link.
    sim->unplug(1);
    EXPECT_FALSE(usb.CheckLink());
}

// FTDI chips without a programmed serial number list an empty one. The link opens the device it
// found itself, never "the first device with serial number ''" (often the DSP's own serial cable).
TEST_F(UsbLink, DevicesWithoutSerialNumbersOpenTheListedOne) {
    // expected is a 0-based driver position, compared with i below. In the fourth case the
    // non-Kelvox device comes first, so choice 1 opens position 1 even though another entry lists
    // serial X9.
    struct Case {
        std::vector<std::string> descriptions, serials;
        int choice;   // 1-based among the Kelvox entries
        int expected; // the controller that must be open
    } cases[] = {
        {{"FT232R USB UART", "KELVOX simulator"}, {"", ""}, 1, 1},
        {{"KELVOX simulator", "KELVOX simulator"}, {"", ""}, 2, 1},
        {{"KELVOX simulator", "KELVOX simulator"}, {"A1", "A1"}, 2, 1}, // a shared serial number
        {{"FT232R USB UART", "KELVOX simulator", "KELVOX simulator"}, {"", "", "X9"}, 1, 1},
    };
    for (const Case& c : cases) {
        // The trace shows the case's index in the array.
        SCOPED_TRACE(&c - cases);
        simulate(static_cast<int>(c.descriptions.size()));
        for (size_t i = 0; i < c.descriptions.size(); ++i) {
            sim->setDescription(static_cast<int>(i), c.descriptions[i]);
            sim->setListedSerial(static_cast<int>(i), c.serials[i]);
        }
        usb.setChooser([&](const std::vector<TUsbDeviceEntry>&) { return c.choice; });
        ASSERT_TRUE(usb.CheckLink());
        for (int i = 0; i < sim->controllerCount(); ++i)
            EXPECT_EQ(sim->isOpen(i), i == c.expected) << "controller " << i;
        // The version reply shows the opened handle is the one that answers.
        EXPECT_EQ(usb.QueryVersion(), "1.20"); // and it is the one that answers
        usb.CloseLink();
    }
    // Opening by an empty serial number is refused outright.
    EXPECT_EQ(usb.Open_USB_Device_By_Serial_Number(""), FT_INVALID_PARAMETER);
    FtHandle h = 0;
    EXPECT_EQ(sim->openBySerial("", h), FT_INVALID_PARAMETER);
}

// The list read again while the choice was open (a device unplugged meanwhile): the place no longer
// holds the chosen device, so nothing is opened and the next poll searches again.
TEST_F(UsbLink, AChangedListOpensNothing) {
    simulate(3);
    usb.setChooser([&](const std::vector<TUsbDeviceEntry>&) {
        // Unplugging position 0 and calling deviceCount makes the driver re-read its list while
        // the choice is pending, so the chosen place no longer holds the listed device.
        sim->unplug(0);
        uint32_t n = 0;
        sim->deviceCount(n);
        return 2;
    });
    // Nothing may be opened, not even whatever now sits at the chosen place.
    EXPECT_FALSE(usb.CheckLink());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(sim->isOpen(i));
    // On the fresh search positions 1 and 2 remain, so choice 2 is position 2.
    usb.setChooser([&](const std::vector<TUsbDeviceEntry>&) { return 2; });
    ASSERT_TRUE(usb.CheckLink());
    EXPECT_TRUE(sim->isOpen(2));
}

// A device another program holds reads as such, not as a missing permission.
TEST_F(UsbLink, ADeviceInUseElsewhereHasItsOwnStatus) {
    simulate(1);
    // The held device must give UsbInUseText. Releasing it lets the next check open it, and
    // closing sets the text back to UsbNotDetectedText.
    sim->setHeldElsewhere(0, true);
    EXPECT_FALSE(usb.CheckLink());
    EXPECT_EQ(usb.NoLinkText(), UsbInUseText);
    sim->setHeldElsewhere(0, false);
    EXPECT_TRUE(usb.CheckLink());
    usb.CloseLink();
    EXPECT_EQ(usb.NoLinkText(), UsbNotDetectedText);
}

// How libftdi's open results read: the permission hint only for a device node we may not use, the
// in-use text for a claim another program holds.
TEST(LibFtdiOpen, ResultsReadAsTheirCause) {
    struct Case {
        int result;
        const char* text;
        FtdiOpenFailure expected;
    } cases[] = {
        {-3, "device not found", FtdiOpenFailure::NotFound},
        {-4, "usb_open() failed", FtdiOpenFailure::NoPermission},
        {-5, "unable to claim usb device. Make sure the default FTDI driver is not in use",
         FtdiOpenFailure::InUse},
        {-8, "inappropriate permissions on device!", FtdiOpenFailure::NoPermission},
        {-6, "ftdi_usb_reset failed", FtdiOpenFailure::Other},
    };
    // The classifier gets both the result code and libftdi's text. -4 and -8 both read as missing
    // permission, and only -5 reads as in use.
    for (const Case& c : cases)
        EXPECT_EQ(classifyFtdiOpenFailure(c.result, c.text), c.expected) << c.result;
}

TEST_F(UsbLink, NoChoiceNoLink) {
    simulate(2);
    // Choices outside 1..2 open nothing, and neither does a null chooser with two candidates.
    for (int choice : {0, 3, -1}) {
        usb.setChooser([&](const std::vector<TUsbDeviceEntry>&) { return choice; });
        EXPECT_FALSE(usb.CheckLink()) << choice;
        EXPECT_FALSE(usb.IsOpen);
    }
    usb.setChooser(nullptr);
    EXPECT_FALSE(usb.CheckLink());
}

TEST_F(UsbLink, KelvoxMatchesInAnyCase) {
    simulate(5);
    sim->setDescription(0, "FT232R USB UART");
    sim->setDescription(1, "my kelvox board");
    sim->setDescription(2, "Dual RS232-HS");
    sim->setDescription(3, "KelVox Mk2");
    sim->setDescription(4, "KELVO X");
    // "my kelvox board" and "KelVox Mk2" match but "KELVO X" does not. Two entries remain, so
    // choice 2 is driver position 3, serial SIM00004. FtIndex keeps the driver position of each
    // entry.
    usb.setChooser([](const std::vector<TUsbDeviceEntry>&) { return 2; });
    ASSERT_TRUE(usb.CheckLink());
    ASSERT_EQ(usb.DeviceCount, 2);
    EXPECT_EQ(usb.Devices[0].Descr, "my kelvox board"); // letter case kept
    EXPECT_EQ(usb.Devices[0].FtIndex, 1);
    EXPECT_EQ(usb.Devices[1].Descr, "KelVox Mk2");
    EXPECT_EQ(usb.SerialNumber, "SIM00004");
}

TEST_F(UsbLink, OneMatchingDeviceIsTakenWithoutAsking) {
    simulate(2);
    sim->setDescription(0, "FT232R USB UART");
    // With only one Kelvox device the chooser is never called, and the remaining device at
    // position 1 is taken.
    bool asked = false;
    usb.setChooser([&](const std::vector<TUsbDeviceEntry>&) {
        asked = true;
        return 0;
    });
    ASSERT_TRUE(usb.CheckLink());
    EXPECT_FALSE(asked);
    EXPECT_EQ(usb.SerialNumber, "SIM00002");
}

TEST_F(UsbLink, AtMostSixAreOffered) {
    simulate(8);
    size_t offered = 0;
    // The eight candidates are cut to six entries, and choice 6 is position 5, SIM00006.
    usb.setChooser([&](const std::vector<TUsbDeviceEntry>& entries) {
        offered = entries.size();
        return 6;
    });
    ASSERT_TRUE(usb.CheckLink());
    EXPECT_EQ(offered, 6u);
    EXPECT_EQ(usb.SerialNumber, "SIM00006");
}

TEST_F(UsbLink, OpenSetsTheTimeoutsAndATimedOutReadCostsThem) {
    connected();
    uint8_t b[4];
    double t = clock.nowMs();
    // No command was sent, so the read waits out its whole 20 ms time-out on the virtual clock.
    // This shows that opening set the time-outs.
    EXPECT_FALSE(usb.ReadBlock(b, 4)); // nothing was asked for
    EXPECT_DOUBLE_EQ(clock.nowMs() - t, 20.0);
}

TEST_F(UsbLink, UnplugAndReplugThroughCheckLink) {
    connected();
    EXPECT_TRUE(usb.CheckLink());
    sim->unplug(0);
    EXPECT_FALSE(usb.CheckLink());
    EXPECT_FALSE(usb.IsOpen);
    // A failed check closes the link, so this check runs a full search. QueryVersion on a closed
    // link then returns an empty string.
    EXPECT_FALSE(usb.CheckLink()); // searches again, finds nothing
    EXPECT_EQ(usb.QueryVersion(), "");
    sim->replug(0);
    EXPECT_TRUE(usb.CheckLink());
    EXPECT_TRUE(usb.IsOpen);
    EXPECT_EQ(usb.QueryVersion(), "1.20");
}

TEST_F(UsbLink, VanishingInTheMiddleOfATransaction) {
    connected();
    // Gone once the command is written: the reply never comes, the next check searches again.
    sim->addFault(*parseSimFault("DSP_Q:vanish=9"));
    usb.PurgeRx();
    EXPECT_TRUE(usb.SendCommand("$$$DSP_Q"));
    const uint8_t payload[2] = {20, 5};
    // The payload write must fail, and the next check must find no device until the controller is
    // replugged.
    EXPECT_FALSE(usb.WriteBlock(payload, 2));
    EXPECT_FALSE(usb.CheckLink());
    sim->clearFaults();
    sim->replug(0);
    EXPECT_TRUE(usb.CheckLink());
}

TEST_F(UsbLink, ShortReplyIsAFailureAndLeavesTheDestination) {
    connected();
    sim->addFault(*parseSimFault("DSP_A:short=1"));
    usb.PurgeRx();
    ASSERT_TRUE(usb.SendCommand("$$$DSP_A"));
    clock.pause(50);
    uint8_t block[113];
    // Filled with 0xAA so any byte the failed read writes would show. ReadBlock must leave the
    // destination untouched on a short reply.
    std::memset(block, 0xAA, sizeof block);
    EXPECT_FALSE(usb.ReadBlock(block, 113));
    for (uint8_t b : block)
        ASSERT_EQ(b, 0xAA);
}

TEST_F(UsbLink, ReadWord) {
    connected();
    struct Case {
        const char* fault;
        bool ok;
    } cases[] = {{"SWR_F:garbage=1", false}, {"SWR_F:noreply", false}, {"SWR_F:garbage=3", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        sim->clearFaults();
        sim->addFault(*parseSimFault(c.fault));
        usb.PurgeRx();
        ASSERT_TRUE(usb.SendCommand("$$$SWR_F"));
        clock.pause(50);
        // Seeded with 0xBEEF: success gives the first two received bytes, high byte first, and
        // failure must zero the word.
        uint16_t w = 0xBEEF;
        EXPECT_EQ(usb.ReadWord(w), c.ok);
        if (c.ok)
            EXPECT_EQ(w, usb.InBuffer[0] * 256 + usb.InBuffer[1]); // high byte first
        else
            EXPECT_EQ(w, 0);
        // A count of 0 after each case shows ReadWord drained whatever followed the word.
        uint32_t left = 99;
        ASSERT_EQ(usb.GetQueueStatus(), FT_OK);
        left = usb.RxQueueBytes;
        EXPECT_EQ(left, 0u) << "bytes after the first two are dropped";
    }
}

TEST_F(UsbLink, VersionReplyVariants) {
    connected();
    EXPECT_EQ(usb.QueryVersion(), "1.20");
    struct Case {
        const char* fault;
    } cases[] = {{"CFG_Z:garbage"}, {"CFG_Z:short=1"}, {"CFG_Z:noreply"}, {"CFG_Z:delay=80"}};
    for (const Case& c : cases) {
        sim->clearFaults();
        sim->addFault(*parseSimFault(c.fault));
        EXPECT_EQ(usb.QueryVersion(), "") << c.fault;
    }
    sim->clearFaults();
    // The delayed bytes of the last case arrive late. The final query succeeds only because the
    // receive queue is purged before its command.
    EXPECT_EQ(usb.QueryVersion(), "1.20") << "late bytes of the last attempt are purged first";
}

TEST_F(UsbLink, VersionQueryFraming) {
    connected();
    // Clearing the recorded pauses first leaves only the version query's own: a single 50 ms wait
    // between command and read.
    clock.clear();
    EXPECT_EQ(usb.QueryVersion(), "1.20");
    EXPECT_EQ(clock.pauses(), (std::vector<int>{50}));
}

TEST_F(UsbLink, LeftoversArePurgedBeforeTheNextCommand) {
    connected();
    // The MOX exchange reads only the first 24 bytes of the 30-byte telemetry.
    usb.PurgeRx();
    ASSERT_TRUE(usb.SendCommand("$$$DSP_T"));
    clock.pause(50);
    uint8_t t[24];
    // 30 - 24 leaves 6 bytes queued after the partial read.
    ASSERT_TRUE(usb.ReadBlock(t, 24));
    ASSERT_EQ(usb.GetQueueStatus(), FT_OK);
    EXPECT_EQ(usb.RxQueueBytes, 6u);
    // Unasked bytes after an order, too.
    sim->addFault(*parseSimFault("CTL_R:garbage=5"));
    ASSERT_TRUE(usbOrder(usb, command("$$$CTL_R"), {}));
    std::vector<uint8_t> reply;
    ASSERT_TRUE(usbQuery(usb, command("$$$CFG_R"), reply));
    EXPECT_EQ(reply, sim->controller(0).eeprom("hardware"));
}

TEST_F(UsbLink, WritesAreRefusedOnAClosedLink) {
    // Simulating without CheckLink leaves the link closed. Every primitive refuses, and ReadWord
    // zeroes its seeded 7.
    simulate();
    EXPECT_FALSE(usb.SendCommand("$$$CFG_Z"));
    const uint8_t b[2] = {1, 2};
    EXPECT_FALSE(usb.WriteBlock(b, 2));
    uint8_t r[2];
    EXPECT_FALSE(usb.ReadBlock(r, 2));
    uint16_t w = 7;
    EXPECT_FALSE(usb.ReadWord(w));
    EXPECT_EQ(w, 0);
}

TEST_F(UsbLink, OversizedBlocksAreRefused) {
    connected();
    // One byte over D2XXBufferSize is refused for writes and reads alike.
    std::vector<uint8_t> big(D2XXBufferSize + 1);
    EXPECT_FALSE(usb.WriteBlock(big.data(), static_cast<uint16_t>(big.size())));
    EXPECT_FALSE(usb.ReadBlock(big.data(), static_cast<uint16_t>(big.size())));
}

TEST_F(UsbLink, DeviceErrorReports) {
    struct Case {
        FtStatus status;
        const char* text;
    } cases[] = {
        {1, "FT_Write - Invalid Handle..."},
        {2, "FT_Write - Device Not Found...."},
        {3, "FT_Write - Device Not Opened..."},
        {4, "FT_Write - General IO Error..."},
        {5, "FT_Write - Insufficient Resources..."},
        {6, "FT_Write - Invalid Parameter ..."},
        {18, "FT_Write - Error 18..."},
    };
    // Statuses 1 to 6 have named texts, and any other non-zero status reads "Error N". Status 0,
    // or reports switched off, shows nothing.
    usb.ErrorReportEnabled = true;
    usb.setErrorSink([this](const std::string& text) { shown.error(text); });
    for (const Case& c : cases) {
        shown.clear();
        usb.ReportDeviceError("FT_Write", c.status);
        ASSERT_EQ(shown.shown().size(), 1u);
        EXPECT_EQ(shown.shown()[0].text, c.text);
        EXPECT_EQ(shown.shown()[0].icon, MsgIcon::Error);
    }
    shown.clear();
    usb.ReportDeviceError("FT_Write", 0);
    usb.ErrorReportEnabled = false;
    usb.ReportDeviceError("FT_Write", 4);
    EXPECT_TRUE(shown.shown().empty());
    // A search switches the reports off.
    usb.ErrorReportEnabled = true;
    simulate(0);
    // FindDevices itself switches ErrorReportEnabled off, even when it finds no device.
    usb.FindDevices();
    EXPECT_FALSE(usb.ErrorReportEnabled);
    usb.setErrorSink(nullptr);
}

TEST_F(UsbLink, SimulatorEepromIsKeptInTheStateFile) {
    std::string path = ::testing::TempDir() + "tarnix_sim_state.txt";
    std::remove(path.c_str());
    std::vector<uint8_t> hw(96, 0x33), reply;
    {
        // The chooser set here stays on usb, so the second driver's check below also opens
        // position 1.
        SimFtdiDriver first(2, path);
        usb.setDriver(&first);
        usb.setChooser([](const std::vector<TUsbDeviceEntry>&) { return 2; });
        ASSERT_TRUE(usb.CheckLink());
        ASSERT_TRUE(usbOrder(usb, command("$$$CFG_W"), hw));
        usb.CloseLink();
        usb.setDriver(nullptr);
    }
    {
        SimFtdiDriver second(2, path);
        // An empty stateProblem means the file written by the first driver was read back without
        // complaint.
        EXPECT_EQ(second.stateProblem(), "");
        usb.setDriver(&second);
        ASSERT_TRUE(usb.CheckLink());
        ASSERT_TRUE(usbQuery(usb, command("$$$CFG_R"), reply));
        EXPECT_EQ(reply, hw);
        // controller(0) is position 0, which was never written.
        EXPECT_NE(second.controller(0).eeprom("hardware"), hw) << "only the second controller was written";
        usb.CloseLink();
        usb.setDriver(nullptr);
    }
    // A damaged file is reported and left as it is.
    ASSERT_TRUE(writeFileAtomic(path, "[SIM00001]\nhardware=12 34\n"));
    {
        // The damaged file must be named by line in stateProblem and saveState must refuse, so the
        // file keeps its content.
        SimFtdiDriver third(1, path);
        EXPECT_NE(third.stateProblem().find("line 1"), std::string::npos) << third.stateProblem();
        EXPECT_FALSE(third.saveState());
    }
    EXPECT_EQ(readFile(path).value_or(""), "[SIM00001]\nhardware=12 34\n");
    std::remove(path.c_str());
}

} // namespace tarnix::test
