#include "shell/AppContext.h"

#include "base/Files.h"
#include "base/Messages.h"
#include "base/SerialDevices.h"
#include "config/UEememIni.h"
#include "config/UParams.h"
#include "link/UUsb.h"
#include "shell/LinkRules.h"
#include "shell/StatusPoll.h"
#include "shell/UIniData.h"
#include "shell/VantorSerialPort.h"
#include "shell/WindowRegistry.h"

#include <QSerialPort>
#include <QTimer>

#include <cerrno>
#include <cstdio>

namespace tarnix {

namespace {
constexpr int kTickMs = 10;
}

AppContext::AppContext(QObject* parent)
    : QObject(parent), linkRules_(new LinkRules(this)), schedulerTimer_(new QTimer(this)),
      link_(std::make_unique<TUsb>()), usb_(*link_), settings_(std::make_unique<Settings>()),
      eemem_(std::make_unique<EememIniData_type>()), serialPort_(new VantorSerialPort(this)),
      windows_(std::make_unique<WindowRegistry>()) {
    schedulerTimer_->setObjectName("Timer_USBqueue");
    schedulerTimer_->setInterval(kTickMs);
    connect(schedulerTimer_, &QTimer::timeout, this, &AppContext::tick);
    // An exchange that waits for the link runs on the tick right after the transaction that holds it.
    scheduler_.onExchangeWaiting = [this] { tickSoon(); };
    // A request or withdraw wakes a sleeping tick (see resumeTicks).
    scheduler_.onRequest = [this] { wake(); };
    // A line that goes away under the open port shows as a port that failed.
    connect(serialPort_, &VantorSerialPort::lost, this,
            [this] { emit comPortChanged(QString::fromStdString(reg().ComPort), ComPortState::Failed); });
    registerWindows(*windows_, *this);
    // Whatever closes the link releases the transmitter first, and a link found again is released
    // before anything else goes out.
    transmitter().attach(usb_);
}

AppContext::~AppContext() {
    schedulerTimer_->stop();
    if (usb_.IsOpen)
        usb_.CloseLink();
}

void AppContext::startScheduler() {
    resumeTicks();
    emit schedulerChanged();
}

void AppContext::stopScheduler() {
    sleeping_ = false;
    schedulerTimer_->stop();
    emit schedulerChanged();
}

bool AppContext::schedulerServing() const {
    return schedulerTimer_->isActive() || sleeping_ || scheduler_.ticking() || linkGuard().open();
}

void AppContext::tickSoon() {
    if (schedulerTimer_->isActive() || sleeping_) {
        sleeping_ = false;
        schedulerTimer_->start(0);
    }
}

void AppContext::wake() {
    if (!sleeping_)
        return;
    sleeping_ = false;
    schedulerTimer_->start(scheduler_.waitingExchanges() > 0 ? 0 : kTickMs);
}

void AppContext::resumeTicks() {
    if (scheduler_.pending()) {
        sleeping_ = false;
        schedulerTimer_->start(scheduler_.waitingExchanges() > 0 ? 0 : kTickMs);
        return;
    }
    // Nothing to run: instead of a scan every 10 ms that finds nothing, the tick sleeps until a
    // request, a withdraw or an exchange wakes it; it then comes after its usual interval.
    schedulerTimer_->stop();
    sleeping_ = true;
    scheduler_.idle(usb_.IsOpen);
}

void AppContext::tick() {
    schedulerTimer_->stop();
    QPointer<AppContext> self(this);
    scheduler_.tick(usb_.IsOpen);
    // The program may be ending inside a slot (a modal dialog's "Exit Tarnix").
    if (self)
        resumeTicks();
}

AppContext::SchedulerHold::SchedulerHold(AppContext& ctx, std::string name, LinkHold hold)
    : ctx_(ctx), wasRunning_(ctx.schedulerTimer_->isActive() || ctx.sleeping_),
      transaction_(std::move(name), hold) {
    ctx_.schedulerTimer_->stop();
    ctx_.sleeping_ = false;
}

AppContext::SchedulerHold::~SchedulerHold() {
    if (wasRunning_)
        ctx_.resumeTicks();
}

bool AppContext::linkUp() const {
    return usb_.IsOpen;
}

bool AppContext::toggleMox(TxSource who) {
    // Ahead of other exchanges waiting: the user's transmit switch does not queue behind polls.
    auto sent = std::make_shared<bool>(false);
    const bool now = runOnLink(
        "ToggleMox", [this, sent, who] { *sent = ToggleMox(usb_, route, who); }, true);
    return now && *sent;
}

bool AppContext::releaseTransmitter(const std::string& why, std::optional<TxSource> only) {
    Transmitter& tx = transmitter();
    if (!tx.mayBeKeyed() || (only && tx.keyedBy() != only))
        return true;
    std::fprintf(stderr, "tarnix: %s: the transmitter back to receive\n", why.c_str());
    const Transmitter::Release r = tx.release(usb_, why);
    if (r != Transmitter::Release::Busy)
        return r == Transmitter::Release::Sent;
    // Straight after the transaction that holds the link, ahead of everything else waiting. Should the
    // program end first, the link's close releases it.
    runOnLink(
        "TxRelease",
        [this, why, only] {
            if (!only || transmitter().keyedBy() == only)
                transmitter().releaseInExchange(usb_, why);
        },
        true);
    return false;
}

TRegIniData& AppContext::reg() const {
    return settings_->reg();
}

TKvqIniData& AppContext::kvq() const {
    return settings_->kvq();
}

std::string AppContext::eememIniPath() const {
    return EememIniPath(reg().VantorFolder);
}

void AppContext::createParams() {
    // The paths as the settings give them now: kvq.ini is read again for them.
    settings_->LoadKvqIni();
    params_ = std::make_unique<TParams>(paramPathsFrom(reg().VantorFolder, kvq()));
}

TParams& AppContext::params() {
    if (!params_)
        createParams();
    return *params_;
}

void AppContext::setMainWindow(QWidget* main, QMdiArea* mdi) {
    mainWindow_ = main;
    mdiArea_ = mdi;
}

bool AppContext::vantorFolderExists() const {
    if (folderExists(toPosixPath(reg().VantorFolder)))
        return true;
    messages().warning("Cannot find your Vantor folder :  " + reg().VantorFolder, {}, VantorFolderHelp);
    return false;
}

bool AppContext::reopenLostComPort() {
    if (serialPort_->isOpen())
        return true;
    if (!serialPort_->isLost() || !serialPort_->open())
        return false;
    emit comPortChanged(QString::fromStdString(reg().ComPort), ComPortState::Open);
    return true;
}

bool AppContext::openComPort() {
    const QString name = QString::fromStdString(reg().ComPort);
    serialPort_->setDefaultName(name);
    if (name == "none") {
        serialPort_->close();
        emit comPortChanged(name, ComPortState::None);
        return false;
    }
    if (serialPort_->openPort(name)) {
        emit comPortChanged(name, ComPortState::Open);
        return true;
    }
    // Asked before the close, which sets an error of its own.
    const bool denied = serialPort_->device()->error() == QSerialPort::PermissionError;
    serialPort_->close();
    emit comPortChanged(name, ComPortState::Failed);
    std::string text = "Failed to open serial port " + name.toStdString() +
                       "\r\nThis port may not exist on you computer\r\nIf so please select another port or "
                       "select 'none'\r\n    Press OK:";
    if (denied)
        text += "\r\n" + serialOpenHint(EACCES);
    messages().error(text);
    return false;
}

} // namespace tarnix
