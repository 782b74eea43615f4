#pragma once
// What the tests of everything at once on one link share: real pauses, a traced simulated controller,
// user input that arrives as the window system delivers it (queued, so that a click made while an
// exchange lets messages run waits for the exchange), a CAT client polling from a thread of its own,
// and the check of the trace that no transaction ever begins inside another.
#include "shell/UfrmMain.h"
#include "support/GuiTestEnv.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QAction;
class QMenu;

namespace tarnix {

class SimController;
class TracingFtdiDriver;

// The main window on one simulated controller behind a link trace that marks the transactions, with
// pauses of their real length and the CAT server listening.
class LinkScenario {
public:
    LinkScenario();
    ~LinkScenario();

    GuiTestEnv env{0};
    std::unique_ptr<TfrmMain> main;
    SimController& ctrl();
    QString tracePath() const { return env.path() + "/link.trace"; }
    int catPort() const { return catPort_; }

private:
    std::unique_ptr<TracingFtdiDriver> driver_;
    int catPort_ = 0;
};

// A click as the window system delivers it: queued behind what is being processed, and held back
// while an exchange lets messages run.
void queueClick(QWidget* w, QPoint at = {});
// A click on a menu item: the menu bar's title first, then, once the menu is open, the item.
class MenuClicker : public QObject {
public:
    MenuClicker(TfrmMain& main, QAction* item);
    bool done() const { return done_; }

private:
    void step();
    QPointer<QMenu> menu_;
    QAction* item_;
    QTimer timer_;
    bool clickedTitle_ = false;
    bool done_ = false;
    TfrmMain& main_;
};

// A client polling the CAT server from its own thread: each round sends every line in order, one at a
// time, and waits for its whole answer; rounds start every periodMs. Every answer's time is kept.
class CatPoller {
public:
    CatPoller(int port, std::vector<std::string> lines, int periodMs);
    ~CatPoller();
    void stop();
    struct Answer {
        std::string request;
        std::string reply;
        double ms;
    };
    std::vector<Answer> answers();
    double longestMs();

private:
    void run(int port, int periodMs);
    std::vector<std::string> lines_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<Answer> answers_;
    std::thread thread_;
};

// Sends one request line and reads its answer (one line, or a line starting "RPRT" for the extended
// form); empty on a time-out. ms gets how long it took.
std::string catAsk(int fd, const std::string& line, double* ms = nullptr, int timeoutMs = 2000);
int catConnect(int port);

// What the trace says of the transactions: an empty text when every transaction began with none
// open and ended, and every device call lay inside one; else the first line that broke it.
struct TraceCheck {
    std::string problem;
    int transactions = 0;
    std::vector<std::string> names; // in order
    // The commands sent inside each transaction name, e.g. "ToggleMox" -> "$$$DSP_T $$$CTL_T".
    std::vector<std::pair<std::string, std::string>> commands;
};
TraceCheck checkTrace(const QString& path);

} // namespace tarnix
