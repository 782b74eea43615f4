// The user's input during a long operation (the EEPROM load and save): clicks, the wheel and a window's
// close, made while the operation holds the link, arrive as the window system delivers them and run
// once it has ended, in order, none lost, also though a message box ends the operation (a box's own
// loop drops the input aimed at the windows it blocks). A MOX click made to release the transmitter
// releases it before the result box waits for an answer; the main window's close closes the program
// after the operation, and while an exchange lets messages run it is answered in the status bar.
#include "support/LinkScenario.h"

#include "base/ByteOrder.h"
#include "base/Pacer.h"
#include "controller/UfrmDDS.h"
#include "controller/UfrmEEMEM.h"
#include "diagnostics/UfrmDebug.h"
#include "link/LinkGuard.h"
#include "shell/AppContext.h"
#include "shell/QtMessages.h"
#include "sim/SimController.h"

#include <QApplication>
#include <QGroupBox>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QWindow>
#include <QtTest>
#include <algorithm>
#include <qpa/qwindowsysteminterface.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace tarnix;

namespace {

// A click on w, a turn of the wheel over w, the window manager's close of w's window: made ready on
// the window's thread, then sent from any thread as the window system's reader delivers input.
std::function<void()> clickOn(QWidget* w) {
    QWidget* top = w->window();
    const QPoint at = w->rect().center();
    QWindow* window = top->windowHandle();
    const QPointF local = w->mapTo(top, at);
    const QPointF global = w->mapToGlobal(at);
    return [=] {
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
    };
}

std::function<void()> wheelOver(QWidget* w, int notches) {
    QWidget* top = w->window();
    const QPoint at = w->rect().center();
    QWindow* window = top->windowHandle();
    const QPointF local = w->mapTo(top, at);
    const QPointF global = w->mapToGlobal(at);
    return [=] {
        QWindowSystemInterface::handleWheelEvent(window, local, global, QPoint(), QPoint(0, 120 * notches));
    };
}

std::function<void()> closeOf(QWidget* w) {
    QWindow* window = w->window()->windowHandle();
    return [=] {
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(window);
    };
}

// The operation a button starts and its transaction.
struct Operation {
    const char* button;
    const char* transaction;
};

const Operation operations[] = {
    {"RzBitBtn_Load", "RunEememLoad"},
    {"RzBitBtn_Save", "RunEememSave"},
};

// The main window on the simulated controller with real message boxes, the DDS window in front and
// the transmitter keyed with its MOX button; the EEPROM window open.
class LongOperation {
public:
    LongOperation() {
        setMessages(&boxes_);
        queueClick(s.main->findChild<QToolButton*>("RzBitBtn_DDS"));
        waitFor([] { return frmDDS != nullptr && frmDDS->isVisible(); });
        s.env.ctx().mdiArea()->setActiveSubWindow(frmDDS->SubWindow);
        mox = frmDDS->findChild<QPushButton*>("RzBitBtn_MOX");
        QTest::qWait(500); // the window laid out where the user sees it
        queueClick(mox);
        waitFor([this] { return s.ctrl().state().mox; });
        eemem = TfrmEEMEM::Open(s.env.ctx());
    }
    ~LongOperation() { setMessages(&s.env.messages); }

