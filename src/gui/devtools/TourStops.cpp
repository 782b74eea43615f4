#include "devtools/TourStops.h"

#include "base/Files.h"
#include "calibration/UfrmCal.h"
#include "config/UParams.h"
#include "config/UfrmParamCompare.h"
#include "config/UfrmParamFile.h"
#include "controller/DdsChart.h"
#include "controller/EememTransfer.h"
#include "controller/UfrmDDS.h"
#include "controller/UfrmDDSclock.h"
#include "controller/UfrmEEMEM.h"
#include "controller/UfrmHardware.h"
#include "diagnostics/LumoDisplay.h"
#include "diagnostics/TftFlash.h"
#include "diagnostics/UfrmDebug.h"
#include "diagnostics/UfrmI2C.h"
#include "diagnostics/UfrmLumo_I2Caddress.h"
#include "diagnostics/UfrmPortDiagnostic.h"
#include "diagnostics/UfrmRTC.h"
#include "diagnostics/UfrmTFTflash.h"
#include "diagnostics/UfrmUsrow.h"
#include "dsp/UfrmCalCurve.h"
#include "dsp/UfrmDSP.h"
#include "dsp/UfrmDirectDSP.h"
#include "dsp/UfrmLoading.h"
#include "link/LinkGuard.h"
#include "link/UfrmSelectKelvox.h"
#include "shell/AppContext.h"
#include "shell/CfgUnit.h"
#include "shell/QtMessages.h"
#include "shell/UAboutBox.h"
#include "shell/UIniData.h"
#include "shell/UfrmComSel.h"
#include "shell/UfrmSelectVantorDir.h"
#include "shell/UsbPermissionsDialog.h"
#include "shell/WindowPlace.h"
#include "summaries/UfrmRtf.h"
#include "update/UfrmUpdate.h"

#include <QEventLoop>
#include <QMap>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace tarnix {

namespace {

// A tour stop that shows a new dialog of the class without running it.
template <typename Dialog> TourStop dialogStop(const QString& windowClass) {
    return {windowClass, [](AppContext& ctx) -> QWidget* { return new Dialog(ctx.mainWindow()); }};
}

// The same for a dialog that works on the settings.
template <typename Dialog> TourStop settingsDialogStop(const QString& windowClass) {
    return {windowClass,
            [](AppContext& ctx) -> QWidget* { return new Dialog(ctx.settings(), ctx.mainWindow()); }};
}

// A loader's confirmation dialog, shown without running it.
template <typename Confirm> TourStop confirmStop(const QString& windowClass) {
    return {windowClass, [](AppContext& cx) -> QWidget* { return new Confirm(cx, cx.mainWindow()); }};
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
    w->ChangeValue(row, editorValue);
    runFor(400);
}

void closeDspAfterTour(QWidget*) {
    if (frmDSP)
        frmDSP->CloseNow();
}

QWidget* workbenchTabs(TfrmDSP* w) {
    return w->findChild<QTabWidget*>("TabWorkbench");
}

TourStop dspStop() {
    return {"TfrmDSP",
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
            }};
}

// The DSP window's workbench: the history panel after three changes and an undo, the differences from
// the parameter files, and the meters over time with the changes marked. The three stops work on the
// same window one after the other, so that the chart has something to show. The changes are made once
// the window is shown, when the scheduler runs.
std::vector<TourStop> workbenchStops() {
    TourStop history{"TDspHistoryPanel",
                     [](AppContext& c) -> QWidget* {
                         TfrmDSP* w = dspWindowForTour(c);
                         if (!w)
                             return nullptr;
                         w->ShowHistory();
                         return workbenchTabs(w);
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
                     }};
    TourStop differences{"TDspDifferencesPanel",
                         [](AppContext& c) -> QWidget* {
                             TfrmDSP* w = dspWindowForTour(c);
                             if (!w)
                                 return nullptr;
                             w->ShowDifferences();
                             return workbenchTabs(w);
                         },
                         [](QWidget*) {},
                         [](AppContext&, QWidget*) {
                             waitForDspStatus();
                             runFor(1200); // the next status reads the stored set
                         }};
    TourStop chart{"TfrmDspChart",
                   [](AppContext& c) -> QWidget* {
                       TfrmDSP* w = dspWindowForTour(c);
                       return w ? w->OpenChart() : nullptr;
                   },
                   closeDspAfterTour,
                   [](AppContext& c, QWidget*) {
                       runFor(6000);
                       // A long operation meanwhile: the controller's EEPROM read whole, as a backup
                       // reads it (into memory only). No meter is read for its seconds, and the
                       // curves break there.
                       {
                           LinkTransaction t("TourEememRead", LinkHold::Operation);
                           EememIniData_type read = c.eemem();
                           if (t.ok())
                               EememDownloadBlocks(c.usb(), read);
                       }
                       if (frmDSP)
                           tourEdit(frmDSP, 4, 0.25); // a fast AGC decay: the gain comes back at once
                       runFor(6000);
                   }};
    return {history, differences, chart};
}

