// The DDS / CAT window against the simulated controller: opening from the tool bar, the status redraw,
// tuning by wheel and spin buttons confirmed by the next poll, the typed frequency entry, the button
// commands with their poll stop, MOX keyed from the window with the SWR meters moving, a layout that
// holds them all, nothing known or changed without a controller, and the delayed close.
#include "support/GuiTestEnv.h"

#include "base/ByteOrder.h"
#include "controller/UfrmDDS.h"
#include "devtools/TourStops.h"
#include "dsp/SegmentMeter.h"
#include "shell/UIniData.h"
#include "shell/UfrmMain.h"
#include "shell/WindowRegistry.h"
#include "sim/SimFtdiDriver.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

using namespace tarnix;

namespace {

struct Session {
    explicit Session(int controllers = 1) : env(controllers) {
        env.useDemoVantorFolder();
        main = std::make_unique<TfrmMain>(env.ctx());
        main->show();
    }
    ~Session() {
        if (frmDDS)
            frmDDS->CloseNow();
        main.reset();
        QCoreApplication::processEvents();
    }
    SimState& sim() { return env.sim()->controller(0).state(); }
    // Opens the window from the tool bar and waits for its first status.
    TfrmDDS* open() {
        if (!waitFor([this] { return env.ctx().linkUp(); }))
            return nullptr;
        main->RzBitBtn_DDS->click();
        if (!frmDDS || !waitFor([] { return frmDDS && frmDDS->Control.Status.VfoA.Freq != 0; }))
            return nullptr;
        return frmDDS;
    }
    // Waits for a status poll that runs after now.
    bool nextPoll() {
        const uint32_t runs = env.ctx().scheduler().runs(SlotPollDdsStatus);
        return waitFor([this, runs] { return env.ctx().scheduler().runs(SlotPollDdsStatus) >= runs + 2; });
    }
    uint32_t vfo(int v) { return le32(&sim().dds[v ? 8 : 0]); }
    QString label(int v) { return frmDDS->RzLabel_VFO[static_cast<size_t>(v)]->text(); }

    GuiTestEnv env;
    std::unique_ptr<TfrmMain> main;
};

void wheel(QWidget* over, int delta) {
    const QPointF at(over->width() / 2.0, over->height() / 2.0);
    QWheelEvent e(at, over->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &e);
    QVERIFY(e.isAccepted());
}

} // namespace

class TestDdsWindow : public QObject {
    Q_OBJECT
private slots:
    void opensOnceAndShowsTheController();
    void statusRedraw_data();
    void statusRedraw();
    void wheelTunesTheVfoUnderThePointer_data();
    void wheelTunesTheVfoUnderThePointer();
    void spinButtonsAndTuningRate();
    void typedFrequencyOnVfoB();
    void escapeRestoresTheFrequency();
    void keyboardTunesTheFocusedVfo();
    void tabReachesEveryControlAndTheKeysWork();
    void metersReadAsValues();
    void buttonsSendTheirBytesAndStopThePoll();
    void moxFromTheWindowTransmitsWithMovingMeters();
    void transmittingKeepsEveryControlInView();
    void withoutAControllerNothingIsKnownOrChanged();
    void lostLinkForgetsTheStateUntilTheControllerIsBack();
    void closesAfterItsDelay();
    void tourStopTransmitsAndGoesBackToReceive();
};

void TestDdsWindow::opensOnceAndShowsTheController() {
    Session s;
    // The controller's meter full scales, calibrated in whole watts: 30 W forward, 75 W reflected.
    SimController& c = s.env.sim()->controller(0);
    putLe16(&c.eeprom("swrF")[64], 30);
    putLe16(&c.eeprom("swrR")[64], 75);
    TfrmDDS* w = s.open();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QString("DDS / CAT transceiver control"));
    s.main->RzBitBtn_DDS->click();
    QCOMPARE(frmDDS, w);
    QCOMPARE(s.main->findChild<QMdiArea*>()->subWindowList().size(), 1);

    QCOMPARE(s.label(0), QString("   7.100.000"));
    QCOMPARE(w->RzLabel_Band[0]->text(), QString("40"));
    QVERIFY(w->RzChBx_Mode[0][0]->isChecked());
    QVERIFY(w->RzPanel_Smeter->isVisible());
    QVERIFY(!w->RzPanel_SWR->isVisible());
    QCOMPARE(w->RzBitBtn_RIT->text(), QString("RIT off"));
    QCOMPARE(w->RzBitBtn_Split->text(), QString("Split off"));
    QCOMPARE(w->RzBitBtn_DNR->text(), QString("NR TK off"));
    QCOMPARE(w->RzBitBtn_Atten->text(), QString("Atten OFF"));
    QVERIFY(w->StepItems[0]->isChecked());
    QCOMPARE(w->Control.TuningStep, 10);
    // The meters' scales from the controller.
    QVERIFY(waitFor([&] { return w->Control.FullScale.Fwd != 0; }));
    QCOMPARE(w->FwdTicks[2]->text(), QString("30"));
    QCOMPARE(w->RefTicks[0]->text(), QString("25"));
    // The S-meter follows the station.
    QVERIFY(waitFor([&] { return w->RzMeter_Smeter->value() > 0; }));
}

