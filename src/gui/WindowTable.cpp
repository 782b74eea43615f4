// The program's windows, one registry entry each, in the order of their menus and buttons.
#include "calibration/UfrmCal.h"
#include "config/UfrmParamCompare.h"
#include "config/UfrmParamFile.h"
#include "controller/EememWindows.h"
#include "controller/UfrmDDS.h"
#include "controller/UfrmDDSclock.h"
#include "diagnostics/DiagWindows.h"
#include "diagnostics/UfrmDebug.h"
#include "diagnostics/UfrmLumo_I2Caddress.h"
#include "diagnostics/UfrmTFTflash.h"
#include "diagnostics/UfrmUsrow.h"
#include "dsp/UfrmCalCurve.h"
#include "dsp/UfrmDSP.h"
#include "dsp/UfrmDirectDSP.h"
#include "dsp/UfrmLoading.h"
#include "shell/AppContext.h"
#include "shell/CfgUnit.h"
#include "shell/Modules.h"
#include "shell/UAboutBox.h"
#include "shell/UIniData.h"
#include "shell/UfrmComSel.h"
#include "shell/UfrmSelectVantorDir.h"
#include "shell/UsbPermissionsDialog.h"
#include "shell/WindowRegistry.h"
#include "summaries/UfrmRtf.h"
#include "update/UfrmUpdate.h"