// The DDS window's meters over time, opened from its button: a few seconds of receiving, then of
// transmitting.
TourStop ddsChartStop() {
    return {"TfrmDdsChart",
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
            }};
}

// The demo's parameter file against a copy with a few values of its own, in a folder of the tour's.
TourStop compareStop() {
    return {"TfrmParamCompare", [](AppContext& c) -> QWidget* {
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
            }};
}

// The forward calibration window with the default calibration open and the transmitter keyed: the
// grid, the curve and the live reading on it. The transmitter goes back to receive after the shot.
TourStop calStop() {
    static AppContext* keyedFor = nullptr;
    return {"TfrmCal",
            [](AppContext& c) -> QWidget* {
                auto* w = new TfrmCal(c, c.mainWindow());
                w->Channel = SwrChannel::Forward;
                w->PrepareWindow();
                w->show();
                const std::string file = toPosixPath(c.reg().FwdCalFile);
                if (fileExists(file))
                    w->OpenFile(QString::fromStdString(file));
                keyedFor = c.linkUp() && c.toggleMox(TxSource::Tour) ? &c : nullptr;
                return w;
            },
            [](QWidget* w) {
                if (keyedFor)
                    keyedFor->toggleMox(TxSource::Tour);
                keyedFor = nullptr;
                w->close();
                delete w;
            }};
}

// The flash window at the Vantor folder's image (the demo's), then the question Program asks, then
// the progress display as it stands a third of the way through.
std::vector<TourStop> tftFlashStops() {
    auto prepared = [](AppContext& c) {
        auto* w = new TfrmTFTflash(c, c.mainWindow());
        w->PrepareFlashWindow();
        return w;
    };
    return {{"TfrmTFTflash", [prepared](AppContext& c) -> QWidget* { return prepared(c); }},
            {"TfrmTFTflash_confirm",
             [prepared](AppContext& c) -> QWidget* {
                 std::unique_ptr<TfrmTFTflash> w(prepared(c));
                 w->FlashFileName = w->CurrentFile();
                 if (w->FlashFileName.isEmpty() ||
                     !tarnix::LoadFlashFile(w->FlashFileName.toStdString()).ok() || !w->ReadFlashFile())
                     return nullptr;
                 return messageBoxFor(w->ProgramQuestion(), c.mainWindow()).release();
             }},
            {"TfrmTFTflash_progress",
             [prepared](AppContext& c) -> QWidget* {
                 TfrmTFTflash* w = prepared(c);
                 const FlashFile f = tarnix::LoadFlashFile(w->CurrentFile().toStdString());
                 if (!f.ok())
                     return w;
                 const int64_t written = f.size / 3 / 128 * 128;
                 w->SetTransferring(true);
                 w->ShowProgress(
                     {FlashProgressText(written), written, f.size, FlashMsLeft(written, f.size), false});
                 return w;
             },
             [](QWidget* w) {
                 static_cast<TfrmTFTflash*>(w)->SetTransferring(false);
                 w->close();
                 delete w;
             }}};
}

