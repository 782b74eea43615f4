// A builder's evening on one link: the DDS window polling, the DSP window polling on route U, a CAT
// client polling over a real socket, and the windows that read from the controller as they open,
// opened and closed again and again by clicks that come as the window system delivers them, at random
// moments, also while another window's exchange lets messages run. Every window shows what the
// controller holds, the CAT client never waits long, and the trace shows no transaction beginning
// inside another. The same for the MOX button clicked at random moments.
#include "support/LinkScenario.h"

#include "base/ByteOrder.h"
#include "config/UEememIni.h"
#include "controller/DdsClock.h"
#include "controller/Hardware.h"
#include "controller/UfrmDDS.h"
#include "controller/UfrmDDSclock.h"
#include "controller/UfrmEEMEM.h"
#include "controller/UfrmHardware.h"
#include "diagnostics/RtcClock.h"
#include "diagnostics/UfrmDebug.h"
#include "diagnostics/UfrmI2C.h"
#include "diagnostics/UfrmLumo_I2Caddress.h"
#include "diagnostics/UfrmPortDiagnostic.h"
#include "diagnostics/UfrmRTC.h"
#include "diagnostics/UfrmTFTflash.h"
#include "diagnostics/UfrmUsrow.h"
#include "dsp/UfrmDSP.h"
#include "link/LinkGuard.h"
#include "shell/AppContext.h"
#include "shell/LinkRules.h"
#include "shell/QtMessages.h"
#include "shell/UIniData.h"
#include "sim/SimController.h"
#include <QMdiArea>
#include <QMdiSubWindow>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeZone>
#include <QToolButton>
#include <QtTest>

#include <functional>

using namespace tarnix;

namespace {

template <typename W> W* visibleWindow() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* t = qobject_cast<W*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// How many times each window is opened and closed (TARNIX_AT_ONCE_ROUNDS shortens a run by hand).
int rounds() {
    const int n = qEnvironmentVariableIntValue("TARNIX_AT_ONCE_ROUNDS");
    return n > 0 ? n : 20;
}

// One of the windows that read from the controller as they open: how to open it, whether it shows
// what the controller holds (with the reason when not), and how the user closes it.
struct Visit {
    const char* name;
    const char* item; // menu item or tool button
    std::function<QWidget*()> find;
    std::function<QString(QWidget*)> mismatch; // empty: shows what the controller holds
    std::function<void(QWidget*)> afterOpen = {};
};

QString differs(const char* what, long long shown, long long held) {
    return shown == held ? QString()
                         : QString("%1 shows %2, the controller holds %3").arg(what).arg(shown).arg(held);
}

} // namespace

class TestEverythingAtOnce : public QObject {
    Q_OBJECT
private slots:
    void windowsOpenAndReadWhileEverythingElseRuns();
    void moxClickedAtRandomMomentsKeysAndReleasesInOrder();
    void catAnswersDuringALongLoadAndAMessageBoxInsideItsSlot();
    void theFlashTransfersCancelGetsThroughWhileOtherInputWaits();
};