    // Starts the operation; once it has held the link for a second (the program's thread is busy with
    // it meanwhile), the user's input comes in, from the window system's side. The result box is
    // answered as a user who reads it. False when the operation never came to an end (its box
    // answered, or the program closed).
    bool run(const Operation& op, const std::vector<std::function<void()>>& input) {
        const std::string trace = s.tracePath().toStdString();
        const std::string begin = std::string("begin ") + op.transaction;
        std::atomic<bool> stop{false};
        std::thread user([&] {
            while (!stop && readFile(trace).find(begin) == std::string::npos)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            if (stop)
                return;
            inputAt = readFile(trace).size();
            for (const auto& i : input)
                i();
        });
        bool done = false;
        QDateTime boxSince;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // The result box stays up a while, as a user reads it.
            if (boxSince.isNull()) {
                boxSince = QDateTime::currentDateTime();
                resultBox = box->text();
                keyedAtBox = s.ctrl().state().mox;
            } else if (boxSince.msecsTo(QDateTime::currentDateTime()) > 1000) {
                box->accept();
                done = true;
            }
        });
        driver.start(20);
        queueClick(eemem->findChild<QPushButton*>(op.button));
        const bool ended = waitFor(
            [&] { return inputAt > 0 && (done || !s.main->isVisible()) && !linkGuard().open(); }, 60000);
        stop = true;
        user.join();
        // The input came while the operation ran.
        const std::string after = readFile(trace).substr(std::min(inputAt.load(), readFile(trace).size()));
        inputWhileRunning =
            inputAt > 0 && after.find(std::string("end ") + op.transaction) != std::string::npos;
        return ended;
    }

    static std::string readFile(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    LinkScenario s;
    QPushButton* mox = nullptr;
    TfrmEEMEM* eemem = nullptr;
    std::atomic<size_t> inputAt{0}; // the trace's length when the input came
    bool inputWhileRunning = false;
    QString resultBox;      // the text of the box that ended the operation
    bool keyedAtBox = true; // whether the transmitter was keyed as that box came up

private:
    QtMessages boxes_;
};

} // namespace

class TestLongOperations : public QObject {
    Q_OBJECT
private slots:
    void inputDuringTheOperationRunsAfterIt_data();
    void inputDuringTheOperationRunsAfterIt();
    void theMainWindowClosedDuringTheOperationClosesAfterIt_data();
    void theMainWindowClosedDuringTheOperationClosesAfterIt();
    void inputBeforeABoxInsideAnExchangeRunsAfterTheExchange();
    void aCloseWhileAnExchangeLetsMessagesRunIsAnsweredAndRunsAfter_data();
    void aCloseWhileAnExchangeLetsMessagesRunIsAnsweredAndRunsAfter();
};

void TestLongOperations::inputDuringTheOperationRunsAfterIt_data() {
    QTest::addColumn<int>("operation");
    for (int i = 0; i < 2; ++i)
        QTest::newRow(operations[i].button) << i;
}

// MOX clicked to release the transmitter, the wheel turned over VFO A, a window asked for: all of it
// happens after the operation, the release before the result box waits for its answer.
void TestLongOperations::inputDuringTheOperationRunsAfterIt() {
    QFETCH(int, operation);
    const Operation& op = operations[operation];
    LongOperation l;
    QVERIFY(l.s.ctrl().state().mox);
    QVERIFY(frmDebug == nullptr);
    const uint32_t tuned = le32(&l.s.ctrl().state().dds[0]);
    QVERIFY(l.run(op, {clickOn(l.mox), wheelOver(frmDDS->RzGroupBox_VFO[0], 3),
                       clickOn(l.s.main->findChild<QToolButton*>("RzBitBtn_Debug"))}));
    QVERIFY(l.inputWhileRunning);
    QVERIFY2(!l.resultBox.isEmpty(), "the operation's result box never came");
    QVERIFY2(!l.keyedAtBox, "the transmitter was still keyed when the result box came up");
    QVERIFY2(!l.s.ctrl().state().mox, "the MOX click made during the operation was lost");
    QVERIFY2(waitFor([&] { return frmDebug != nullptr; }),
             "the window asked for during the operation never came");
    QVERIFY2(waitFor([&] { return le32(&l.s.ctrl().state().dds[0]) != tuned; }),
             "the wheel turned during the operation did not tune");
    const TraceCheck trace = checkTrace(l.s.tracePath());
    QVERIFY2(trace.problem.empty(), trace.problem.c_str());
}

void TestLongOperations::theMainWindowClosedDuringTheOperationClosesAfterIt_data() {
    inputDuringTheOperationRunsAfterIt_data();
}

