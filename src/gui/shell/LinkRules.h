#pragma once
// How the windows keep to the link's rules:
// - letting messages run (the pump) runs painting, timers and the sockets' answers, but holds the
//   user's input back until the pump is over, so that a click never opens a window or starts an
//   exchange in the middle of another; the input then runs in order (a transaction that asks for it,
//   the display flash with its Cancel, lets it through);
// - a modal window that comes up inside a transaction marks it as waiting for the user;
// - a transaction that has held the link for half a second shows that the program is busy: a busy
//   cursor and a status text, until it ends;
// - every device call of the windows belongs to a transaction.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace tarnix {

struct LinkTransactionInfo;

// The status text while a transaction that holds the link is busy.
QString LinkBusyText(const LinkTransactionInfo& t);

class LinkRules : public QObject {
    Q_OBJECT
public:
    // After this long a transaction shows that it is busy.
    static constexpr double BusyAfterMs = 500;

    explicit LinkRules(QObject* parent = nullptr);
    ~LinkRules() override;

    // Where the busy text goes (empty text: clear it); the main window sets it.
    std::function<void(const QString&)> showStatus;
    bool busyShown() const { return busyShown_; }

    // Installs the pump alone (what the rules do to letting messages run), for code without a
    // LinkRules object.
    static void installPump();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void checkBusy();
    void endBusy();

    int observer_ = 0;
    bool busyShown_ = false;
    std::vector<QPointer<QWidget>> modals_; // modal windows shown inside the open transaction
};

} // namespace tarnix
