#include "shell/LinkRules.h"

#include "base/Pacer.h"
#include "link/LinkGuard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <string_view>

// Qt's own way of putting a key through the application's shortcuts first, as a typed key goes
// (exported for its test library).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace tarnix {

namespace {
constexpr const char* ProgressWindowProperty = "tarnixProgressWindow";
}

void markProgressWindow(QWidget* w) {
    w->setProperty(ProgressWindowProperty, true);
}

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

QString LinkCloseText(const LinkTransactionInfo& t) {
    static const struct {
        std::string_view name;
        const char* text;
    } texts[] = {
        {"RunEememSave", "Tarnix will close when the EEPROM save has finished"},
        {"RunEememLoad", "Tarnix will close when the EEPROM load has finished"},
        {"SendFlashImage", "Tarnix will close when the display flash has finished"},
        {"RunCodeParamsLoad", "Tarnix will close when the DSP load has finished"},
        {"RunCodeOnlyLoad", "Tarnix will close when the DSP load has finished"},
        {"RunParamsOnlyLoad", "Tarnix will close when the DSP load has finished"},
        {"RunParamsUpload", "Tarnix will close when the DSP parameter upload has finished"},
        {"SearchDevices", "Tarnix will close when the search for the Kelvox has finished"},
    };
    for (const auto& e : texts)
        if (e.name == t.name)
            return e.text;
    return "Tarnix will close when the exchange with the Kelvox has finished";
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
    // The pump lets everything run; the user's input aimed at the windows is kept here (eventFilter)
    // and runs once the transaction has ended.
    setPump([this] {
        const LinkTransactionInfo* t = linkGuard().current();
        if (!t) {
            // A pause between transactions: the input waits in Qt's queue for the pump's end.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return;
        }
        ++keeping_;
        struct Leave {
            int& n;
            ~Leave() { --n; }
        } leave{keeping_};
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    });
    linkGuard().setRequireTransaction(true);
    observer_ = linkGuard().addObserver([this](LinkEvent e, const LinkTransactionInfo& t) {
        if (e == LinkEvent::End) {
            modals_.clear();
            endBusy();
            scheduleReplay();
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
    if (keeping_ > 0 && keepingNow() && keep(watched, event))
        return true;
    if ((type == QEvent::Show || type == QEvent::Hide) && linkGuard().open() && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && w->isModal() && !w->property(ProgressWindowProperty).toBool()) {
            // Input made before the box comes up is kept first: once the box blocks the other
            // windows, Qt would give it to the box's loop, which drops it.
            const LinkTransactionInfo* t = linkGuard().current();
            if (type == QEvent::Show && !t->inputAllowed && !t->waitingForUser && keeping_ == 0)
                pumpMessages();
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

bool LinkRules::keep(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride) {
        // Not a shortcut now: the key comes to its window and is kept; its shortcut runs with it.
        event->accept();
        return true;
    }
    if (!event->spontaneous())
        return false;
    if (type == QEvent::Close) {
        // The window system's close of a window (the program's own closes come unspontaneous).
        if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (w == mainWindow)
            closeAfterTransaction(w);
        else if (QWindow* window = w->windowHandle())
            kept_.push_back({window, [] { return std::make_unique<QCloseEvent>(); }});
        event->ignore(); // not closed now
        return true;
    }
    if (!watched->isWindowType())
        return false;
    auto* window = static_cast<QWindow*>(watched);
    switch (type) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto* m = static_cast<QMouseEvent*>(event);
        // A drag goes with its press and release; the pointer merely passing by is not input.
        if (type == QEvent::MouseMove && m->buttons() == Qt::NoButton)
            return false;
        // Made again as it came: an event's points are shared with the pointer's own state.
        kept_.push_back(
            {window, [type, pos = m->position(), scene = m->scenePosition(), global = m->globalPosition(),
                      button = m->button(), buttons = m->buttons(), mods = m->modifiers(),
                      source = m->source(), device = m->pointingDevice(), time = m->timestamp()] {
                 auto e = std::make_unique<QMouseEvent>(type, pos, scene, global, button, buttons, mods,
                                                        source, device);
                 e->setTimestamp(time);
                 return std::unique_ptr<QEvent>(std::move(e));
             }});
        return true;
    }
    case QEvent::Wheel: {
        const auto* w = static_cast<QWheelEvent*>(event);
        kept_.push_back({window, [pos = w->position(), global = w->globalPosition(), pixels = w->pixelDelta(),
                                  angle = w->angleDelta(), buttons = w->buttons(), mods = w->modifiers(),
                                  phase = w->phase(), inverted = w->inverted(), source = w->source(),
                                  device = w->pointingDevice(), time = w->timestamp()] {
                             auto e = std::make_unique<QWheelEvent>(pos, global, pixels, angle, buttons, mods,
                                                                    phase, inverted, source, device);
                             e->setTimestamp(time);
                             return std::unique_ptr<QEvent>(std::move(e));
                         }});
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        std::shared_ptr<QEvent> key(event->clone());
        kept_.push_back({window, [key] { return std::unique_ptr<QEvent>(key->clone()); }});
        return true;
    }
    default:
        return false;
    }
}

void LinkRules::closeAfterTransaction(QWidget* w) {
    QWindow* window = w->windowHandle();
    if (!window)
        return;
    kept_.push_back({window, [] { return std::make_unique<QCloseEvent>(); }});
    if (!closeKept_) {
        closeKept_ = true;
        if (showStatus && linkGuard().current())
            showStatus(LinkCloseText(*linkGuard().current()));
    }
    scheduleReplay();
}

void LinkRules::afterKeptInput(std::function<void()> f) {
    after_.push_back(std::move(f));
    scheduleReplay();
}

bool LinkRules::keepingNow() {
    // A box that comes up inside the transaction takes its own input.
    const LinkTransactionInfo* t = linkGuard().current();
    return t && !t->inputAllowed && !t->waitingForUser;
}

void LinkRules::scheduleReplay(int ms) {
    if (replayQueued_ || (kept_.empty() && after_.empty()))
        return;
    replayQueued_ = true;
    QTimer::singleShot(ms, this, [this] {
        replayQueued_ = false;
        replay();
    });
}

void LinkRules::replay() {
    // Only between transactions: the end of the next one asks again. Not inside a pause either.
    // A replayed click may open a box whose own loop comes here again: the queue goes on from its
    // front, in order.
    if (pumpDepth() > 0 && !linkGuard().open()) {
        scheduleReplay(10);
        return;
    }
    while (!linkGuard().open() && pumpDepth() == 0 && (!kept_.empty() || !after_.empty())) {
        if (kept_.empty()) {
            // An operation that holds the thread lets nothing run: what the user did meanwhile still
            // waits in Qt's queue. It runs now, before the box that would drop it.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (!kept_.empty() || linkGuard().open() || pumpDepth() > 0 || after_.empty())
                continue;
            const std::function<void()> f = std::move(after_.front());
            after_.pop_front();
            f();
            continue;
        }
        Kept k = std::move(kept_.front());
        kept_.pop_front();
        if (!k.window)
            continue;
        const std::unique_ptr<QEvent> made = k.make();
        QEvent* e = made.get();
        if (e->type() == QEvent::Close && mainWindow && mainWindow->windowHandle() == k.window)
            closeKept_ = false;
        if (e->type() == QEvent::KeyPress) {
            // As a typed key: the application's shortcuts first (menu keys among them).
            auto* key = static_cast<QKeyEvent*>(e);
            QObject* focus = k.window->focusObject();
            if (qt_sendShortcutOverrideEvent(focus ? focus : k.window.data(), key->timestamp(), key->key(),
                                             key->modifiers(), key->text(), key->isAutoRepeat(),
                                             static_cast<ushort>(key->count())))
                continue;
        }
        QCoreApplication::sendEvent(k.window, e);
    }
}

void LinkRules::checkBusy() {
    const LinkTransactionInfo* t = linkGuard().current();
    if (busyShown_ || !t || t->waitingForUser || linkGuard().heldMs() < BusyAfterMs)
        return;
    busyShown_ = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    if (showStatus)
        showStatus(closeKept_ ? LinkCloseText(*t) : LinkBusyText(*t));
    // Nothing is painted while the operation holds the thread: the windows are painted once now, so
    // that none stays blank or half drawn meanwhile.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->repaint();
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
