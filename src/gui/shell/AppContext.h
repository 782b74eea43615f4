#pragma once
// The program's state, created and owned by main (and by each window test): the request scheduler and
// its timer, the controller link, the settings records, the parameter set, the one serial port to the
// DSP, the DSP route and the window registry. Windows receive it in their constructors and ask it for
// what they need instead of reaching into other windows.
#include "controller/DdsStatusShare.h"
#include "shell/DspRoute.h"
#include "shell/Transmitter.h"
#include "shell/UsbScheduler.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

class QMdiArea;
class QTimer;

namespace tarnix {

class LinkRules;
class TParams;
class TUsb;
class VantorSerialPort;
class WindowRegistry;
class Settings;
struct TRegIniData;
struct TKvqIniData;
struct EememIniData_type;

// The further text of "Cannot find your Vantor folder": where to choose one.
constexpr const char* VantorFolderHelp =
    "Choose the folder that holds your DSP files (kvq.ini, the parameter file, the DSP code and the "
    "Filters folder) with Setup > Set Vantor Folder name.";

// What openComPort made of the "Comport" setting.
enum class ComPortState { None, Open, Failed };

class AppContext : public QObject {
    Q_OBJECT
public:
    // A fresh context starts from the settings' defaults; the main window reads the settings files in
    // its creation order.
    explicit AppContext(QObject* parent = nullptr);
    ~AppContext() override;
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // --- the scheduler ---
    UsbScheduler& scheduler() { return scheduler_; }
    void request(int slot) { scheduler_.request(slot); }
    void withdraw(int slot) { scheduler_.withdraw(slot); }
    // The 10 ms tick ("Timer_USBqueue"); it is off while a slot runs, and while it sleeps: with no slot
    // requested and no exchange waiting it stops until a request, a withdraw or an exchange wakes it.
    QTimer* schedulerTimer() const { return schedulerTimer_; }
    void startScheduler();
    void stopScheduler();
    // Whether the scheduler serves requests: its tick runs or sleeps, or a transaction is under way. Windows
    // that stop it (the update window) keep everything off the link meanwhile.
    bool schedulerServing() const;
    // An exchange outside the slots, run as one link transaction: now when the link is free, else as
    // soon as the transaction that holds it ends, ahead of the slots (first: ahead of other such
    // exchanges too). True when it ran now.
    bool runOnLink(std::string name, std::function<void()> exchange, bool first = false) {
        return scheduler_.runOnLink(std::move(name), std::move(exchange), first);
    }
    // The next tick comes at once instead of up to 10 ms later (a request that should not wait), unless
    // a slot is running now.
    void tickSoon();
    // An exchange outside the slots (the MOX button and the like) run as one link transaction for the
    // length of a scope, with the scheduler's tick off meanwhile; the tick goes on when the hold ends,
    // if it was running. ok() is false when the link refused it (another transaction was open): the
    // caller then leaves the link alone.
    class SchedulerHold {
    public:
        SchedulerHold(AppContext& ctx, std::string name, LinkHold hold = LinkHold::Exchange);
        ~SchedulerHold();
        SchedulerHold(const SchedulerHold&) = delete;
        SchedulerHold& operator=(const SchedulerHold&) = delete;
        bool ok() const { return transaction_.ok(); }

    private:
        AppContext& ctx_;
        bool wasRunning_;
        LinkTransaction transaction_;
    };

    // --- the link ---
    // The program's one link to the controller, owned here; main gives it its driver.
    TUsb& usb() const { return usb_; }
    // The controller answers: the link object's own state, the one truth about it.
    bool linkUp() const;
    // The version pane waits for the controller's version (a new link, or a newly chosen controller).
    bool needVersion = true;
    // Reads the DSP's transmit state and sends the opposite MOX command (route "U" only). It runs at
    // once when the link is free; while a transaction holds the link it runs as soon as that one ends,
    // ahead of the slots. True when it ran now and a MOX command was sent. who: for the transmitter's
    // owner, who keyed it.
    bool toggleMox(TxSource who = TxSource::Mox);
    // Sends the transmitter back to receive when the program keyed it (or may have; only when `only`
    // keyed it, if given): at once when the link is free, else as soon as the transaction that holds
    // it ends, ahead of everything else. True when nothing is left keyed now.
    bool releaseTransmitter(const std::string& why, std::optional<TxSource> only = std::nullopt);

    // The windows' side of the link's rules (the pump, the busy display).
    LinkRules& linkRules() const { return *linkRules_; }

    // The transceiver's last status, shared by the DDS window's poll and the CAT server.
    DdsStatusShare& ddsStatus() { return ddsStatus_; }

    // --- settings ---
    // The program's settings and their store, and the controller settings image (KelvoxEemem.ini);
    // a fresh context starts from their defaults.
    Settings& settings() const { return *settings_; }
    TRegIniData& reg() const;
    TKvqIniData& kvq() const;
    EememIniData_type& eemem() const { return *eemem_; }
    // The controller settings image's file in the Vantor folder of the settings.
    std::string eememIniPath() const;
    // The summary windows' scratch RTF file (FormTempFiles); empty until one is formed.
    std::string dataFileName;

    // --- the parameter set ---
    // The set of the Vantor folder and parameter file in the settings, formed on first use.
    TParams& params();
    // Forms the set again from the settings (at creation, and when the folder or file changes).
    void createParams();

    // --- the serial port to the DSP ---
    VantorSerialPort& serialPort() const { return *serialPort_; }
    // Opens the port named by the "Comport" setting ("none" closes it). Reports the outcome through
    // comPortChanged; a port that fails is also reported to the user. True when it is open.
    bool openComPort();
    // Opens the port again after its line went away (VantorSerialPort::isLost), without a word to the
    // user when the device is still missing. A port closed on purpose stays closed. True when open.
    bool reopenLostComPort();

    // --- the DSP route ---
    DspRoute route = DspRoute::Usb;

    // --- where windows live ---
    QWidget* mainWindow() const { return mainWindow_; }
    QMdiArea* mdiArea() const { return mainWindow_ ? mdiArea_ : nullptr; }
    void setMainWindow(QWidget* main, QMdiArea* mdi);
    WindowRegistry& windows() const { return *windows_; }

    // Checks the Vantor folder of the settings; warns "Cannot find your Vantor folder" when missing.
    bool vantorFolderExists() const;

signals:
    // The outcome of openComPort.
    void comPortChanged(const QString& name, tarnix::ComPortState state);
    // The first status poll that found the controller, and the version pane showing it ready
    // (the start-up benchmark).
    void statusPollAnswered();
    void controllerReady();
    // The scheduler was started or stopped.
    void schedulerChanged();

private:
    void tick();
    // The tick again: at once when exchanges wait for the link, else after its interval; with nothing
    // pending it sleeps instead.
    void resumeTicks();
    // A sleeping tick comes again after its interval (at once when exchanges wait).
    void wake();

    LinkRules* linkRules_;
    UsbScheduler scheduler_;
    DdsStatusShare ddsStatus_;
    QTimer* schedulerTimer_;
    bool sleeping_ = false; // the scheduler serves, but its tick waits for a request
    std::unique_ptr<TUsb> link_;
    TUsb& usb_; // *link_
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<EememIniData_type> eemem_;
    std::unique_ptr<TParams> params_;
    VantorSerialPort* serialPort_;
    std::unique_ptr<WindowRegistry> windows_;
    QPointer<QWidget> mainWindow_;
    QMdiArea* mdiArea_ = nullptr; // the main window's
};

} // namespace tarnix