void TestEverythingAtOnce::windowsOpenAndReadWhileEverythingElseRuns() {
    LinkScenario s;
    QVERIFY(s.env.ctx().linkUp());
    SimController& ctrl = s.ctrl();
    SimState& st = ctrl.state();
    // Values the windows' files do not hold, so that what they show can only have come from the link.
    st.mixerDac = 1234;
    st.squarerDac = 3210;
    ctrl.eeprom("lumoaddress")[0] = 0x5A;
    for (size_t i = 0; i < 16; ++i)
        ctrl.eeprom("sigrow")[i] = static_cast<uint8_t>(0x30 + 7 * i);
    st.ports = {0x81, 0x42, 0x24, 0x18, 0x00, 0xFF, 0x0F, 0xF0, 0x55, 0xAA, 0x3C};

    // The DDS window polling ten times a second, the DSP window on route U, a CAT client.
    queueClick(s.main->findChild<QToolButton*>("RzBitBtn_DDS"));
    QVERIFY(waitFor([] { return frmDDS != nullptr; }));
    queueClick(s.main->findChild<QToolButton*>("RzBitBtn_DSP"));
    QVERIFY(waitFor([] { return frmDSP != nullptr; }));
    CatPoller cat(s.catPort(), {"f", "t", "l STRENGTH"}, 100);
    QVERIFY(waitFor([&] { return cat.answers().size() > 10; }));

    EememIniData_type files;
    ReadEememIni(files, s.env.ctx().eememIniPath());
    const Bytes& hw = ctrl.eeprom("hardware");
    const std::vector<Visit> visits = {
        {"clock", "MI_Rtc", [] { return visibleWindow<TfrmRTC>(); },
         [&](QWidget* w) {
             auto* r = static_cast<TfrmRTC*>(w);
             const RtcKind kind = rtcKindOfHardware(hw[RtcHardwareByte]);
             if (r->RzLabel_RtcKind->text() == "RtcKind" || r->RzPanel_RTC->isEnabled() != rtcHasClock(kind))
                 return QString("the clock's kind was not read");
             const QDateTime shown(QDate(r->RzNumericEdit_Year->value(), r->RzNumericEdit_Month->value(),
                                         r->RzNumericEdit_Day->value()),
                                   QTime(r->RzNumericEdit_Hour->value(), r->RzNumericEdit_Minute->value(),
                                         r->RzNumericEdit_Second->value()),
                                   QTimeZone::utc());
             const qint64 off = std::abs(shown.secsTo(QDateTime::currentDateTimeUtc()));
             return off <= 10 ? QString() : QString("the clock shows %1").arg(shown.toString(Qt::ISODate));
         }},
        {"hardware", "MI_Hardware", [] { return visibleWindow<TfrmHardware>(); },
         [&](QWidget* w) {
             auto* h = static_cast<TfrmHardware*>(w);
             const std::string call(
                 reinterpret_cast<const char*>(&hw[hw::Callsign]),
                 strnlen(reinterpret_cast<const char*>(&hw[hw::Callsign]), hw::CallsignMax));
             if (h->RzCombo_Display->currentIndex() < 0)
                 return QString("the hardware block was not read");
             return h->RzEdit_Callsign->text().toStdString() == call
                        ? QString()
                        : "callsign " + h->RzEdit_Callsign->text() + " against " +
                              QString::fromStdString(call);
         }},
        {"I2C", "MI_I2C", [] { return visibleWindow<TfrmI2C>(); },
         [&](QWidget* w) {
             auto* i = static_cast<TfrmI2C*>(w);
             QString d = differs("mixer DAC", i->RzSpinEdit_MixerDAC->value(), st.mixerDac);
             return d.isEmpty() ? differs("squarer DAC", i->RzSpinEdit_SquarerDAC->value(), st.squarerDac)
                                : d;
         }},
        {"port diagnostic", "MI_PortDiagnostic", [] { return visibleWindow<TfrmPortDiagnostic>(); },
         [&](QWidget* w) {
             auto* p = static_cast<TfrmPortDiagnostic*>(w);
             const PortImage shown = p->BoxesToBytes();
             for (size_t i = 0; i < shown.size(); ++i) {
                 // Only the pins the window has boxes for.
                 uint8_t mask = 0;
                 for (size_t bit = 0; bit < 8; ++bit)
                     if (p->Pins[i][bit])
                         mask |= static_cast<uint8_t>(1u << bit);
                 if ((shown[i] & mask) != (st.ports[i] & mask))
                     return differs("port", shown[i] & mask, st.ports[i] & mask);
             }
             return QString();
         },
         [](QWidget* w) { queueClick(static_cast<TfrmPortDiagnostic*>(w)->RzBitBtn_Read); }},
        {"display address", "MI_LumoAddress", [] { return visibleWindow<TfrmLumo_I2Caddress>(); },
         [&](QWidget* w) {
             return differs("address", static_cast<TfrmLumo_I2Caddress*>(w)->RzSpinEdit_Lumo_Address->value(),
                            ctrl.eeprom("lumoaddress")[0]);
         }},
        {"signature row", "MI_LumoSigRow", [] { return visibleWindow<TfrmUsrow>(); },
         [&](QWidget* w) {
             auto* u = static_cast<TfrmUsrow*>(w);
             for (size_t i = 1; i < 16; ++i)
                 if (QString d = differs("signature byte", u->Sped[i]->value(), ctrl.eeprom("sigrow")[i]);
                     !d.isEmpty())
                     return d;
             return QString();
         }},
        {"debug", "RzBitBtn_Debug", [] { return frmDebug && frmDebug->isVisible() ? frmDebug : nullptr; },
         [](QWidget* w) {
             auto* d = static_cast<TfrmDebug*>(w);
             const int rows = d->GridA->rowCount();
             if (rows < 8 || rows != static_cast<int>(d->Items(DebugList::Vars).size()))
                 return QString("the variables were not read (%1 rows)").arg(rows);
             return d->GridB->rowCount() == 11 ? QString() : QString("the ports were not read");
         },
         // Its "All" button reads both lists straight from the click.
         [](QWidget* w) { queueClick(static_cast<TfrmDebug*>(w)->findChild<QPushButton*>("RzBitBtn_All")); }},
        {"EEPROM", "MI_Eemem", [] { return visibleWindow<TfrmEEMEM>(); },
         [](QWidget* w) {
             auto* e = static_cast<TfrmEEMEM*>(w);
             return e->RzBitBtn_Save->isEnabled() && e->RzBitBtn_Load->isEnabled()
                        ? QString()
                        : QString("its buttons are off");
         }},
        {"DDS clock", "MI_DdsClock", [] { return visibleWindow<TfrmDDSclock>(); },
         [&](QWidget* w) {
             return differs("DDS clock", static_cast<TfrmDDSclock*>(w)->RzSpinEdit_DDSclock->value(),
                            static_cast<long long>(ClampDdsClock(files.ddsclock)));
         }},
    };

    QRandomGenerator random(20261213);
    int clicksInsideTransactions = 0;
    for (const Visit& v : visits) {
        for (int round = 0; round < rounds(); ++round) {
            const QString where = QString("%1, round %2").arg(v.name).arg(round + 1);
            // The click comes at a random moment; a timer fires inside other exchanges' pumps too.
            std::unique_ptr<MenuClicker> menuClick;
            QTimer::singleShot(static_cast<int>(random.bounded(150)), [&] {
                if (linkGuard().open())
                    ++clicksInsideTransactions;
                if (QAction* a = s.main->action(v.item))
                    menuClick = std::make_unique<MenuClicker>(*s.main, a);
                else
                    queueClick(s.main->findChild<QToolButton*>(v.item));
            });
            // The user looks at the window until it shows what it read, then closes it.
            QString problem = "never opened";
            bool closed = false;
            bool opened = false;
            QDeadlineTimer deadline(20000);
            QTimer driver;
            QObject::connect(&driver, &QTimer::timeout, [&] {
                QWidget* w = v.find();
                if (!w || closed)
                    return;
                if (!opened) {
                    opened = true;
                    if (v.afterOpen)
                        v.afterOpen(w);
                }
                problem = v.mismatch(w);
                if (problem.isEmpty() || deadline.hasExpired()) {
                    closed = true;
                    if (auto* d = qobject_cast<QDialog*>(w))
                        d->reject();
                    else
                        w->close();
                }
            });
            driver.start(25);
            QVERIFY2(waitFor([&] { return closed && !v.find(); }, 30000), qPrintable(where + ": " + problem));
            QVERIFY2(problem.isEmpty(), qPrintable(where + ": " + problem));
        }
    }
    if (frmDebug)
        QVERIFY(waitFor([] { return frmDebug == nullptr; }));

    cat.stop();
    const auto answers = cat.answers();
    QVERIFY(answers.size() > 50);
    for (const auto& a : answers)
        QVERIFY2(
            a.ms <= 200,
            qPrintable(
                QString("\"%1\" answered after %2 ms").arg(QString::fromStdString(a.request)).arg(a.ms)));
    qInfo("CAT: %zu answers, the slowest after %.1f ms; %d clicks came inside an exchange", answers.size(),
          cat.longestMs(), clicksInsideTransactions);
    QVERIFY2(clicksInsideTransactions > 0, "no click came while an exchange let messages run");
    QVERIFY(s.env.messages.shown().empty());

    const TraceCheck trace = checkTrace(s.tracePath());
    QVERIFY2(trace.problem.empty(), trace.problem.c_str());
    QVERIFY(trace.transactions > 100);
}