namespace tarnix {

namespace {

// A dialog shown modally and destroyed.
template <typename Dialog> void execDialog(AppContext& ctx) {
    // The dialog lives on the stack, parented to the main window. exec blocks until it closes, and
    // it is destroyed when the function returns.
    Dialog d(ctx.mainWindow());
    d.exec();
}

// A new Vantor folder or parameter file: the next load, and the DSP window when it next opens, use the
// files it names.
void useNewParameterFiles(AppContext& ctx) {
    ctx.createParams();
}

// A window's menu item (or tool-bar button, place "ToolBar1").
WindowEntry menuItem(const QString& windowClass, const QString& place, const QString& item,
                     const QString& caption) {
    // Only these four fields are set; every other field keeps WindowEntry's defaults.
    WindowEntry e;
    e.windowClass = windowClass;
    e.place = place;
    e.item = item;
    e.caption = caption;
    return e;
}

// A loader: the menu item requests the loader's slot; inside it the confirmation dialog, then the
// loading window, both modal, so the scheduler stays held for the whole load.
template <typename Confirm>
WindowEntry loaderEntry(AppContext& ctx, const QString& windowClass, const QString& item,
                        const QString& caption, int slot, int flags) {
    WindowEntry e = menuItem(windowClass, "Menu_DspLoaders", item, caption);
    e.needsVantorFolder = true;
    e.requestSlot = slot;
    // The operation holds a pointer to ctx, so ctx must outlive the registry's entries. A new
    // Confirm dialog is created each time the slot runs and is handed to RunLoader with the copied
    // flags.
    AppContext* c = &ctx;
    e.slotOps = {
        {slot, [c, flags] { RunLoader(*c, new Confirm(*c, c->mainWindow()), LoadTarget::Usb, flags); }}};
    return e;
}

void addToolsMenu(WindowRegistry& r, AppContext& ctx) {
    r.add(internetUpdatesEntry());
    // The submenu is registered ahead of the four loaders and the AD603 entry, which all name
    // "Menu_DspLoaders" as their place.
    r.addSubmenu({"Menu_Tools", "Menu_DspLoaders", "MI_DspLoaders", "&DSP EEPROM loaders (USB) ", true});
    r.add(loaderEntry<TfrmLoadCodeParams>(ctx, "TfrmLoadCodeParams", "MI_CodeAndParams",
                                          "Code &And params to Kelvox", SlotRunCodeParamsLoad,
                                          LoaderCode | LoaderParams));
    r.add(loaderEntry<TfrmLoadParams>(ctx, "TfrmLoadParams", "MI_ParamsOnly", "&Params only to Kelvox",
                                      SlotRunParamsOnlyLoad, LoaderParams));
    r.add(loaderEntry<TfrmLoadCode>(ctx, "TfrmLoadCode", "MI_CodeOnly", "&Code only to Kelvox",
                                    SlotRunCodeOnlyLoad, LoaderCode));
    r.add(loaderEntry<TfrmDownloadParams>(ctx, "TfrmDownloadParams", "MI_UploadParams",
                                          "&Upload params from Kelvox", SlotRunParamsUpload, LoaderUpload));

    WindowEntry cal = menuItem("TfrmCalCurve", "Menu_DspLoaders", "MI_AD603", "AD603 calibration to Kelvox");
    cal.needsVantorFolder = true;
    cal.open = [](AppContext& c) {
        TfrmCalCurve w(c, c.mainWindow());
        // Prepare runs before exec, so the dialog is set up before it shows.
        w.Prepare();
        w.exec();
    };
    cal.slotOps = {
        {SlotSendCalCurve, [] { frmCalCurve->SendCalCurve(); }, [] { return frmCalCurve != nullptr; }}};
    r.add(cal);

    WindowEntry direct =
        menuItem("TfrmDirectDSP", "Menu_Tools", "MI_DirectLoader", "DSP direct loader (comport)");
    direct.needsComPort = true;
    direct.open = [](AppContext& c) {
        // Unlike the USB loaders, this one needs a COM port rather than a folder. It loads code
        // and parameters to the serial target straight away, with no slot request.
        RunLoader(c, new TfrmDirectDSP(c, c.mainWindow()), LoadTarget::Serial, LoaderCode | LoaderParams);
    };
    r.add(direct);

    r.add(portDiagnosticEntry());
    r.add(tftFlashEntry());

    WindowEntry compare =
        menuItem("TfrmParamCompare", "Menu_Tools", "MI_CompareParams", "Compare parameter &files");
    compare.open = [](AppContext& c) {
        // The comparison opens with the user's parameter file as its first file and nothing as its
        // second.
        TfrmParamCompare d(QString::fromStdString(c.params().UserParamFile), QString(), c.mainWindow());
        d.exec();
    };
    r.add(compare);
}

void addSetupMenu(WindowRegistry& r) {
    WindowEntry com = menuItem("TfrmComSel", "Menu_Setup", "MI_COMport", "&COM port");
    com.open = [](AppContext& c) {
        TfrmComSel d(c.settings(), c.mainWindow());
        d.exec();
        // The COM port is reopened after the dialog closes, whether it was accepted or cancelled.
        c.openComPort();
    };
    r.add(com);

    WindowEntry usb = menuItem("TSetupForm", "Menu_Setup", "MI_USBconnection", "&USB connection");
    usb.open = [](AppContext& c) {
        TSetupForm d(c, c.mainWindow());
        d.exec();
    };
    r.add(usb);

    WindowEntry folder =
        menuItem("TfrmSelectVantorDir", "Menu_Setup", "MI_VantorFolder", "Set Vantor &Folder name");
    folder.open = [](AppContext& c) {
        TfrmSelectVantorDir d(c.settings(), c.mainWindow());
        // Only an accepted dialog renews the parameters; a cancelled one leaves the current ones
        // in use.
        if (d.exec() == QDialog::Accepted)
            useNewParameterFiles(c);
    };
    r.add(folder);

    WindowEntry paramFile =
        menuItem("TfrmParamFile", "Menu_Setup", "MI_ParamFile", "Select DSP &Parameter file");
    paramFile.open = [](AppContext& c) {
        if (TfrmParamFile::Execute(c.settings(), c.mainWindow()) == QDialog::Accepted)
            useNewParameterFiles(c);
    };
    r.add(paramFile);

    r.add(ddsClockEntry());
    r.add(eememEntry());
    r.add(hardwareEntry());
    r.addSubmenu({"Menu_Setup", "Menu_Swr", "MI_SwrCalibration", "&SWR calibration", true});
    addSwrWindows(r);
    r.add(calSummaryEntry());
    r.add(i2cEntry());
    r.add(rtcEntry());
    r.add(lumoAddressEntry());
    r.add(sigRowEntry());
}

void addToolBar(WindowRegistry& r) {
    r.add(debugEntry());

    WindowEntry dsp = menuItem("TfrmDSP", "ToolBar1", "RzBitBtn_DSP", "DSP");
    // The DSP window is an MDI child. Besides its tool-bar button it gets a View menu item with
    // the Ctrl+1 shortcut.
    dsp.kind = WindowKind::MdiChild;
    dsp.needsVantorFolder = true;
    dsp.menuPlace = "Menu_View";
    dsp.menuItem = "MI_DSP";
    dsp.menuCaption = "DSP control";
    dsp.shortcut = "Ctrl+1";
    dsp.open = [](AppContext& c) {
        // The window opens only when the parameter files load.
        if (LoadParameterFilesAndReport(c.params()))
            TfrmDSP::Open(c);
    };
    // op turns a member function into a callable that runs it on the global frmDSP when that is
    // set, and otherwise does nothing. The alive check reports the same pointer for the slot's
    // availability.
    auto op = [](void (TfrmDSP::*fn)()) {
        return [fn] {
            if (frmDSP)
                (frmDSP->*fn)();
        };
    };
    auto alive = [] { return frmDSP != nullptr; };
    dsp.slotOps = {
        {SlotReadDspStatus, op(&TfrmDSP::ReadDspStatus), alive},
        {SlotReadPowerScale, op(&TfrmDSP::ReadPowerScale), alive},
        {SlotRestoreParam, op(&TfrmDSP::RestoreParam), alive},
        {SlotCopyToBackup, op(&TfrmDSP::CopyToBackup), alive},
        {SlotReadTelemetry, op(&TfrmDSP::ReadTelemetry), alive},
        {SlotSelectColourSet, op(&TfrmDSP::SelectColourSet), alive},
        {SlotSendParamValue, op(&TfrmDSP::SendParamValue), alive},
    };
    dsp.requestClose = [] {
        if (frmDSP)
            frmDSP->close(); // it goes after its delay
    };
    r.add(dsp);
    r.add(ddsEntry());
}

} // namespace

void registerWindows(WindowRegistry& r, AppContext& ctx) {
    addToolsMenu(r, ctx);
    addSetupMenu(r);

    // The users' project database browser lives in the database module. The web links' "Database"
    // item opens it too, not a web page.
    const WindowEntry browser = moduleWindow(
        "database",
        menuItem("TfrmDatabase", "Menu_Database", "MI_ProjectsBrowser", "Users' projects browser"),
        {"TfrmDBpassword", "TfrmDatabase", "TfrmDBRtf"});
    // This entry has an empty window class. It borrows open and module from the browser entry, so
    // both items open the same browser from the database module.
    WindowEntry database = menuItem("", "Menu_Website", "MI_WebDatabase", "Database");
    database.open = browser.open;
    database.module = browser.module;
    r.add(database);

    WindowEntry about = menuItem("TAboutBox", "Menu_Website", "MI_About", "&About");
    about.open = [](AppContext& c) { execDialog<TAboutBox>(c); };
    r.add(about);
    r.add(usbPermissionsEntry(ctx));

    r.add(browser);
    addToolBar(r);
    r.add(webWindowEntry());
    r.add(helpWindowEntry());
    // This runs last, after the web and help window entries have been added.
    UseWebAndHelpWindows(ctx);
}

} // namespace tarnix