void TestDdsWindow::statusRedraw_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("rit");
    QTest::addColumn<int>("split");
    QTest::addColumn<bool>("mox");
    QTest::addColumn<int>("bandB");
    QTest::addColumn<int>("highlighted");
    QTest::addColumn<int>("mark"); // -1: none
    QTest::addColumn<QString>("captions");
    QTest::addColumn<QString>("band");
    QTest::newRow("RIT and split on B, transmitting") << 1 << 1 << 1 << true << 2 << 0 << 0 << "RT"
                                                      << "60";
    QTest::newRow("B selected, receiving") << 1 << 0 << 0 << false << 9 << 1 << -1 << "AB"
                                           << "10";
    QTest::newRow("band byte past the table") << 0 << 1 << 0 << false << 12 << 0 << -1 << "AB"
                                              << "?";
}

void TestDdsWindow::statusRedraw() {
    QFETCH(int, selected);
    QFETCH(int, rit);
    QFETCH(int, split);
    QFETCH(bool, mox);
    QFETCH(int, bandB);
    QFETCH(int, highlighted);
    QFETCH(int, mark);
    QFETCH(QString, captions);
    QFETCH(QString, band);
    Session s;
    TfrmDDS* w = s.open();
    QVERIFY(w);
    s.sim().dds[16] = static_cast<uint8_t>(selected);
    s.sim().dds[19] = static_cast<uint8_t>(rit);
    s.sim().dds[21] = static_cast<uint8_t>(split);
    s.sim().dds[23] = static_cast<uint8_t>(bandB);
    s.sim().mox = mox;
    QVERIFY(s.nextPoll());
    for (int v = 0; v < 2; ++v) {
        const QString sheet = w->RzLabel_VFO[static_cast<size_t>(v)]->styleSheet();
        QVERIFY2(sheet.contains(v == highlighted ? "#ffff00" : "#c0dcc0"), qPrintable(sheet));
        QVERIFY(sheet.contains("background-color: black"));
        QCOMPARE(w->RzBitBtn_Transmit[static_cast<size_t>(v)]->isVisible(), v == mark);
        QCOMPARE(w->RzLabel_Caption[static_cast<size_t>(v)]->text(), captions.mid(v, 1));
    }
    QCOMPARE(w->RzLabel_Band[1]->text(), band);
    QCOMPARE(w->RzBitBtn_RIT->text(), QString(rit ? "RIT mode" : "RIT off"));
    QCOMPARE(w->RzBitBtn_RIT->styleSheet().contains("bold"), rit == 1);
    QCOMPARE(w->RzBitBtn_Split->text(), QString(split ? "Split ON" : "Split off"));
    QCOMPARE(w->RzBitBtn_MOX->styleSheet().contains(mox ? "#ff0000" : "#00ff00"), true);
    QCOMPARE(w->RzPanel_SWR->isVisible(), mox);
    QCOMPARE(w->RzPanel_Smeter->isVisible(), !mox);
}

void TestDdsWindow::wheelTunesTheVfoUnderThePointer_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("over"); // the object name of the widget under the pointer
    QTest::addColumn<int>("notches");
    QTest::addColumn<int>("tuned");
    QTest::newRow("a button in the middle, A selected") << 0 << "RzBitBtn_Split" << 1 << 0;
    QTest::newRow("the window's edge, B selected") << 1 << "frmDDS" << -2 << 1;
    QTest::newRow("VFO B's frequency, A selected") << 0 << "RzLabel_VFOB" << 1 << 1;
    QTest::newRow("VFO B's mode box, A selected") << 0 << "RzChBx_USB_B" << -1 << 1;
    QTest::newRow("VFO B's panel, A selected") << 0 << "RzGroupBox_VFOB" << 2 << 1;
    QTest::newRow("VFO A's spin buttons, B selected") << 1 << "RzSpin_VFOA_Up" << -1 << 0;
    QTest::newRow("the tuning rate, B selected") << 1 << "RzRG_Step" << 1 << 1;
}