void TestEverythingAtOnce::moxClickedAtRandomMomentsKeysAndReleasesInOrder() {
    LinkScenario s;
    QVERIFY(s.env.ctx().linkUp());
    queueClick(s.main->findChild<QToolButton*>("RzBitBtn_DDS"));
    QVERIFY(waitFor([] { return frmDDS != nullptr; }));
    queueClick(s.main->findChild<QToolButton*>("RzBitBtn_DSP"));
    QVERIFY(waitFor([] { return frmDSP != nullptr; }));
    // The DDS window in front, as the user brings it to click its MOX button.
    s.env.ctx().mdiArea()->setActiveSubWindow(frmDDS->SubWindow);
    CatPoller cat(s.catPort(), {"f", "t", "l STRENGTH"}, 100);
    QPushButton* mox = frmDDS->findChild<QPushButton*>("RzBitBtn_MOX");
    QVERIFY(mox);

    QRandomGenerator random(1213);
    const int clicks = 50;
    int insideTransactions = 0;
    for (int i = 0; i < clicks; ++i) {
        bool clicked = false;
        QTimer::singleShot(static_cast<int>(random.bounded(250)), [&] {
            if (linkGuard().open())
                ++insideTransactions;
            queueClick(mox);
            clicked = true;
        });
        QVERIFY(waitFor([&] { return clicked; }));
        // Each click changes the transmitter, whatever else runs.
        const bool keyed = i % 2 == 0;
        QVERIFY2(waitFor([&] { return s.ctrl().state().mox == keyed; }, 5000),
                 qPrintable(QString("click %1 did not %2").arg(i + 1).arg(keyed ? "key" : "release")));
    }
    cat.stop();
    QVERIFY2(insideTransactions > 0, "no click came while an exchange let messages run");
    QVERIFY2(cat.longestMs() <= 200, qPrintable(QString("CAT waited %1 ms").arg(cat.longestMs())));

    const TraceCheck trace = checkTrace(s.tracePath());
    QVERIFY2(trace.problem.empty(), trace.problem.c_str());
    // Every click one MOX exchange of its own, keying and releasing in turn.
    QStringList orders;
    for (const auto& [name, commands] : trace.commands)
        if (name == "ToggleMox")
            orders << QString::fromStdString(commands);
    QCOMPARE(orders.size(), clicks);
    for (int i = 0; i < clicks; ++i)
        QCOMPARE(orders[i], QString(i % 2 == 0 ? "$$$DSP_T $$$CTL_T" : "$$$DSP_T $$$CTL_R"));
}

