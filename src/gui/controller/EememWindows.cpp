/*
 * Builds the registry entries for the EEMEM and hardware windows: where their menu items go, the
 * caption, the opener, and slot operations. Each slot pairs an action that calls the open window
 * through its global pointer with a check that the pointer is set. Only the EEMEM entry also needs
 * the Vantor folder and carries a close request.
 */
#include "controller/EememWindows.h"

#include "controller/UfrmEEMEM.h"
#include "controller/UfrmHardware.h"
#include "shell/AppContext.h"

namespace tarnix {

WindowEntry eememEntry() {
    WindowEntry e;
    e.windowClass = "TfrmEEMEM";
    e.place = "Menu_Setup";
    e.item = "MI_Eemem";
    e.caption = "Load/Save &EEMEM";
    e.needsLink = true;
    e.needsVantorFolder = true;
    e.open = [](AppContext& c) { TfrmEEMEM::Open(c); };
    e.slotOps = {
        {SlotRunEememSave, [] { frmEEMEM->RunEememSave(); }, [] { return frmEEMEM != nullptr; }},
        {SlotRunEememLoad, [] { frmEEMEM->RunEememLoad(); }, [] { return frmEEMEM != nullptr; }},
    };
    // Closing is asked of the EEMEM window only when one is open; otherwise the request does
    // nothing.
    e.requestClose = [] {
        if (frmEEMEM)
            frmEEMEM->close();
    };
    return e;
}

WindowEntry hardwareEntry() {
    WindowEntry e;
    e.windowClass = "TfrmHardware";
    e.place = "Menu_Setup";
    e.item = "MI_Hardware";
    e.caption = "&Hardware config";
    e.needsLink = true;
    e.open = [](AppContext& c) { TfrmHardware::Open(c); };
    e.slotOps = {
        {SlotReadHardwareSettings, [] { frmHardware->ReadHardwareSettings(); },
         [] { return frmHardware != nullptr; }},
        {SlotWriteHardwareSettings, [] { frmHardware->WriteHardwareSettings(); },
         [] { return frmHardware != nullptr; }},
    };
    return e;
}

} // namespace tarnix
