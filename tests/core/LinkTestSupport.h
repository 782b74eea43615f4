#pragma once
// A virtual clock and simulated controllers installed as the link's driver, for the link tests.
#include "base/Messages.h"
#include "base/Pacer.h"
#include "link/LinkGuard.h"
#include "link/UUsb.h"
#include "shell/Transmitter.h"
#include "sim/SimFtdiDriver.h"

#include <gtest/gtest.h>

#include <memory>

namespace tarnix::test {

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        setPacer(&clock);
        setMessages(&shown);
        // A broken link rule fails the test loudly.
        linkGuard().reset();
        linkGuard().setMisuseHandler(abortOnLinkMisuse);
        transmitter().reset();
        usb.setClock(&clock);
        usb.ErrorReportEnabled = false;
    }
    void TearDown() override {
        if (usb.IsOpen)
            usb.CloseLink();
        transmitter().reset();
        linkGuard().reset();
        usb.setDriver(nullptr);
        setPacer(nullptr);
        setMessages(nullptr);
    }
    // count simulated controllers, installed as the link's driver.
    SimFtdiDriver& simulate(int count = 1) {
        sim = std::make_unique<SimFtdiDriver>(count);
        usb.setDriver(sim.get());
        return *sim;
    }
    // Simulated controller(s) with the link open.
    SimFtdiDriver& connected(int count = 1) {
        simulate(count);
        usb.setChooser([](const std::vector<TUsbDeviceEntry>&) { return 1; });
        EXPECT_TRUE(usb.CheckLink());
        return *sim;
    }

    VirtualPacer clock;
    RecordingMessages shown;
    std::unique_ptr<SimFtdiDriver> sim;
    // The link the code under test is given, on the virtual clock.
    TUsb usb;
};

} // namespace tarnix::test
