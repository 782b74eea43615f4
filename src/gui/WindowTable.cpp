// The program's windows, one registry entry each, in the order of their menus and buttons.
#include "base/Files.h"
#include "calibration/UfrmCal.h"
#include "config/UParams.h"
#include "config/UfrmParamCompare.h"
#include "config/UfrmParamFile.h"
#include "controller/DdsChart.h"
#include "controller/EememWindows.h"
#include "controller/UfrmDDS.h"
#include "controller/UfrmDDSclock.h"
#include "diagnostics/DiagWindows.h"
#include "diagnostics/UfrmDebug.h"
#include "diagnostics/UfrmLumo_I2Caddress.h"
#include "diagnostics/UfrmTFTflash.h"
#include "diagnostics/UfrmUsrow.h"
#include "dsp/DspWorkbenchPanels.h"
#include "dsp/StripChart.h"
#include "dsp/UfrmCalCurve.h"
#include "dsp/UfrmDSP.h"
#include "dsp/UfrmDirectDSP.h"
#include "dsp/UfrmLoading.h"
#include "link/UfrmSelectKelvox.h"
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

#include <QEventLoop>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace tarnix {

namespace {

// A dialog shown modally and destroyed.
template <typename Dialog> void execDialog(AppContext& ctx) {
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
    WindowEntry e;
    e.windowClass = windowClass;
    e.place = place;
    e.item = item;
    e.caption = caption;
    return e;
}

// A tour stop that shows a new dialog of the class without running it.
template <typename Dialog> TourStop dialogStop(const QString& windowClass) {
    return {windowClass, [](AppContext& ctx) -> QWidget* { return new Dialog(ctx.mainWindow()); }};
}

// A loader: the menu item requests the loader's slot; inside it the confirmation dialog, then the
// loading window, both modal, so the scheduler stays held for the whole load.
template <typename Confirm>
WindowEntry loaderEntry(AppContext& ctx, const QString& windowClass, const QString& item,
                        const QString& caption, int slot, int flags) {
    WindowEntry e = menuItem(windowClass, "Menu_DspLoaders", item, caption);
    e.needsVantorFolder = true;
    e.requestSlot = slot;
    AppContext* c = &ctx;
    e.slotOps = {
        {slot, [c, flags] { RunLoader(*c, new Confirm(*c, c->mainWindow()), LoadTarget::Usb, flags); }}};
    e.tour = {{windowClass, [](AppContext& cx) -> QWidget* { return new Confirm(cx, cx.mainWindow()); }}};
    return e;
}

void addToolsMenu(WindowRegistry& r, AppContext& ctx) {
    r.add(internetUpdatesEntry());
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
        w.Prepare();
        w.exec();
    };
    cal.slotOps = {
        {SlotSendCalCurve, [] { frmCalCurve->SendCalCurve(); }, [] { return frmCalCurve != nullptr; }}};
    cal.tour = {{"TfrmCalCurve", [](AppContext& c) -> QWidget* {
                     auto* w = new TfrmCalCurve(c, c.mainWindow());
                     w->Prepare();
                     return w;
                 }}};
    r.add(cal);

    WindowEntry direct =
        menuItem("TfrmDirectDSP", "Menu_Tools", "MI_DirectLoader", "DSP direct loader (comport)");
    direct.needsComPort = true;
    direct.open = [](AppContext& c) {
        RunLoader(c, new TfrmDirectDSP(c, c.mainWindow()), LoadTarget::Serial, LoaderCode | LoaderParams);
    };
    direct.tour = {
        {"TfrmDirectDSP", [](AppContext& c) -> QWidget* { return new TfrmDirectDSP(c, c.mainWindow()); }}};
    r.add(direct);

    WindowEntry loading;
    loading.windowClass = "TfrmLoading";
    // The parameter sets into the controller, run as slot 50 runs it: inside the tour stop's
    // transaction, with the scheduler held.
    loading.tour = {{"TfrmLoading", [](AppContext& c) -> QWidget* {
                         auto* w = new TfrmLoading(c, c.mainWindow());
                         w->StartLoad(LoadTarget::Usb, LoaderParams);
                         w->Timer_LoadingStartTimer();
                         return w;
                     }}};
    r.add(loading);

    r.add(portDiagnosticEntry());
    r.add(tftFlashEntry());