void TestDdsWindow::wheelTunesTheVfoUnderThePointer() {
    QFETCH(int, selected);
    QFETCH(QString, over);
    QFETCH(int, notches);
    QFETCH(int, tuned);
    Session s;
    TfrmDDS* w = s.open();
    QVERIFY(w);
    if (selected == DdsVfoB) {
        QTest::mousePress(w->RzLabel_VFO[1], Qt::LeftButton); // a click on B's label selects it
        QVERIFY(waitFor([&] { return w->Control.Status.SelectedVfo == DdsVfoB; }));
    }
    auto* target = over == w->objectName() ? w : w->findChild<QWidget*>(over);
    QVERIFY(target);
    const uint32_t before[2] = {s.vfo(0), s.vfo(1)};
    const QString otherLabel = s.label(1 - tuned);
    // One step of 10 Hz a notch, shown at once.
    for (int i = 0; i < std::abs(notches); ++i)
        wheel(target, notches > 0 ? 120 : -120);
    const uint32_t want = before[tuned] + static_cast<uint32_t>(10 * notches);
    QCOMPARE(s.label(tuned), QString::fromStdString(DdsFrequencyText(static_cast<int32_t>(want))));
    QCOMPARE(s.label(1 - tuned), otherLabel);
    QVERIFY(waitFor([&] { return s.vfo(tuned) == want; }));
    QCOMPARE(s.vfo(1 - tuned), before[1 - tuned]);
    // The selected VFO stays as it was, and the next poll confirms the frequency.
    QVERIFY(s.nextPoll());
    QCOMPARE(w->Control.Status.SelectedVfo, selected);
    QCOMPARE(w->Control.Status.vfo(tuned).Freq, static_cast<int32_t>(want));
    QCOMPARE(s.label(tuned), QString::fromStdString(DdsFrequencyText(static_cast<int32_t>(want))));
}

void TestDdsWindow::spinButtonsAndTuningRate() {
    Session s;
    TfrmDDS* w = s.open();
    QVERIFY(w);
    w->StepItems[2]->click(); // 1kHz
    QCOMPARE(w->Control.TuningStep, 1000);
    w->RzSpin_VFO[0]->Up->click();
    w->RzSpin_VFO[0]->Up->click();
    QCOMPARE(s.label(0), QString("   7.102.000"));
    QVERIFY(waitFor([&] { return s.vfo(0) == 7102000u; }));
    w->StepItems[3]->click(); // 10kHz
    const uint32_t b = s.vfo(1);
    w->RzSpin_VFO[1]->Down->click();
    QVERIFY(waitFor([&] { return s.vfo(1) == b - 10000; }));
}

void TestDdsWindow::typedFrequencyOnVfoB() {
    Session s;
    TfrmDDS* w = s.open();
    QVERIFY(w);
    QTest::mousePress(w->RzLabel_VFO[1], Qt::RightButton);
    QCOMPARE(s.label(1), QString("_"));
    // Digits typed wherever the focus is, from the main keys and the keypad; the poll does not
    // overwrite the entry.
    w->RzBitBtn_RIT->setFocus();
    QTest::keyClick(w->RzBitBtn_RIT, Qt::Key_1);
    QTest::keyClick(w->RzBitBtn_RIT, Qt::Key_4, Qt::KeypadModifier);
    QTest::keyClick(w->RzBitBtn_RIT, Qt::Key_3);
    QTest::keyClick(w->RzBitBtn_RIT, Qt::Key_A); // ignored
    QTest::keyClick(w->RzBitBtn_RIT, Qt::Key_0);
    QCOMPARE(s.label(1), QString("14.30_"));
    QVERIFY(s.nextPoll());
    QCOMPARE(s.label(1), QString("14.30_"));
    s.env.clock.clear();
    for (Qt::Key k : {Qt::Key_7, Qt::Key_0, Qt::Key_0, Qt::Key_0})
        QTest::keyClick(w->RzBitBtn_RIT, k, Qt::KeypadModifier);
    QCOMPARE(s.env.clock.pauses().front(), DdsEntryHoldMs);
    QCOMPARE(s.label(1), QString(" 14.307.000"));
    QVERIFY(!w->Control.Entry.active());
    QVERIFY(waitFor([&] { return s.vfo(1) == 14307000u; }));
    QCOMPARE(w->Control.FreqCommandVfo, uint8_t(1));
    QCOMPARE(s.sim().dds[23], uint8_t(5)); // 20 m
    QVERIFY(s.nextPoll());
    QCOMPARE(w->RzLabel_Band[1]->text(), QString("20"));
}