// MOX clicked, then the window manager's close of the main window, during the operation: once the
// operation has ended, the transmitter is released and the program closes (without the result box,
// which nobody is left to read).
void TestLongOperations::theMainWindowClosedDuringTheOperationClosesAfterIt() {
    QFETCH(int, operation);
    const Operation& op = operations[operation];
    LongOperation l;
    QVERIFY(l.run(op, {clickOn(l.mox), closeOf(l.s.main.get())}));
    QVERIFY(l.inputWhileRunning);
    QVERIFY2(!l.s.main->isVisible(), "the program did not close after the operation");
    QVERIFY(l.s.main->ClosingDown);
    QVERIFY2(!l.s.ctrl().state().mox, "the transmitter is still keyed");
    QVERIFY(l.resultBox.isEmpty());
    // The operation ran to its end, then the release went out.
    const TraceCheck trace = checkTrace(l.s.tracePath());
    QVERIFY2(trace.problem.empty(), trace.problem.c_str());
    const auto at = std::find(trace.names.begin(), trace.names.end(), op.transaction);
    QVERIFY(at != trace.names.end());
    QVERIFY(std::find(at, trace.names.end(), "ToggleMox") != trace.names.end());
    std::string lastMox;
    for (const auto& [name, commands] : trace.commands)
        if (name == "ToggleMox")
            lastMox = commands;
    QCOMPARE(lastMox, std::string("$$$DSP_T $$$CTL_R"));
}

// An exchange that asks the user something (a loader's question): the MOX click made before the box
// came up is not given to the box's loop, which would drop it; it runs once the exchange has ended.
void TestLongOperations::inputBeforeABoxInsideAnExchangeRunsAfterTheExchange() {
    LongOperation l;
    QVERIFY(l.s.ctrl().state().mox);
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->accept();
    });
    {
        AppContext::SchedulerHold hold(l.s.env.ctx(), "TestExchange");
        QVERIFY(hold.ok());
        clickOn(l.mox)(); // waits in the window system's queue: nothing runs meanwhile
        answer.start(300);
        messages().confirm("Go on?");
        QVERIFY(l.s.ctrl().state().mox);
    }
    QVERIFY2(waitFor([&] { return !l.s.ctrl().state().mox; }), "the MOX click made before the box was lost");
}

void TestLongOperations::aCloseWhileAnExchangeLetsMessagesRunIsAnsweredAndRunsAfter_data() {
    QTest::addColumn<bool>("fromWindowManager"); // else File > Exit
    QTest::newRow("window manager's close") << true;
    QTest::newRow("File > Exit") << false;
}

// A close that reaches the program while an exchange lets messages run (the DDS and DSP polls, the
// DSP loads, a signal's close): the status bar says when the program will close, and it closes, by
// the usual way, once the exchange has ended.
void TestLongOperations::aCloseWhileAnExchangeLetsMessagesRunIsAnsweredAndRunsAfter() {
    QFETCH(bool, fromWindowManager);
    LinkScenario s;
    {
        AppContext::SchedulerHold hold(s.env.ctx(), "TestExchange");
        QVERIFY(hold.ok());
        if (fromWindowManager)
            closeOf(s.main.get())();
        else
            QTimer::singleShot(0, [&] { s.main->action("MI_Exit")->trigger(); });
        for (int i = 0; i < 20; ++i) {
            pacer().pause(10);
            pumpMessages();
        }
        QCOMPARE(s.main->statusBar()->currentMessage(),
                 QString("Tarnix will close when the exchange with the Kelvox has finished"));
        QVERIFY(s.main->isVisible());
        QVERIFY(!s.main->ClosingDown);
    }
    QVERIFY2(waitFor([&] { return !s.main->isVisible(); }), "the program did not close after the exchange");
    QVERIFY(s.main->ClosingDown);
}

QTEST_MAIN(TestLongOperations)
#include "test_long_operations.moc"
