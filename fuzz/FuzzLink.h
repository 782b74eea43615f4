#pragma once
// The simulated controller installed as the program's driver, on a virtual clock, with the program's
// link open to it: made once per run for the targets that go through the link.
#include "FuzzSupport.h"

#include "base/Messages.h"
#include "base/Pacer.h"
#include "link/D2XXUnit.h"
#include "link/UUsb.h"
#include "sim/SimFtdiDriver.h"

namespace tarnix::fuzz {

class SimLink {
public:
    // The one link of the run; never destroyed, as the program's link refers to it until the end.
    static SimLink& get() {
        static SimLink* link = new SimLink;
        link->shown.clear();
        return *link;
    }
    SimController& controller() { return sim.controller(0); }

    VirtualPacer clock;
    RecordingMessages shown;
    SimFtdiDriver sim{1};

private:
    SimLink() {
        setPacer(&clock);
        setMessages(&shown);
        setFtdiDriver(&sim);
        ErrorReportEnabled = false;
        Usb = TUsb();
        Usb.setChooser([](const std::vector<TUsbDeviceEntry>&) { return 1; });
        FUZZ_CHECK(Usb.CheckLink());
    }
};

} // namespace tarnix::fuzz