void TestDdsWindow::escapeRestoresTheFrequency() {
    Session s;
    TfrmDDS* w = s.open();
    QVERIFY(w);
    const QString before = s.label(0);
    QTest::mousePress(w->RzLabel_VFO[0], Qt::RightButton);
    for (Qt::Key k : {Qt::Key_2, Qt::Key_1, Qt::Key_0})
        QTest::keyClick(w, k);
    QCOMPARE(s.label(0), QString("21.0_"));
    QTest::keyClick(w, Qt::Key_Escape);
    QCOMPARE(s.label(0), before);
    QVERIFY(!w->Control.Entry.active());
    // Backspace takes a digit back; keys without an entry are left alone.
    QTest::mousePress(w->RzLabel_VFO[0], Qt::RightButton);
    QTest::keyClick(w, Qt::Key_2);
    QTest::keyClick(w, Qt::Key_1);
    QTest::keyClick(w, Qt::Key_Backspace);
    QCOMPARE(s.label(0), QString("2_"));
    QTest::keyClick(w, Qt::Key_Escape);
    QTest::keyClick(w, Qt::Key_5);
    QCOMPARE(s.label(0), before);
    // A right click with a modifier is a VFO click, not an entry.
    QTest::mousePress(w->RzLabel_VFO[0], Qt::RightButton, Qt::ShiftModifier);
    QVERIFY(!w->Control.Entry.active());
    QCOMPARE(w->Control.ButtonCommand.bytes[0], uint8_t('A'));
}

void TestDdsWindow::keyboardTunesTheFocusedVfo() {
    Session s;
    TfrmDDS* w = s.open();
    QVERIFY(w);
    QWidget* a = w->RzLabel_VFO[0];
    a->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), a);
    w->StepItems[1]->setChecked(true); // 100 Hz
    const uint32_t start = s.vfo(0);
    // Each key, the frequency it sends, traced to the controller.
    struct Step {
        Qt::Key key;
        int32_t delta;
    };
    int32_t expect = static_cast<int32_t>(start);
    for (Step k : {Step{Qt::Key_Up, 100}, Step{Qt::Key_Up, 100}, Step{Qt::Key_Down, -100},
                   Step{Qt::Key_PageUp, 1000}, Step{Qt::Key_PageDown, -1000}, Step{Qt::Key_PageDown, -1000},
                   Step{Qt::Key_Plus, 100}, Step{Qt::Key_Minus, -100}}) {
        QTest::keyClick(a, k.key);
        expect += k.delta;
        QCOMPARE(w->Control.FreqCommandHz, expect);
        QCOMPARE(w->Control.FreqCommandVfo, uint8_t(0));
        QVERIFY(waitFor([&] { return s.vfo(0) == static_cast<uint32_t>(expect); }));
        // The next key steps from what the controller then says.
        QVERIFY(s.nextPoll());
    }
    QCOMPARE(s.label(0), QString::fromStdString(DdsFrequencyText(expect)));
    // A typed frequency: digits on the focused display, then Enter, at once (no hold).
    s.env.clock.clear();
    for (Qt::Key k : {Qt::Key_0, Qt::Key_3, Qt::Key_7, Qt::Key_2})
        QTest::keyClick(a, k);
    QCOMPARE(s.label(0), QString("03.72_"));
    QTest::keyClick(a, Qt::Key_Return);
    QVERIFY(s.env.clock.pauses().empty());
    QVERIFY(!w->Control.Entry.active());
    QVERIFY(waitFor([&] { return s.vfo(0) == 3720000u; }));
    // Escape takes a typed entry back; nothing goes out.
    const uint32_t kept = s.vfo(0);
    QTest::keyClick(a, Qt::Key_1);
    QTest::keyClick(a, Qt::Key_4);
    QTest::keyClick(a, Qt::Key_Escape);
    QCOMPARE(s.label(0), QString("   3.720.000"));
    QTest::keyClick(a, Qt::Key_Return); // no entry: nothing
    QVERIFY(s.nextPoll());
    QCOMPARE(s.vfo(0), kept);
    // The menu key starts an empty entry, as a right click does; VFO B from its own display.
    QWidget* b = w->RzLabel_VFO[1];
    b->setFocus(Qt::TabFocusReason);
    QTest::keyClick(b, Qt::Key_Menu);
    QCOMPARE(s.label(1), QString("_"));
    for (Qt::Key k : {Qt::Key_1, Qt::Key_4, Qt::Key_0, Qt::Key_7})
        QTest::keyClick(b, k);
    QTest::keyClick(b, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(waitFor([&] { return s.vfo(1) == 14070000u; }));
    // Space selects the VFO, as a left click.
    QTest::keyClick(b, Qt::Key_Space);
    QCOMPARE(w->Control.ButtonCommand.bytes[0], uint8_t('B'));
}

