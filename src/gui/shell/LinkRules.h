#pragma once
// How the windows keep to the link's rules:
// - letting messages run (the pump) runs painting, timers and the sockets' answers, but the program
//   keeps the user's input (clicks, keys, the wheel, a window's close) aimed at its windows, so that a
//   click never opens a window or starts an exchange in the middle of another; once the transaction
//   has ended the kept input runs in order, none lost, also when a message box came up meanwhile
//   (Qt would give the input to the box's own loop, which drops what goes to the windows it blocks).
//   A transaction that asks for it (the display flash with its Cancel) lets the input through;
// - a close of the main window while a transaction holds the link is answered in the status bar
//   ("Tarnix will close when the EEPROM load has finished") and runs when the transaction has ended;
// - a modal window that comes up inside a transaction marks it as waiting for the user, unless it only
//   shows the transaction's progress (markProgressWindow);
// - a transaction that has held the link for half a second shows that the program is busy: a busy
//   cursor and a status text, until it ends;
// - every device call of the windows belongs to a transaction.
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QEvent;
class QWidget;
class QWindow;

namespace tarnix {

struct LinkTransactionInfo;

// A modal window that shows an operation's progress and asks nothing (the DSP loading window): it does
// not count as the user being asked, so the operation still shows that the program is busy.
void markProgressWindow(QWidget* w);

// The status text while a transaction that holds the link is busy.
QString LinkBusyText(const LinkTransactionInfo& t);
// The answer to a close of the program while the transaction holds the link.
QString LinkCloseText(const LinkTransactionInfo& t);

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
    // The main window: its close, kept while a transaction runs, is answered in the status bar.
    QPointer<QWidget> mainWindow;

    // A close of w asked for while a transaction holds the link: it is said in the status bar and
    // runs, as the window system's close, after the transaction and the input kept before it.
    void closeAfterTransaction(QWidget* w);
    // Runs f once the open transaction has ended and the input kept meanwhile has run (at once when
    // no transaction is open and nothing is kept). A result box shown so comes after the clicks the
    // user made during the operation, such as MOX.
    void afterKeptInput(std::function<void()> f);
    // User input kept, not yet run.
    size_t keptInput() const { return kept_.size(); }

    // Installs the pump alone (what the rules do to letting messages run), for code without a
    // LinkRules object: the user's input then waits in Qt's queue.
    static void installPump();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void checkBusy();
    void endBusy();
    static bool keepingNow();
    bool keep(QObject* watched, QEvent* event);
    void scheduleReplay(int ms = 0);
    void replay();

    struct Kept {
        QPointer<QWindow> window;
        std::function<std::unique_ptr<QEvent>()> make; // the event as it came
    };

    int observer_ = 0;
    bool busyShown_ = false;
    int keeping_ = 0; // pumps running that keep the user's input
    bool replayQueued_ = false;
    bool closeKept_ = false; // the main window's close waits for the transaction
    std::deque<Kept> kept_;
    std::deque<std::function<void()>> after_;
    std::vector<QPointer<QWidget>> modals_; // modal windows shown inside the open transaction
};

} // namespace tarnix