void TestEverythingAtOnce::catAnswersDuringALongLoadAndAMessageBoxInsideItsSlot() {
    LinkScenario s;
    QVERIFY(s.env.ctx().linkUp());
    // Real message boxes: the one that ends the load waits inside its slot until the user answers.
    QtMessages boxes;
    setMessages(&boxes);
    QStringList busyTexts;
    s.env.ctx().linkRules().showStatus = [&](const QString& t) { busyTexts << t; };
    const uint32_t tuned = le32(&s.ctrl().state().dds[0]);

    // A client reads and orders ten times a second from before the load until after the box.
    CatPoller cat(s.catPort(), {"f", "t", "F 7012000", "T 1"}, 100);
    QVERIFY(waitFor([&] { return cat.answers().size() > 8; }));
    // The orders go through before the load.
    QVERIFY(waitFor([&] { return le32(&s.ctrl().state().dds[0]) == 7012000u; }));

    TfrmEEMEM* w = TfrmEEMEM::Open(s.env.ctx());
    const size_t before = cat.answers().size();
    QDateTime boxSince;
    bool boxAnswered = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (!box->text().contains("EEPROM") || !box->text().contains("Please check")) {
            box->accept(); // a question before the load
            return;
        }
        // The box that ends the load stays up a while, as a user reads it.
        if (boxSince.isNull())
            boxSince = QDateTime::currentDateTime();
        else if (boxSince.msecsTo(QDateTime::currentDateTime()) > 3000) {
            boxAnswered = true;
            box->accept();
        }
    });
    driver.start(50);
    queueClick(w->RzBitBtn_Load);
    QVERIFY(waitFor([&] { return boxAnswered && !QApplication::activeModalWidget(); }, 60000));
    const size_t during = cat.answers().size() - before;
    // Orders go through again afterwards.
    const size_t after = cat.answers().size();
    QVERIFY(waitFor([&] { return cat.answers().size() > after + 8; }));
    {
        const auto all = cat.answers();
        bool ordered = false;
        for (size_t i = after; i < all.size(); ++i)
            ordered = ordered || (all[i].request[0] == 'F' && all[i].reply == "RPRT 0\n");
        QVERIFY(ordered);
    }
    cat.stop();
    w->close();
    setMessages(&s.env.messages);

    // Every request answered within 200 ms, those during the load and the box with what was known (reads)
    // or as busy (orders).
    const auto answers = cat.answers();
    int busy = 0;
    for (size_t i = 0; i < answers.size(); ++i) {
        const auto& a = answers[i];
        QVERIFY2(a.ms <= 200,
                 qPrintable(QString("\"%1\" answered after %2 ms").arg(a.request.c_str()).arg(a.ms)));
        if (a.request[0] == 'f')
            QVERIFY2(a.reply == "7012000\n" || a.reply == std::to_string(tuned) + "\n", a.reply.c_str());
        else
            QVERIFY2(a.reply == "RPRT 0\n" || a.reply == "RPRT -14\n" || a.reply == "0\n" || a.reply == "1\n",
                     a.reply.c_str());
        if (a.reply == "RPRT -14\n")
            ++busy;
    }
    QVERIFY2(during > 100, qPrintable(QString("only %1 answers during the load").arg(during)));
    QVERIFY(busy > 50);
    // The load said it was busy once it had held the link half a second, and stopped saying so.
    QVERIFY(busyTexts.contains("Busy: loading KelvoxEemem.ini into the Kelvox ..."));
    QCOMPARE(busyTexts.last(), QString());
    QVERIFY(!QApplication::overrideCursor());
    const TraceCheck trace = checkTrace(s.tracePath());
    QVERIFY2(trace.problem.empty(), trace.problem.c_str());
}