    WindowEntry compare =
        menuItem("TfrmParamCompare", "Menu_Tools", "MI_CompareParams", "Compare parameter &files");
    compare.open = [](AppContext& c) {
        TfrmParamCompare d(QString::fromStdString(c.params().UserParamFile), QString(), c.mainWindow());
        d.exec();
    };
    // The demo's parameter file against a copy with a few values of its own, in a folder of the tour's.
    compare.tour = {{"TfrmParamCompare", [](AppContext& c) -> QWidget* {
                         static std::unique_ptr<QTemporaryDir> scratch;
                         scratch = std::make_unique<QTemporaryDir>();
                         TParams copy = c.params();
                         Diagnostics found;
                         if (!scratch->isValid() || !copy.LoadParameterFiles(found))
                             return nullptr;
                         copy.SetValues[14][SetIndex(2, 1)] = 40;
                         copy.SetValues[22][SetIndex(1, 1)] = 9;
                         copy.SetValues[63][SetIndex(3, 1)] = UseGreenValue;
                         copy.Names[23] = "Notch width (wide)";
                         const std::string other = (scratch->path() + "/User2B2-evening.KVQ").toStdString();
                         if (!writeFileAtomic(other, copy.ParameterFileText(false)))
                             return nullptr;
                         return new TfrmParamCompare(QString::fromStdString(c.params().UserParamFile),
                                                     QString::fromStdString(other), c.mainWindow());
                     }}};
    r.add(compare);
}

void addSetupMenu(WindowRegistry& r) {
    WindowEntry com = menuItem("TfrmComSel", "Menu_Setup", "MI_COMport", "&COM port");
    com.open = [](AppContext& c) {
        execDialog<TfrmComSel>(c);
        c.openComPort();
    };
    com.tour = {dialogStop<TfrmComSel>("TfrmComSel")};
    r.add(com);

    WindowEntry usb = menuItem("TSetupForm", "Menu_Setup", "MI_USBconnection", "&USB connection");
    usb.open = [](AppContext& c) {
        TSetupForm d(c, c.mainWindow());
        d.exec();
    };
    usb.tour = {{"TSetupForm", [](AppContext& c) -> QWidget* { return new TSetupForm(c, c.mainWindow()); }}};
    r.add(usb);

    WindowEntry folder =
        menuItem("TfrmSelectVantorDir", "Menu_Setup", "MI_VantorFolder", "Set Vantor &Folder name");
    folder.open = [](AppContext& c) {
        TfrmSelectVantorDir d(c.mainWindow());
        if (d.exec() == QDialog::Accepted)
            useNewParameterFiles(c);
    };
    folder.tour = {dialogStop<TfrmSelectVantorDir>("TfrmSelectVantorDir")};
    r.add(folder);

    WindowEntry paramFile =
        menuItem("TfrmParamFile", "Menu_Setup", "MI_ParamFile", "Select DSP &Parameter file");
    paramFile.open = [](AppContext& c) {
        if (TfrmParamFile::Execute(c.mainWindow()) == QDialog::Accepted)
            useNewParameterFiles(c);
    };
    paramFile.tour = {dialogStop<TfrmParamFile>("TfrmParamFile")};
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

    // The choice among several controllers comes up from the link's search, not from a menu.
    WindowEntry choice;
    choice.windowClass = "TfrmSelectKelvox";
    choice.tour = {
        {"TfrmSelectKelvox", [](AppContext& c) -> QWidget* {
             auto* d = new TfrmSelectKelvox(c.mainWindow());
             d->setEntries({{0, "SIM00001", "KELVOX simulator"}, {1, "SIM00002", "KELVOX simulator"}});
             return d;
         }}};
    r.add(choice);
}

// Lets the program run (polls, transactions) for a while: the tour's stops that need time.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The DSP window for the workbench's tour stops: the one already open, or a new one.
TfrmDSP* dspWindowForTour(AppContext& c) {
    if (frmDSP && !frmDSP->Closing())
        return frmDSP;
    if (!LoadParameterFilesAndReport(c.params()))
        return nullptr;
    return TfrmDSP::Open(c);
}

// Waits (the scheduler running) for the DSP window's first status.
void waitForDspStatus() {
    for (int i = 0; frmDSP && i < 30 && !frmDSP->Control.StatusSeen; ++i)
        runFor(100);
}

// A value changed in a row's editor, as the user changes it, then time for slot 42 to send it.
void tourEdit(TfrmDSP* w, int row, double editorValue) {
    w->Control.OpenEditor(row, false);
    const std::vector<int> rows = w->Control.ChangeFromEditor(editorValue);
    for (DspGridModel* m : w->Models)
        m->rowsChanged(rows);
    runFor(400);
}

void closeDspAfterTour(QWidget*) {
    if (frmDSP)
        frmDSP->CloseNow();
}