void TestDdsWindow::tabReachesEveryControlAndTheKeysWork() {
    Session s;
    TfrmDDS* w = s.open();
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowActive(s.main.get()));
    QList<QWidget*> wanted;
    for (QWidget* c : w->findChildren<QWidget*>())
        if (c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus) && !c->focusProxy())
            wanted << c;
    // Of the tuning rates Tab reaches the chosen one; the arrows choose another.
    for (QRadioButton* r : w->StepItems)
        if (!r->isChecked())
            wanted.removeAll(r);
    // The displays, the VFO and band arrows and the mode boxes are among them.
    for (size_t v = 0; v < 2; ++v) {
        QVERIFY(wanted.contains(w->RzLabel_VFO[v]));
        QVERIFY(wanted.contains(w->RzSpin_VFO[v]->Up));
        QVERIFY(wanted.contains(w->RzSpinButtons_Band[v]->Down));
        for (QCheckBox* c : w->RzChBx_Mode[v])
            QVERIFY(wanted.contains(c));
    }
    w->RzLabel_VFO[0]->setFocus(Qt::TabFocusReason);
    QSet<QWidget*> reached;
    for (int i = 0; i < 3 * wanted.size() && QApplication::focusWidget(); ++i) {
        reached << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QStringList missed;
    for (QWidget* c : wanted)
        if (!reached.contains(c))
            missed << (c->objectName().isEmpty() ? c->accessibleName() : c->objectName());
    QVERIFY2(missed.isEmpty(), qPrintable(missed.join(", ")));

    // Space on a mode box asks for the mode; the box shows what the controller then says.
    QCheckBox* usb = w->RzChBx_Mode[0][1];
    usb->setFocus(Qt::TabFocusReason);
    QTest::keyClick(usb, Qt::Key_Space);
    QVERIFY(waitFor([&] { return s.sim().dds[4] == 1; }));
    QVERIFY(waitFor([&] { return usb->isChecked(); }));
    // Space on a band arrow steps the band.
    const uint8_t band = s.sim().dds[22];
    QToolButton* up = w->RzSpinButtons_Band[0]->Up;
    up->setFocus(Qt::TabFocusReason);
    QTest::keyClick(up, Qt::Key_Space);
    QVERIFY(waitFor([&] { return s.sim().dds[22] == band + 1; }));
    // Every control that takes the focus has a name for a screen reader.
    for (QWidget* c : wanted) {
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(c);
        QVERIFY(i);
        QVERIFY2(!i->text(QAccessible::Name).isEmpty(), qPrintable(c->objectName()));
    }
}

void TestDdsWindow::metersReadAsValues() {
    Session s;
    TfrmDDS* w = s.open();
    QVERIFY(w);
    // The S-meter in words beside it, and as a value for assistive technology.
    QVERIFY(waitFor([&] { return !w->RzLabel_SmeterText->text().isEmpty(); }));
    QAccessibleInterface* sm = QAccessible::queryAccessibleInterface(w->RzMeter_Smeter);
    QVERIFY(sm && sm->valueInterface());
    QCOMPARE(sm->text(QAccessible::Name), QString("S-meter"));
    QCOMPARE(sm->text(QAccessible::Value), w->RzLabel_SmeterText->text());
    QCOMPARE(sm->valueInterface()->currentValue().toInt(), int(w->Control.Status.Smeter));
    QCOMPARE(sm->valueInterface()->maximumValue().toInt(), 114);
    // The VFO display's value is its frequency.
    QAccessibleInterface* vfo = QAccessible::queryAccessibleInterface(w->RzLabel_VFO[0]);
    QVERIFY(vfo && vfo->valueInterface());
    QCOMPARE(vfo->valueInterface()->currentValue().toInt(), int(s.vfo(0)));
    QCOMPARE(vfo->text(QAccessible::Value), QString("7.100.000 Hz"));
    // Transmitting: forward, reflected and SWR with their readings.
    w->RzBitBtn_MOX->click();
    QVERIFY(waitFor([&] { return w->Control.LastReadings.Swr != 0; }));
    QVERIFY(waitFor([&] {
        return QAccessible::queryAccessibleInterface(w->RzMeter_SWR)
            ->text(QAccessible::Value)
            .startsWith("SWR ");
    }));
    QAccessibleInterface* fwd = QAccessible::queryAccessibleInterface(w->RzMeter_Fwd);
    QCOMPARE(fwd->text(QAccessible::Name), QString("Forward power"));
    QVERIFY(fwd->text(QAccessible::Value).endsWith(" W"));
    QVERIFY(fwd->valueInterface()->maximumValue().toDouble() > 0);
    w->RzBitBtn_MOX->click();
    QVERIFY(waitFor([&] { return !w->Control.Status.Transmitting; }));
}

