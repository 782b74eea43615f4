#include "shell/LinkRules.h"

#include "base/Pacer.h"
#include "link/LinkGuard.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <string_view>

namespace tarnix {

QString LinkBusyText(const LinkTransactionInfo& t) {
    static const struct {
        std::string_view name;
        const char* text;
    } texts[] = {
        {"RunEememSave", "Busy: reading the Kelvox memory into KelvoxEemem.ini ..."},
        {"RunEememLoad", "Busy: loading KelvoxEemem.ini into the Kelvox ..."},
        {"SendFlashImage", "Busy: programming the display's flash ..."},
        {"RunCodeParamsLoad", "Busy: loading the DSP code and parameters into the Kelvox ..."},
        {"RunCodeOnlyLoad", "Busy: loading the DSP code into the Kelvox ..."},
        {"RunParamsOnlyLoad", "Busy: loading the DSP parameters into the Kelvox ..."},
        {"RunParamsUpload", "Busy: uploading the DSP parameters from the Kelvox ..."},
        {"SearchDevices", "Busy: looking for the Kelvox ..."},
    };
    for (const auto& e : texts)
        if (e.name == t.name)
            return e.text;
    return "Busy: waiting for the Kelvox (" + QString::fromStdString(t.name) + ") ...";
}

void LinkRules::installPump() {
    setPump([] {
        // Outside a transaction that lets it through, the user's input waits for the end of the pump
        // (Qt keeps it queued, in order).
        const LinkTransactionInfo* t = linkGuard().current();
        const bool input = t && t->inputAllowed;
        QCoreApplication::processEvents(input ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    });
}

LinkRules::LinkRules(QObject* parent) : QObject(parent) {
    installPump();
    linkGuard().setRequireTransaction(true);
    observer_ = linkGuard().addObserver([this](LinkEvent e, const LinkTransactionInfo& t) {
        if (e == LinkEvent::End) {
            modals_.clear();
            endBusy();
        } else if (e == LinkEvent::Change && t.waitingForUser) {
            // The user has a box to answer: the pointer is theirs again.
            endBusy();
        }
    });
    setPauseHook([this] { checkBusy(); });
    qApp->installEventFilter(this);
}

LinkRules::~LinkRules() {
    qApp->removeEventFilter(this);
    setPauseHook(nullptr);
    linkGuard().removeObserver(observer_);
    linkGuard().setRequireTransaction(false);
    endBusy();
    setPump(nullptr);
}

bool LinkRules::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && linkGuard().open() && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && w->isModal()) {
            modals_.erase(std::remove_if(modals_.begin(), modals_.end(),
                                         [w](const QPointer<QWidget>& m) { return m.isNull() || m == w; }),
                          modals_.end());
            if (type == QEvent::Show)
                modals_.emplace_back(w);
            linkGuard().setWaitingForUser(!modals_.empty());
        }
    }
    return QObject::eventFilter(watched, event);
}

void LinkRules::checkBusy() {
    const LinkTransactionInfo* t = linkGuard().current();
    if (busyShown_ || !t || t->waitingForUser || linkGuard().heldMs() < BusyAfterMs)
        return;
    busyShown_ = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    if (showStatus)
        showStatus(LinkBusyText(*t));
}

void LinkRules::endBusy() {
    if (!busyShown_)
        return;
    busyShown_ = false;
    QApplication::restoreOverrideCursor();
    if (showStatus)
        showStatus(QString());
}

} // namespace tarnix