// The windows of the diagnostics, the controller's memory and the summaries, each as its menu item
// prepares it, with what it reads from the controller read before the picture.
void addWindowStops(QMap<QString, std::vector<TourStop>>& t) {
    t["TfrmUpdate"] = {{"TfrmUpdate", [](AppContext& c) -> QWidget* {
                            auto* w = new TfrmUpdate(c, c.mainWindow());
                            w->AskForMissingSection = false;
                            w->PrepareUpdate();
                            return w;
                        }}};
    t["UsbPermissionsDialog"] = {{"UsbPermissionsDialog", [](AppContext& c) -> QWidget* {
                                      return new UsbPermissionsDialog(c.mainWindow());
                                  }}};
    t["TfrmCal"] = {calStop()};
    t["TfrmDDSclock"] = {{"TfrmDDSclock", [](AppContext& c) -> QWidget* {
                              auto* w = new TfrmDDSclock(c, c.mainWindow());
                              w->LoadDdsClockWindow();
                              return w;
                          }}};
    // The window as it opens; a transfer would hold the tour for seconds.
    t["TfrmEEMEM"] = {{"TfrmEEMEM",
                       [](AppContext& c) -> QWidget* { return new TfrmEEMEM(c, c.mainWindow()); },
                       [](QWidget* w) { delete w; }}};
    // Shown, it asks for the block itself; the tour's pause lets the read come in.
    t["TfrmHardware"] = {{"TfrmHardware",
                          [](AppContext& c) -> QWidget* { return new TfrmHardware(c, c.mainWindow()); },
                          [](QWidget* w) { delete w; }}};
    // The DDS window while the simulated transceiver transmits: the SWR meters move.
    t["TfrmDDS"] = {{"TfrmDDS",
                     [](AppContext& c) -> QWidget* {
                         if (frmDDS)
                             frmDDS->CloseNow();
                         TfrmDDS* w = TfrmDDS::Open(c);
                         if (w)
                             c.toggleMox(TxSource::Tour);
                         return w;
                     },
                     [](QWidget*) { CloseDdsWindowInReceive(); }}};
    t["TfrmLumo_I2Caddress"] = {{"TfrmLumo_I2Caddress", [](AppContext& c) -> QWidget* {
                                     auto* w = new TfrmLumo_I2Caddress(c, c.mainWindow());
                                     uint8_t address = 0;
                                     if (c.linkUp() && tarnix::ReadLumoAddress(c.usb(), address))
                                         w->ShowAddressRead(address);
                                     return w;
                                 }}};
    t["TfrmDebug"] = {{"TfrmDebug",
                       [](AppContext& c) -> QWidget* {
                           TfrmDebug* w = TfrmDebug::Open(c);
                           if (w && c.linkUp())
                               w->RzBitBtn_AllClick();
                           return w;
                       },
                       [](QWidget*) {
                           if (frmDebug)
                               frmDebug->RzBitBtn_ExitDebugClick();
                       }}};
    t["TfrmUsrow"] = {{"TfrmUsrow", [](AppContext& c) -> QWidget* {
                           auto* w = new TfrmUsrow(c, c.mainWindow());
                           for (SigRowSpinEdit* s : w->Sped)
                               s->clearText();
                           if (c.linkUp())
                               w->ReadSignatureRow();
                           return w;
                       }}};
    t["TfrmPortDiagnostic"] = {{"TfrmPortDiagnostic", [](AppContext& c) -> QWidget* {
                                    return new TfrmPortDiagnostic(c, c.mainWindow());
                                }}};
    t["TfrmI2C"] = {{"TfrmI2C", [](AppContext& c) -> QWidget* {
                         auto* w = new TfrmI2C(c, c.mainWindow());
                         w->PrepareI2cWindow();
                         return w;
                     }}};
    t["TfrmRTC"] = {{"TfrmRTC", [](AppContext& c) -> QWidget* {
                         auto* w = new TfrmRTC(c, c.mainWindow());
                         w->Prepare();
                         return w;
                     }}};
    t["TfrmTFTflash"] = tftFlashStops();
    // The summary built from the calibration files of the settings.
    t["TfrmRtf"] = {{"TfrmRtf",
                     [](AppContext& c) -> QWidget* {
                         auto* w = new TfrmRtf(c, c.mainWindow());
                         w->PrepareSummary();
                         // Tall, as far as the screen has room.
                         PlaceOnScreen(w, w->x(), w->y(), 760, 900);
                         return w;
                     },
                     [](QWidget* w) { delete w; }}};
}

