#pragma once
// The simulated controller installed as a link's driver, on a virtual clock, with the link open to
// it: made once per run for the targets that go through the link.
#include "FuzzSupport.h"

#include "base/Messages.h"
#include "base/Pacer.h"
#include "link/UUsb.h"
#include "sim/SimFtdiDriver.h"

namespace tarnix::fuzz {

class SimLink {
public:
    // The one link of the run; never destroyed, as the transmitter's exit handler may ask for its link
    // until the end.
    static SimLink& get() {
        static SimLink* link = new SimLink;
        link->shown.clear();
        return *link;
    }
    SimController& controller() { return sim.controller(0); }

    VirtualPacer clock;
    RecordingMessages shown;
    SimFtdiDriver sim{1};
    TUsb usb;

private:
    SimLink() {
        setPacer(&clock);
        setMessages(&shown);
        usb.setClock(&clock);
        usb.setDriver(&sim);
        usb.ErrorReportEnabled = false;
        usb.setChooser([](const std::vector<TUsbDeviceEntry>&) { return 1; });
        FUZZ_CHECK(usb.CheckLink());
    }
};

} // namespace tarnix::fuzz
