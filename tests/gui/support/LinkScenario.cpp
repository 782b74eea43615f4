/*
 * Supports tests of the whole program on one traced link. LinkScenario builds the main window over
 * a tracing driver wrapped around one simulated controller, with real pauses and the CAT server on
 * a free loopback port. queueClick and MenuClicker deliver input through the window system's
 * asynchronous queue. catConnect and catAsk talk to the CAT server, and CatPoller does so
 * repeatedly from its own thread. checkTrace reads the trace back and reports the first line where
 * a transaction opens inside another, ends the wrong one, or a device call falls outside every
 * transaction.
 */
#include "support/LinkScenario.h"

#include "link/LinkGuard.h"
#include "link/LinkTrace.h"
#include "link/UUsb.h"
#include "shell/UIniData.h"
#include "sim/SimFtdiDriver.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTextStream>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnix {

namespace {

double steadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

LinkScenario::LinkScenario() {
    // Pauses of their real length: clicks and sockets come in while exchanges wait, as on a real link.
    setPacer(nullptr);
    env.useDemoVantorFolder();
    driver_ =
        std::make_unique<TracingFtdiDriver>(std::make_unique<SimFtdiDriver>(1), tracePath().toStdString());
    // The trace gets begin and end lines for each transaction, which checkTrace needs.
    driver_->markTransactions();
    env.ctx().usb().setDriver(driver_.get());
    // The CAT settings are stored before the main window is constructed.
    catPort_ = freeLoopbackPort();
    env.ctx().reg().CatServer = true;
    env.ctx().reg().CatPort = catPort_;
    env.ctx().settings().SaveCatSettings();
    main = std::make_unique<TfrmMain>(env.ctx());
    // Room for the DDS and DSP windows, as a user makes it.
    main->resize(1400, 1000);
    main->show();
    // Up to 10 s for the link to come up and the version to be known; the result is not checked
    // here.
    waitFor([this] { return env.ctx().linkUp() && !env.ctx().needVersion; }, 10000);
}

LinkScenario::~LinkScenario() {
    // The window goes first and pending events are flushed. The driver is detached from the USB
    // link before it is destroyed, since the link still points at it.
    main.reset();
    QCoreApplication::processEvents();
    env.ctx().usb().setDriver(nullptr);
    driver_.reset();
}

SimController& LinkScenario::ctrl() {
    // inner() is the SimFtdiDriver given to the tracing driver in the constructor, which is what
    // makes the cast hold.
    return static_cast<SimFtdiDriver&>(driver_->inner()).controller(0);
}

void queueClick(QWidget* w, QPoint at) {
    // A null point means the widget's centre.
    if (at.isNull())
        at = w->rect().center();
    QWidget* top = w->window();
    QWindow* window = top->windowHandle();
    if (!window)
        return;
    const QPointF local = w->mapTo(top, at);
    const QPointF global = w->mapToGlobal(at);
    // Press and release are posted asynchronously, so they run only when the event loop next
    // handles window-system events, after whatever is being processed now.
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

MenuClicker::MenuClicker(TfrmMain& main, QAction* item) : item_(item), main_(main) {
    // If several menus contain the item, the last one found is used.
    for (QMenu* m : main.findChildren<QMenu*>())
        if (m->actions().contains(item))
            menu_ = m;
    connect(&timer_, &QTimer::timeout, this, &MenuClicker::step);
    timer_.start(10);
    // The first step runs at once and clicks the menu title; the 10 ms timer drives the rest.
    step();
}

void MenuClicker::step() {
    if (done_ || !menu_)
        return;
    if (!clickedTitle_) {
        QMenuBar* bar = main_.menuBar();
        queueClick(bar, bar->actionGeometry(menu_->menuAction()).center());
        clickedTitle_ = true;
        return;
    }
    // The item is clicked only once the menu shows. done_ then stops further clicks, and a
    // destroyed menu leaves menu_ null so step does nothing.
    if (!menu_->isVisible())
        return;
    queueClick(menu_, menu_->actionGeometry(item_).center());
    done_ = true;
    timer_.stop();
}

int catConnect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // On a failed connect the socket is closed and -1 returned.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string catAsk(int fd, const std::string& line, double* ms, int timeoutMs) {
    const double start = steadyMs();
    const std::string out = line + "\n";
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; a short send returns empty.
    if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
        return {};
    // An extended answer ends with its RPRT line; a plain one is one line ("m" and "s" give two).
    const bool extended = !line.empty() && line[0] == '+';
    const char c = line.empty() ? 0 : line[0];
    // For example "m" waits for two newline characters and "f" for one. A plain reply starting
    // with RPRT is complete at once.
    const size_t lines = (c == 'm' || c == 's' || c == 'x') ? 2 : 1;
    std::string got;
    auto complete = [&] {
        if (!extended)
            return static_cast<size_t>(std::count(got.begin(), got.end(), '\n')) >= lines ||
                   got.rfind("RPRT", 0) == 0;
        // For example "+f" completes only when a line starting RPRT has arrived and ends with a
        // newline.
        return got.find("\nRPRT") != std::string::npos && got.back() == '\n';
    };
    while (!complete()) {
        const double left = timeoutMs - (steadyMs() - start);
        pollfd p{fd, POLLIN, 0};
        // The remaining time is rounded down and one ms added, so a fraction under 1 ms still
        // waits rather than polling with zero.
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left) + 1) <= 0)
            return {};
        char buf[512];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return {};
        got.append(buf, static_cast<size_t>(n));
    }
    // ms is set only when a full answer arrived.
    if (ms)
        *ms = steadyMs() - start;
    return got;
}

