/*
 * Builds the registry entries of three diagnostics windows, each with its class name, menu place,
 * menu item and caption. Each entry's open function shows its window as a modal dialog: it builds
 * the window on the stack with the main window as parent, runs exec(), and the window is destroyed
 * when exec() returns. Each entry's slot operations pair a slot number with a method of the
 * class's live window. They read the window pointer at call time and do nothing while no window of
 * that class is live.
 */
#include "diagnostics/DiagWindows.h"

#include "diagnostics/UfrmI2C.h"
#include "diagnostics/UfrmPortDiagnostic.h"
#include "diagnostics/UfrmRTC.h"
#include "shell/AppContext.h"

namespace tarnix {

namespace {

// Fills only the four naming fields; callers add open, slot operations and any link requirement
// themselves.
WindowEntry entry(const QString& windowClass, const QString& place, const QString& item,
                  const QString& caption) {
    WindowEntry e;
    e.windowClass = windowClass;
    e.place = place;
    e.item = item;
    e.caption = caption;
    return e;
}

// A slot operation of the live window of a class, dropped when there is none.
template <typename W> WindowSlot slotOf(int slot, W*& live, void (W::*op)()) {
    // The lambdas capture the pointer variable by reference, not its value, so each call sees
    // whichever window is live at that moment. The second function reports whether a live window
    // exists.
    return {slot,
            [&live, op] {
                if (live)
                    (live->*op)();
            },
            [&live] { return live != nullptr; }};
}

} // namespace

WindowEntry portDiagnosticEntry() {
    WindowEntry e = entry("TfrmPortDiagnostic", "Menu_Tools", "MI_PortDiagnostic", "Kelvox port diagnostic");
    e.open = [](AppContext& c) {
        TfrmPortDiagnostic w(c, c.mainWindow());
        w.exec();
    };
    e.slotOps = {slotOf(SlotWritePorts, frmPortDiagnostic, &TfrmPortDiagnostic::WritePorts),
                 slotOf(SlotReadPorts, frmPortDiagnostic, &TfrmPortDiagnostic::ReadPorts)};
    return e;
}

WindowEntry i2cEntry() {
    WindowEntry e = entry("TfrmI2C", "Menu_Setup", "MI_I2C", "&I2C bus devices");
    e.open = [](AppContext& c) {
        TfrmI2C w(c, c.mainWindow());
        // Preparation must run before exec(), because exec() blocks until the dialog closes.
        w.PrepareI2cWindow();
        w.exec();
    };
    e.slotOps = {slotOf(SlotSendDacValue, frmI2C, &TfrmI2C::SendDacValue),
                 slotOf(SlotReadDacValues, frmI2C, &TfrmI2C::ReadDacValues)};
    return e;
}

WindowEntry rtcEntry() {
    WindowEntry e = entry("TfrmRTC", "Menu_Setup", "MI_Rtc", "Real Time Clock");
    // Of the three entries, only this one sets needsLink.
    e.needsLink = true;
    e.open = [](AppContext& c) {
        TfrmRTC w(c, c.mainWindow());
        w.Prepare();
        w.exec();
    };
    e.slotOps = {
        slotOf(SlotSendDateTime, frmRTC, &TfrmRTC::SendDateTime),
        slotOf(SlotReadDateTime, frmRTC, &TfrmRTC::ReadDateTime),
        slotOf(SlotSendFout, frmRTC, &TfrmRTC::SendFout),
        slotOf(SlotReadFout, frmRTC, &TfrmRTC::ReadFout),
        slotOf(SlotSendAtr, frmRTC, &TfrmRTC::SendAtr),
        slotOf(SlotReadAtr, frmRTC, &TfrmRTC::ReadAtr),
        slotOf(SlotSendAging, frmRTC, &TfrmRTC::SendAging),
        slotOf(SlotReadAging, frmRTC, &TfrmRTC::ReadAging),
        slotOf(SlotSendUtcOffset, frmRTC, &TfrmRTC::SendUtcOffset),
        slotOf(SlotReadUtcOffset, frmRTC, &TfrmRTC::ReadUtcOffset),
        slotOf(SlotReadRtcKind, frmRTC, &TfrmRTC::ReadRtcKind),
    };
    return e;
}

} // namespace tarnix
