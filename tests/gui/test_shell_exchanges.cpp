// Exchanges that let messages run while they wait, against the simulated controller: MOX while a
// window polls at every tick, "USB options" OK with two controllers, the DSP window going away while
// its stored set is read; and the program's hint pauses.
#include "support/GuiTestEnv.h"
#include "support/ModalDriver.h"

#include "dsp/UfrmDSP.h"
#include "link/CommandCatalogue.h"
#include "link/Transaction.h"
#include "link/UUsb.h"
#include "link/UfrmSelectKelvox.h"
#include "shell/CfgUnit.h"
#include "shell/HintTimings.h"
#include "shell/UIniData.h"
#include "shell/UfrmMain.h"
#include "sim/SimFtdiDriver.h"

#include <QAction>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <algorithm>

using namespace tarnix;

namespace {

// Pending messages run wherever the program lets them, as in the program itself; undone on leaving.
struct PumpingMessages {
    PumpingMessages() {
        setPump([] { QCoreApplication::processEvents(); });
    }
    ~PumpingMessages() { setPump(nullptr); }
};

} // namespace

class TestShellExchanges : public QObject {
    Q_OBJECT
private slots:
    void moxIsSentWhileASlotIsRequestedAtEveryTick();
    void usbOptionsOkChoosesOnceAndShowsTheNewController();
    void dspWindowClosedWhileItsStoredSetIsRead();
    void hintsShowAfterTheirPauseAndHideAfterFourSeconds();
    void schedulerTickSleepsWhileNothingIsRequested();
};

void TestShellExchanges::moxIsSentWhileASlotIsRequestedAtEveryTick() {
    GuiTestEnv env(1);
    TfrmMain main(env.ctx());
    main.show();
    AppContext& ctx = env.ctx();
    QVERIFY(waitFor([&] { return ctx.linkUp() && !ctx.needVersion; }));
    SimState& sim = env.sim()->controller(0).state();

    // A window that polls the controller at every tick, as the DDS window does with its status: its
    // exchange purges whatever reply is waiting. The tick runs whenever messages run.
    int polls = 0;
    ctx.scheduler().setOperation(SlotUnused29, [&] {
        ++polls;
        std::vector<uint8_t> reply;
        usbQuery(ctx.usb(), command("$$$DSP_A"), reply);
        ctx.request(SlotUnused29);
    });
    ctx.request(SlotUnused29);
    ctx.schedulerTimer()->setInterval(0);
    PumpingMessages pumping;
    QVERIFY(waitFor([&] { return polls > 3; }));

    for (bool transmitting : {true, false}) {
        const int before = polls;
        QVERIFY(ctx.toggleMox());
        QCOMPARE(sim.mox, transmitting);
        // The poll goes on after the click.
        QVERIFY(waitFor([&] { return polls > before + 3; }));
    }
    ctx.withdraw(SlotUnused29);
    ctx.scheduler().setOperation(SlotUnused29, {});
    ctx.schedulerTimer()->setInterval(10);
}

void TestShellExchanges::schedulerTickSleepsWhileNothingIsRequested() {
    GuiTestEnv env(1);
    TfrmMain main(env.ctx());
    main.show();
    AppContext& ctx = env.ctx();
    QTimer* tick = ctx.schedulerTimer();
    QVERIFY(waitFor([&] { return ctx.linkUp() && !ctx.needVersion; }));
    // Between two status polls nothing is requested: the tick sleeps, and the scheduler still serves.
    QVERIFY(waitFor([&] { return !tick->isActive(); }));
    QVERIFY(ctx.schedulerServing());

    int runs = 0;
    ctx.scheduler().setOperation(SlotUnused29, [&] { ++runs; });
    // Each way of asking wakes it at once, for a tick within its usual 10 ms.
    const std::vector<std::pair<const char*, std::function<void()>>> wakers = {
        {"request", [&] { ctx.request(SlotUnused29); }},
        {"withdraw", [&] { ctx.withdraw(SlotUnused29); }},
        {"tickSoon", [&] { ctx.tickSoon(); }},
    };
    for (const auto& w : wakers) {
        QVERIFY(waitFor([&] { return !tick->isActive(); }));
        w.second();
        QVERIFY2(tick->isActive() && tick->interval() <= 10, w.first);
    }
    QVERIFY(waitFor([&] { return !tick->isActive(); }));
    const int before = runs;
    ctx.request(SlotUnused29);
    QVERIFY(waitFor([&] { return runs == before + 1; }));
    // The status timer's poll wakes it too: the controller keeps being asked.
    const uint32_t polls = ctx.scheduler().runs(SlotPollUsbStatus);
    QVERIFY(waitFor([&] { return ctx.scheduler().runs(SlotPollUsbStatus) >= polls + 2; }));

    // An exchange that has to wait for the link runs once the transaction ends, the tick asleep or not.
    bool ran = false;
    {
        AppContext::SchedulerHold hold(ctx, "Holder");
        QVERIFY(hold.ok());
        QVERIFY(!ctx.runOnLink("Waiting", [&] { ran = true; }));
    }
    QVERIFY(waitFor([&] { return ran; }));

    // Stopped, nothing wakes it; started again, it serves and sleeps.
    ctx.stopScheduler();
    QVERIFY(!ctx.schedulerServing());
    ctx.request(SlotUnused29);
    QVERIFY(!tick->isActive());
    ctx.withdraw(SlotUnused29);
    ctx.startScheduler();
    QVERIFY(ctx.schedulerServing());
    ctx.scheduler().setOperation(SlotUnused29, {});
}