void TestDdsWindow::buttonsSendTheirBytesAndStopThePoll() {
    Session s;
    TfrmDDS* w = s.open();
    QVERIFY(w);
    // Red on B, then "Narrow" on A: 'F' 0 and the third byte left by the colour button.
    w->RzBitBtn_Colour[1][2]->click();
    QVERIFY(waitFor([&] { return s.sim().button == std::array<uint8_t, 3>{'P', 1, 3}; }));
    QVERIFY(w->Timer_freq->isActive());
    w->RzBitBtn_Filter[0]->click();
    QVERIFY(!w->Timer_freq->isActive());
    QVERIFY(!s.env.ctx().scheduler().requested(SlotPollDdsStatus));
    QVERIFY(waitFor([&] { return w->RzBitBtn_Filter[0]->text() == "Narrow"; }));
    QCOMPARE(s.sim().button, (std::array<uint8_t, 3>{'F', 0, 3}));
    QVERIFY(w->Timer_freq->isActive());
    QVERIFY(w->RzBitBtn_Colour[1][2]->styleSheet().contains("#ff0000"));

    // A mode box of B: its mark goes at once, the controller's comes with the status.
    QTest::mousePress(w->RzChBx_Mode[1][2], Qt::LeftButton);
    QVERIFY(!w->RzChBx_Mode[1][2]->isChecked());
    QVERIFY(!w->Timer_freq->isActive());
    QVERIFY(waitFor([&] { return w->RzChBx_Mode[1][2]->isChecked(); }));
    QCOMPARE(s.sim().button, (std::array<uint8_t, 3>{'M', 1, 2}));
    QVERIFY(!w->RzChBx_Mode[1][1]->isChecked());

    // Switches and bands.
    w->RzBitBtn_DNR->click();
    QVERIFY(waitFor([&] { return w->RzBitBtn_DNR->text() == "NR TK on"; }));
    w->RzSpinButtons_Band[0]->Up->click();
    QVERIFY(waitFor([&] { return w->RzLabel_Band[0]->text() == "30"; }));
    QCOMPARE(s.label(0), QString(" 10.120.000"));
}

void TestDdsWindow::moxFromTheWindowTransmitsWithMovingMeters() {
    Session s;
    TfrmDDS* w = s.open();
    QVERIFY(w);
    w->RzBitBtn_MOX->click();
    QVERIFY(s.sim().mox);
    QVERIFY(waitFor([&] { return w->RzPanel_SWR->isVisible(); }));
    QVERIFY(!w->RzPanel_Smeter->isVisible());
    QVERIFY(w->RzBitBtn_Transmit[0]->isVisible());
    QVERIFY(w->RzBitBtn_MOX->styleSheet().contains("#ff0000"));
    // The readings come while transmitting, and move.
    QVERIFY(waitFor([&] { return w->RzMeter_Fwd->value() > 0; }));
    QSet<int> forward;
    QVERIFY(waitFor(
        [&] {
            forward.insert(w->RzMeter_Fwd->value());
            return forward.size() >= 2;
        },
        8000));
    // The SWR meter shows the controller's reading (SWR x 100): (reading - 100) x 30 / 300 segments.
    // The simulated antenna reflects 1 % to 4 %, an SWR of 1.22 to 1.5: 2 to 5 segments.
    QVERIFY(waitFor([&] { return w->RzMeter_SWR->value() > 0; }));
    const SwrReadings r = w->Control.LastReadings;
    QVERIFY2(r.Swr >= 122 && r.Swr <= 150, qPrintable(QString::number(r.Swr)));
    QCOMPARE(w->RzMeter_SWR->value(), (r.Swr - 100) * 30 / 300);
    QVERIFY(w->RzMeter_SWR->value() >= 2 && w->RzMeter_SWR->value() <= 5);
    QCOMPARE(w->RzMeter_Fwd->value(), r.Fwd * 30 / w->Control.FullScale.Fwd);

    w->RzBitBtn_MOX->click();
    QVERIFY(!s.sim().mox);
    QVERIFY(waitFor([&] { return w->RzPanel_Smeter->isVisible(); }));
    QVERIFY(!w->RzBitBtn_Transmit[0]->isVisible());
}