// The DSP window's workbench: the history panel after three changes and an undo, the differences from
// the parameter files, and the meters over time with the changes marked. The three stops work on the
// same window one after the other, so that the chart has something to show. The changes are made once
// the window is shown, when the scheduler runs.
void addWorkbench(WindowRegistry& r) {
    WindowEntry history;
    history.windowClass = "TDspHistoryPanel";
    history.kind = WindowKind::MdiChild;
    history.tour = {{"TDspHistoryPanel",
                     [](AppContext& c) -> QWidget* {
                         TfrmDSP* w = dspWindowForTour(c);
                         if (!w)
                             return nullptr;
                         w->ShowHistory();
                         return w->TabWorkbench;
                     },
                     [](QWidget*) {},
                     [](AppContext&, QWidget*) {
                         waitForDspStatus();
                         if (!frmDSP)
                             return;
                         tourEdit(frmDSP, 4, 1.50); // AGC decay
                         tourEdit(frmDSP, 11, 9);   // NR strength
                         tourEdit(frmDSP, 1, 40);   // RX audio gain
                         frmDSP->UndoClick();
                         runFor(400);
                     }}};
    r.add(history);

    WindowEntry differences;
    differences.windowClass = "TDspDifferencesPanel";
    differences.kind = WindowKind::MdiChild;
    differences.tour = {{"TDspDifferencesPanel",
                         [](AppContext& c) -> QWidget* {
                             TfrmDSP* w = dspWindowForTour(c);
                             if (!w)
                                 return nullptr;
                             w->ShowDifferences();
                             return w->TabWorkbench;
                         },
                         [](QWidget*) {},
                         [](AppContext&, QWidget*) {
                             waitForDspStatus();
                             runFor(1200); // the next status reads the stored set
                         }}};
    r.add(differences);

    WindowEntry chart;
    chart.windowClass = "TfrmDspChart";
    chart.kind = WindowKind::MdiChild;
    chart.tour = {{"TfrmDspChart",
                   [](AppContext& c) -> QWidget* {
                       TfrmDSP* w = dspWindowForTour(c);
                       return w ? w->OpenChart() : nullptr;
                   },
                   closeDspAfterTour,
                   [](AppContext&, QWidget*) {
                       runFor(6000);
                       if (frmDSP)
                           tourEdit(frmDSP, 4, 0.25); // a fast AGC decay: the gain comes back at once
                       runFor(6000);
                   }}};
    r.add(chart);
}

// The DDS window's meters over time, opened from its button: a few seconds of receiving, then of
// transmitting.
WindowEntry ddsChartEntry() {
    WindowEntry e;
    e.windowClass = "TfrmDdsChart";
    e.kind = WindowKind::MdiChild;
    e.tour = {{"TfrmDdsChart",
               [](AppContext& c) -> QWidget* {
                   if (frmDDS)
                       frmDDS->CloseNow();
                   TfrmDDS* w = TfrmDDS::Open(c);
                   return w ? w->ChartFeed->open() : nullptr;
               },
               [](QWidget*) { CloseDdsWindowInReceive(); },
               [](AppContext& c, QWidget*) {
                   runFor(5000);
                   c.toggleMox(TxSource::Tour);
                   runFor(4000);
               }}};
    return e;
}

void addToolBar(WindowRegistry& r) {
    r.add(debugEntry());

    WindowEntry dsp = menuItem("TfrmDSP", "ToolBar1", "RzBitBtn_DSP", "DSP");
    dsp.kind = WindowKind::MdiChild;
    dsp.needsVantorFolder = true;
    dsp.open = [](AppContext& c) {
        if (LoadParameterFilesAndReport(c.params()))
            TfrmDSP::Open(c);
    };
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
    dsp.tour = {{"TfrmDSP",
                 [](AppContext& c) -> QWidget* {
                     if (!LoadParameterFilesAndReport(c.params()))
                         return nullptr;
                     if (frmDSP)
                         frmDSP->CloseNow();
                     return TfrmDSP::Open(c);
                 },
                 [](QWidget*) {
                     if (frmDSP)
                         frmDSP->CloseNow();
                 }}};
    r.add(dsp);

    addWorkbench(r);
    r.add(ddsEntry());
    r.add(ddsChartEntry());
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
    WindowEntry database = menuItem("", "Menu_Website", "MI_WebDatabase", "Database");
    database.open = browser.open;
    database.module = browser.module;
    r.add(database);

    WindowEntry about = menuItem("TAboutBox", "Menu_Website", "MI_About", "&About");
    about.open = [](AppContext& c) { execDialog<TAboutBox>(c); };
    about.tour = {dialogStop<TAboutBox>("TAboutBox")};
    r.add(about);
    r.add(usbPermissionsEntry(ctx));

    r.add(browser);
    addToolBar(r);
    r.add(webWindowEntry());
    r.add(helpWindowEntry());
    UseWebAndHelpWindows();
}

} // namespace tarnix
