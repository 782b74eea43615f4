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
    e.requestClose = [] {
        if (frmEEMEM)
            frmEEMEM->close();
    };
    // The window as it opens; a transfer would hold the tour for seconds.
    e.tour = {{"TfrmEEMEM", [](AppContext& c) -> QWidget* { return new TfrmEEMEM(c, c.mainWindow()); },
               [](QWidget* w) { delete w; }}};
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
    // Shown, it asks for the block itself; the tour's pause lets the read come in.
    e.tour = {{"TfrmHardware", [](AppContext& c) -> QWidget* { return new TfrmHardware(c, c.mainWindow()); },
               [](QWidget* w) { delete w; }}};
    return e;
}

} // namespace tarnix