void TestDdsWindow::transmittingKeepsEveryControlInView() {
    Session s;
    TfrmDDS* w = s.open();
    QVERIFY(w);
    QMdiSubWindow* sub = w->SubWindow;
    QCoreApplication::processEvents();
    const QSize size = sub->size();
    // Wholly inside the window's frame, at the size it opened with.
    const auto inView = [&](QWidget* x) {
        const QRect at(x->mapTo(sub, QPoint(0, 0)), x->size());
        return sub->contentsRect().contains(at) && x->isVisible();
    };
    const auto bottomRow = [&] {
        return std::vector<QWidget*>{w->StepItems[3], w->RzBitBtn_MOX, w->RzGroupBox_VFO[1]};
    };
    for (QWidget* x : bottomRow())
        QVERIFY2(inView(x), qPrintable(x->objectName()));
    QVERIFY(inView(w->RzMeter_Smeter));

    w->RzBitBtn_MOX->click();
    QVERIFY(waitFor([&] { return w->RzPanel_SWR->isVisible(); }));
    QCoreApplication::processEvents();
    QCOMPARE(sub->size(), size);
    std::vector<QWidget*> shown = bottomRow();
    for (QWidget* x : std::initializer_list<QWidget*>{w->RzMeter_Fwd, w->RzMeter_Ref, w->RzMeter_SWR,
                                                      w->RzBitBtn_Transmit[0]})
        shown.push_back(x);
    for (int i = 1; i <= 4; ++i)
        shown.push_back(w->findChild<QLabel*>(QString("RzLabel_SwrTick%1").arg(i)));
    for (QLabel* tick : w->RefTicks)
        shown.push_back(tick);
    for (QWidget* x : shown) {
        QVERIFY(x);
        QVERIFY2(inView(x), qPrintable(x->objectName()));
    }
    w->RzBitBtn_MOX->click();
    QVERIFY(waitFor([&] { return w->RzPanel_Smeter->isVisible(); }));
    QCOMPARE(sub->size(), size);
}

void TestDdsWindow::withoutAControllerNothingIsKnownOrChanged() {
    Session s(0);
    s.main->RzBitBtn_DDS->click();
    TfrmDDS* w = frmDDS;
    QVERIFY(w);
    QTest::qWait(600); // polls and link checks come and go
    QVERIFY(!s.env.ctx().linkUp());
    QVERIFY(!w->Control.StatusKnown);
    QVERIFY(w->RzLabel_NoLink->isVisible());
    QCOMPARE(w->RzLabel_NoLink->text(), QString(DdsNoLinkText));
    QVERIFY(!w->RzPanel_Smeter->isVisible());
    QVERIFY(!w->RzPanel_SWR->isVisible());
    for (size_t v = 0; v < 2; ++v) {
        QCOMPARE(w->RzLabel_VFO[v]->text(), QString(DdsFrequencyUnknownText));
        QVERIFY(!w->RzGroupBox_VFO[v]->isEnabled());
        QVERIFY(!w->RzSpin_VFO[v]->Up->isEnabled());
        QVERIFY(w->RzLabel_Band[v]->text().isEmpty());
        for (QCheckBox* c : w->RzChBx_Mode[v])
            QVERIFY(!c->isChecked());
    }
    for (QPushButton* b : {w->RzBitBtn_Split, w->RzBitBtn_ABswap, w->RzBitBtn_MOX})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));

    // The wheel, a typed frequency and a mode box change nothing and ask for nothing.
    for (QWidget* over : {static_cast<QWidget*>(w), static_cast<QWidget*>(w->RzLabel_VFO[1])}) {
        const QPointF at(over->width() / 2.0, over->height() / 2.0);
        QWheelEvent e(at, over->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(over, &e);
    }
    QTest::mousePress(w->RzLabel_VFO[0], Qt::RightButton);
    QVERIFY(!w->Control.Entry.active());
    for (Qt::Key k : {Qt::Key_0, Qt::Key_3, Qt::Key_7, Qt::Key_2, Qt::Key_7, Qt::Key_0, Qt::Key_0, Qt::Key_0})
        QTest::keyClick(w, k);
    QTest::mousePress(w->RzChBx_Mode[1][2], Qt::LeftButton);
    QTest::qWait(300);
    for (size_t v = 0; v < 2; ++v)
        QCOMPARE(w->RzLabel_VFO[v]->text(), QString(DdsFrequencyUnknownText));
    const UsbScheduler& q = s.env.ctx().scheduler();
    for (int slot : {SlotPollDdsStatus, SlotSendVfoFrequency, SlotSendDdsButton, SlotReadSwrMeter}) {
        QVERIFY2(!q.requested(slot), qPrintable(QString::number(slot)));
        QCOMPARE(q.runs(slot), 0u);
    }
}