CatPoller::CatPoller(int port, std::vector<std::string> lines, int periodMs) : lines_(std::move(lines)) {
    // The thread starts in the body, after every member including lines_ and the mutex is built.
    thread_ = std::thread([this, port, periodMs] { run(port, periodMs); });
}

CatPoller::~CatPoller() {
    stop();
}

void CatPoller::stop() {
    // The flag is read between rounds, so stop can wait for the round in progress, up to each
    // request's 2 s time-out.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void CatPoller::run(int port, int periodMs) {
    int fd = -1;
    // Up to 100 attempts 20 ms apart while the server may not yet be listening. If none succeed,
    // the loop below does not run.
    for (int i = 0; i < 100 && fd < 0 && !stop_; ++i) {
        fd = catConnect(port);
        if (fd < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // next advances by whole periods from a fixed start, so rounds do not drift. After a slow
    // round the wait is negative and the next round starts at once.
    double next = steadyMs();
    while (!stop_ && fd >= 0) {
        for (const std::string& line : lines_) {
            double ms = 0;
            std::string reply = catAsk(fd, line, &ms);
            if (reply.empty())
                ms = 1e9; // no answer at all
            std::lock_guard<std::mutex> g(lock_);
            answers_.push_back({line, reply, ms});
        }
        next += periodMs;
        const double wait = next - steadyMs();
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(wait * 1000)));
    }
    if (fd >= 0)
        close(fd);
}

std::vector<CatPoller::Answer> CatPoller::answers() {
    std::lock_guard<std::mutex> g(lock_);
    // A copy is returned under the lock, since the thread keeps appending.
    return answers_;
}

double CatPoller::longestMs() {
    double longest = 0;
    for (const Answer& a : answers())
        longest = std::max(longest, a.ms);
    return longest;
}

TraceCheck checkTrace(const QString& path) {
    TraceCheck r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        r.problem = "no trace";
        return r;
    }
    QTextStream in(&f);
    QString open; // the transaction open, empty for none
    int lineNo = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNo;
        // Lines with fewer than two fields are skipped; field two is the operation and the rest of
        // the line, from field three, is its argument.
        const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
        if (parts.size() < 2)
            continue;
        const QString op = parts[1];
        const QString rest = line.section(' ', 2);
        auto fail = [&](const QString& why) {
            // Only the first problem is kept, with its line number and text.
            if (r.problem.empty())
                r.problem = QString("line %1: %2: %3").arg(lineNo).arg(why, line).toStdString();
        };
        if (op == "begin") {
            if (!open.isEmpty())
                fail("begins inside \"" + open + "\"");
            open = rest;
            ++r.transactions;
            r.names.push_back(rest.toStdString());
            // Each begin opens a new commands entry, and later writes append to the last one.
            r.commands.emplace_back(rest.toStdString(), "");
        } else if (op == "end") {
            // An end must name the transaction that is open.
            if (open != rest)
                fail("ends what is not open (open: \"" + open + "\")");
            open.clear();
        } else if (op == "purge" || op == "write" || op == "read" || op == "queue" || op == "reset" ||
                   op == "timeouts") {
            if (open.isEmpty())
                fail("outside any transaction");
            // A command: "$$$" and its letters, up to the NUL.
            if (op == "write" && parts.size() > 5 && parts[3] == "24" && parts[4] == "24" &&
                parts[5] == "24") {
                std::string text;
                for (int i = 3; i < parts.size() && parts[i] != "00"; ++i)
                    text += static_cast<char>(parts[i].toInt(nullptr, 16));
                // Commands written before any begin have no entry to go to and are dropped.
                if (!r.commands.empty()) {
                    std::string& c = r.commands.back().second;
                    c += (c.empty() ? "" : " ") + text;
                }
            }
        }
    }
    return r;
}

} // namespace tarnix