// The display flash lets the user's input reach its own window while it runs: a click on its Cancel
// stops it between pieces, while the main window's items stay blocked behind the modal window.
void TestEverythingAtOnce::theFlashTransfersCancelGetsThroughWhileOtherInputWaits() {
    LinkScenario s;
    QVERIFY(s.env.ctx().linkUp());
    const QString file = s.env.path() + "/big.DF";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(128 * 60, 'y'));
    f.close();
    s.env.ctx().reg().TftFlashFile = file.toStdString();
    TfrmTFTflash w(s.env.ctx(), s.main.get());
    w.PrepareFlashWindow();
    w.show();
    bool clicked = false;
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (clicked || !w.Transferring() || !linkGuard().open())
            return;
        // Inside the transfer's transaction, as a user's click would come.
        queueClick(w.RzBitBtn_Cancel);
        clicked = true;
    });
    cancel.start(50);
    queueClick(w.RzBitBtn_program);
    QVERIFY(waitFor([&] { return clicked && !w.Transferring(); }, 20000));
    QCOMPARE(s.ctrl().state().flashSize, 0u); // stopped before the whole image
    QVERIFY(w.RzLabel_Progress->text().contains("incomplete"));
    const TraceCheck trace = checkTrace(s.tracePath());
    QVERIFY2(trace.problem.empty(), trace.problem.c_str());
}

QTEST_MAIN(TestEverythingAtOnce)
#include "test_everything_at_once.moc"