// Every window's stops, keyed by the class of the registry entry they go with.
const QMap<QString, std::vector<TourStop>>& stopTable() {
    static const QMap<QString, std::vector<TourStop>> table = [] {
        QMap<QString, std::vector<TourStop>> t;
        t["TfrmLoadCodeParams"] = {confirmStop<TfrmLoadCodeParams>("TfrmLoadCodeParams")};
        t["TfrmLoadParams"] = {confirmStop<TfrmLoadParams>("TfrmLoadParams")};
        t["TfrmLoadCode"] = {confirmStop<TfrmLoadCode>("TfrmLoadCode")};
        t["TfrmDownloadParams"] = {confirmStop<TfrmDownloadParams>("TfrmDownloadParams")};
        t["TfrmCalCurve"] = {{"TfrmCalCurve", [](AppContext& c) -> QWidget* {
                                  auto* w = new TfrmCalCurve(c, c.mainWindow());
                                  w->Prepare();
                                  return w;
                              }}};
        // After the direct loader, the loading window: the parameter sets into the controller, run as
        // slot 50 runs it, inside the tour stop's transaction, with the scheduler held.
        t["TfrmDirectDSP"] = {
            {"TfrmDirectDSP", [](AppContext& c) -> QWidget* { return new TfrmDirectDSP(c, c.mainWindow()); }},
            {"TfrmLoading", [](AppContext& c) -> QWidget* {
                 auto* w = new TfrmLoading(c, c.mainWindow());
                 w->StartLoad(LoadTarget::Usb, LoaderParams);
                 w->Timer_LoadingStartTimer();
                 return w;
             }}};
        t["TfrmParamCompare"] = {compareStop()};
        t["TfrmComSel"] = {settingsDialogStop<TfrmComSel>("TfrmComSel")};
        t["TSetupForm"] = {
            {"TSetupForm", [](AppContext& c) -> QWidget* { return new TSetupForm(c, c.mainWindow()); }}};
        t["TfrmSelectVantorDir"] = {settingsDialogStop<TfrmSelectVantorDir>("TfrmSelectVantorDir")};
        t["TfrmParamFile"] = {settingsDialogStop<TfrmParamFile>("TfrmParamFile")};
        t["TAboutBox"] = {dialogStop<TAboutBox>("TAboutBox")};
        addWindowStops(t);
        std::vector<TourStop> dsp = {dspStop()};
        for (TourStop& s : workbenchStops())
            dsp.push_back(std::move(s));
        t["TfrmDSP"] = dsp;
        return t;
    }();
    return table;
}

// Windows the tour shows after another entry's: the choice among several controllers comes up from
// the link's search, not from a menu; the DDS window's chart from its button.
std::vector<TourStop> followers(const QString& windowClass) {
    if (windowClass == "TfrmUsrow")
        return {
            {"TfrmSelectKelvox", [](AppContext& c) -> QWidget* {
                 auto* d = new TfrmSelectKelvox(c.mainWindow());
                 d->setEntries({{0, "SIM00001", "KELVOX simulator"}, {1, "SIM00002", "KELVOX simulator"}});
                 return d;
             }}};
    if (windowClass == "TfrmDDS")
        return {ddsChartStop()};
    return {};
}

} // namespace

std::vector<TourStop> TourStopsOf(const WindowEntry& entry) {
    std::vector<TourStop> stops = entry.tour;
    if (!entry.windowClass.isEmpty()) {
        const auto& table = stopTable();
        if (auto it = table.find(entry.windowClass); it != table.end())
            stops.insert(stops.end(), it->begin(), it->end());
        for (TourStop& s : followers(entry.windowClass))
            stops.push_back(std::move(s));
    }
    return stops;
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void waitForTheStart(AppContext& ctx) {
    runFor(1000);
    // The first status poll and the version query come within about a second; give them a little more.
    for (int i = 0; i < 20 && ctx.needVersion; ++i)
        runFor(100);
}

void CloseTourStop(const TourStop& stop, QWidget* w) {
    if (stop.close) {
        stop.close(w);
    } else {
        w->close();
        delete w;
    }
}

} // namespace tarnix