void TestDdsWindow::lostLinkForgetsTheStateUntilTheControllerIsBack() {
    Session s;
    TfrmDDS* w = s.open();
    QVERIFY(w);
    QVERIFY(!w->RzLabel_NoLink->isVisible());
    w->RzBitBtn_MOX->click();
    QVERIFY(waitFor([&] { return w->RzPanel_SWR->isVisible(); }));
    // "Narrow" stops the poll, and the controller goes before the command gets out.
    w->RzBitBtn_Filter[0]->click();
    QVERIFY(!w->Timer_freq->isActive());
    s.env.sim()->unplug(0);
    QVERIFY(waitFor([&] { return w->RzLabel_NoLink->isVisible(); }, 3000));
    QVERIFY(!w->Control.StatusKnown);
    QVERIFY(!w->RzPanel_SWR->isVisible());
    QVERIFY(!w->RzPanel_Smeter->isVisible());
    QVERIFY(!w->RzBitBtn_Transmit[0]->isVisible());
    for (size_t v = 0; v < 2; ++v) {
        QCOMPARE(w->RzLabel_VFO[v]->text(), QString(DdsFrequencyUnknownText));
        QVERIFY(!w->RzGroupBox_VFO[v]->isEnabled());
    }
    QVERIFY(!w->RzBitBtn_Split->isEnabled());
    QCOMPARE(w->RzBitBtn_Filter[0]->text(), QString("Wide"));
    // The poll is on again, to find the controller.
    QVERIFY(w->Timer_freq->isActive());

    s.env.sim()->replug(0);
    QVERIFY(waitFor([&] { return w->Control.StatusKnown && !w->RzLabel_NoLink->isVisible(); }, 3000));
    QCOMPARE(s.label(0), QString::fromStdString(DdsFrequencyText(static_cast<int32_t>(s.vfo(0)))));
    QVERIFY(w->RzGroupBox_VFO[0]->isEnabled());
    QVERIFY(w->RzBitBtn_Split->isEnabled());
    QCOMPARE(w->RzPanel_SWR->isVisible(), s.sim().mox);
    QCOMPARE(w->RzPanel_Smeter->isVisible(), !s.sim().mox);
    QVERIFY(s.nextPoll());
    // Tuning works again.
    const uint32_t a = s.vfo(0);
    w->RzSpin_VFO[0]->Up->click();
    QVERIFY(waitFor([&] { return s.vfo(0) == a + 10; }));
    if (s.sim().mox)
        w->RzBitBtn_MOX->click();
}

void TestDdsWindow::closesAfterItsDelay() {
    Session s;
    TfrmDDS* w = s.open();
    QVERIFY(w);
    QPointer<TfrmDDS> alive(w);
    // A button asked for just before the close, while the scheduler is busy elsewhere.
    UsbScheduler& q = s.env.ctx().scheduler();
    s.env.ctx().stopScheduler();
    const uint32_t ran = q.runs(SlotSendDdsButton);
    const uint8_t nr = s.sim().dds[26];
    w->RzBitBtn_DNR->click();
    QVERIFY(q.requested(SlotSendDdsButton));
    w->SubWindow->close();
    QVERIFY(alive);
    QVERIFY(!w->Timer_freq->isActive());
    QVERIFY(w->Timer_Close->isActive());
    QCOMPARE(w->Timer_Close->interval(), 2300);
    QVERIFY(waitFor([&] { return alive.isNull(); }, 6000));
    QVERIFY(frmDDS == nullptr);
    // The window is gone before its slot ran: the request is dropped, nothing reaches the controller.
    QVERIFY(q.requested(SlotSendDdsButton));
    s.env.ctx().startScheduler();
    QVERIFY(waitFor([&] { return !q.requested(SlotSendDdsButton); }));
    QCOMPARE(q.runs(SlotSendDdsButton), ran);
    QCOMPARE(s.sim().dds[26], nr);
    // The tool bar opens a fresh one.
    QVERIFY(s.open());
}

void TestDdsWindow::tourStopTransmitsAndGoesBackToReceive() {
    Session s;
    QVERIFY(waitFor([&] { return s.env.ctx().linkUp(); }));
    const WindowEntry* e = s.env.ctx().windows().find("TfrmDDS");
    QVERIFY(e);
    QCOMPARE(e->item, QString("RzBitBtn_DDS"));
    const std::vector<TourStop> stops = TourStopsOf(*e);
    QVERIFY(!stops.empty());
    const TourStop& stop = stops[0];
    QCOMPARE(stop.windowClass, QString("TfrmDDS"));
    QWidget* w = stop.open(s.env.ctx());
    QVERIFY(w && w == frmDDS);
    QVERIFY(s.sim().mox);
    QVERIFY(waitFor([&] { return frmDDS->RzPanel_SWR->isVisible() && frmDDS->RzMeter_Fwd->value() > 0; }));
    stop.close(w);
    QVERIFY(!s.sim().mox);
    QVERIFY(frmDDS == nullptr);
}

QTEST_MAIN(TestDdsWindow)
#include "test_dds_window.moc"