void TestShellExchanges::usbOptionsOkChoosesOnceAndShowsTheNewController() {
    GuiTestEnv env(2);
    env.ctx().usb().setChooser(TfrmSelectKelvox::chooser());
    TfrmMain main(env.ctx());
    main.show();

    // The choice dialog as it comes up: the line to choose, how long to leave it open, how many came
    // up and how many were up at once.
    int row = 0, holdMs = 0, shown = 0, mostAtOnce = 0;
    QPointer<QWidget> current;
    QElapsedTimer up;
    ModalDriver driver([&](QWidget* m) {
        if (auto* choice = qobject_cast<TfrmSelectKelvox*>(m)) {
            int visible = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                visible += qobject_cast<TfrmSelectKelvox*>(w) && w->isVisible() ? 1 : 0;
            mostAtOnce = std::max(mostAtOnce, visible);
            if (current != choice) {
                current = choice;
                ++shown;
                up.start();
            }
            if (up.elapsed() < holdMs)
                return;
            choice->RzEditListBox_Kelvox->setCurrentRow(row);
            choice->RzBitBtn_Select->click();
            current = nullptr;
        } else if (auto* setup = qobject_cast<TSetupForm*>(m)) {
            // Clicked outside this timer's call, which cannot come again while the click runs.
            QPointer<QPushButton> ok = setup->findChild<QPushButton*>("OKBtn");
            QTimer::singleShot(0, [ok] {
                if (ok)
                    ok->click();
            });
        }
    });

    // Start-up: the first controller.
    QVERIFY(waitFor([&] { return !env.ctx().needVersion; }));
    QCOMPARE(main.RzStatusPane_left->text(), QString("USB: KELVOX simulator  s/n: SIM00001"));
    QCOMPARE(shown, 1);

    // "USB options" OK: the choice comes up at once and stays up over several status polls.
    shown = 0;
    mostAtOnce = 0;
    row = 1;
    holdMs = 1600;
    main.RzStatusPane_Kelvox->clear();
    main.action("MI_USBconnection")->trigger();
    QCOMPARE(shown, 1);
    QCOMPARE(mostAtOnce, 1);
    // Only the chosen controller is open: nothing was opened on the side.
    QVERIFY(!env.sim()->isOpen(0));
    QVERIFY(env.sim()->isOpen(1));
    QVERIFY(
        waitFor([&] { return main.RzStatusPane_left->text() == "USB: KELVOX simulator  s/n: SIM00002"; }));
    // The version pane is filled again, from the controller now chosen.
    QVERIFY(waitFor([&] { return main.RzStatusPane_Kelvox->text().startsWith("Kelvox v"); }));
    QVERIFY(!env.ctx().needVersion);
    QTest::qWait(600);
    QCOMPARE(shown, 1);
    env.ctx().usb().setChooser(nullptr);
}

void TestShellExchanges::dspWindowClosedWhileItsStoredSetIsRead() {
    GuiTestEnv env(1);
    env.useDemoVantorFolder();
    TfrmMain main(env.ctx());
    main.show();
    QVERIFY(waitFor([&] { return env.ctx().linkUp() && !env.ctx().needVersion; }));
    SimController& sim = env.sim()->controller(0);

    // The window goes away (and is destroyed) while the first status's stored set is read.
    int closedInRead = 0;
    setPump([&] {
        QCoreApplication::processEvents();
        if (frmDSP && sim.lastCommand().rfind("$$$DSP_G", 0) == 0) {
            ++closedInRead;
            frmDSP->CloseNow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    });
    main.RzBitBtn_DSP->click();
    QVERIFY(frmDSP);
    QPointer<TfrmDSP> w = frmDSP;
    QVERIFY(waitFor([&] { return w.isNull(); }));
    setPump(nullptr);
    QCOMPARE(closedInRead, 1);
    // The program goes on: the scheduler still runs and a new window opens and fills.
    main.RzBitBtn_DSP->click();
    QVERIFY(frmDSP);
    QVERIFY(waitFor([&] { return frmDSP && frmDSP->Control.CurColour != 0; }));
    frmDSP->CloseNow();
}

void TestShellExchanges::hintsShowAfterTheirPauseAndHideAfterFourSeconds() {
    InstallHintTimings(*qApp);
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), HintPauseMs);

    QWidget top;
    auto* button = new QPushButton("Save", &top);
    button->setToolTip("Saves the file");
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    QHelpEvent rest(QEvent::ToolTip, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(button, &rest);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QString("Saves the file"));
    QElapsedTimer shown;
    shown.start();
    // Left alone, a hint would stay ten seconds.
    QVERIFY(waitFor([] { return !QToolTip::isVisible(); }, 8000));
    QVERIFY2(shown.elapsed() >= 3500 && shown.elapsed() < 6000, qPrintable(QString::number(shown.elapsed())));
}

QTEST_MAIN(TestShellExchanges)
#include "test_shell_exchanges.moc"
