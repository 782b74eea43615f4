// The DSP control window against the simulated controller (route "U") and the simulated DSP on a
// pseudo-terminal (route "S"): opening from the tool bar, a value changed in a grid coming back in the
// next status or going out as a serial frame, switches, colour sets, mode, locked extra parameters,
// cell drawing and the delayed close.
#include "support/DspWindowParts.h"
#include "support/GuiTestEnv.h"

#include "dsp/DspMonitorPanel.h"
#include "dsp/LoaderRun.h"
#include "dsp/SegmentMeter.h"
#include "dsp/UfrmDSP.h"
#include "shell/Globals.h"
#include "shell/UIniData.h"
#include "shell/UfrmMain.h"
#include "sim/PtyDsp.h"
#include "sim/SimFtdiDriver.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace tarnix;

namespace {

// A profile with the demo Vantor folder, the given serial port and route, and the main window up.
struct Session {
    explicit Session(const std::string& comPort = "none", int dspTelemetry = 0, int controllers = 1)
        : env(controllers) {
        env.useDemoVantorFolder();
        env.ctx().settings().LoadMainSettings();
        env.ctx().reg().ComPort = comPort;
        env.ctx().reg().DspTelemetry = dspTelemetry;
        env.ctx().settings().SaveMainSettings();
        main = std::make_unique<TfrmMain>(env.ctx());
        main->show();
    }
    ~Session() {
        main.reset();
        QCoreApplication::processEvents();
    }
    SimState& sim() { return env.sim()->controller(0).state(); }
    // Opens the window and waits for the first status on route "U".
    TfrmDSP* open(bool waitForStatus = true) {
        if (!waitFor([this] { return env.ctx().linkUp(); }))
            return nullptr;
        main->RzBitBtn_DSP->click();
        if (!frmDSP)
            return nullptr;
        if (waitForStatus && !waitFor([] { return frmDSP && frmDSP->Control.CurColour != 0; }))
            return nullptr;
        return frmDSP;
    }
    QString cell(int row, int column) {
        const int grid = dspGridOfRow(row);
        DspGridModel* m = dspModel(frmDSP, static_cast<size_t>(grid));
        return m->index(row - dspFirstRowOfGrid(grid), column).data().toString();
    }
    QVariant cellRole(int row, int column, int role) {
        const int grid = dspGridOfRow(row);
        DspGridModel* m = dspModel(frmDSP, static_cast<size_t>(grid));
        return m->index(row - dspFirstRowOfGrid(grid), column).data(role);
    }
    // Opens the value editor of a row.
    QDoubleSpinBox* edit(int row) {
        const int grid = dspGridOfRow(row);
        QTableView* view = dspGrid(frmDSP, static_cast<size_t>(grid));
        view->setCurrentIndex(view->model()->index(row - dspFirstRowOfGrid(grid), DspColValue));
        if (!frmDSP->OpenValueEditor()) // moving to a value cell opens its editor already
            view->edit(view->currentIndex());
        return frmDSP->OpenValueEditor();
    }
    void closeEditor(int row) {
        const int grid = dspGridOfRow(row);
        QTableView* view = dspGrid(frmDSP, static_cast<size_t>(grid));
        view->setCurrentIndex(view->model()->index(row - dspFirstRowOfGrid(grid), DspColName));
    }

    GuiTestEnv env;
    std::unique_ptr<TfrmMain> main;
};

constexpr int AgcDecayRow = 4; // parameter 14: multiplier .05, limits 1 and 40 in the demo file

} // namespace

class TestDspWindow : public QObject {
    Q_OBJECT
private slots:
    void opensOnceMaximised();
    void missingVantorFolderOpensNothing();
    void gridChangeComesBackInTheNextStatus();
    void serialRouteSendsFiveBytes();
    void switchesWaitForTheStatus();
    void colourSetsChangeMenusButtonsAndCells();
    void modeButtonRegroupsTheRows();
    void lockedExtraParameters();
    void holdOffAndLockDisplay();
    void cellDrawing();
    void closesAfterItsDelay();
    void typingOnALockedRowChangesNothing();
    void typingEditsOnlyTheFocusedRow();
    void returnOnAnUnchangedValueSendsNothing();
    void aTypedValueGoesOutOnceWhenCommitted();
    void aTypedValueOutOfRangeIsRefusedWithTheRange();
    void anEditShowsAtOnce();
    void simulatorStartsFromTheFolderValues();
    void withoutAControllerNothingIsShownOrEdited();
    void scrollsInASmallMainWindow();
    void editorMenuLeavesTheValueCellsInView();
    void tabEntersAndLeavesEveryTable();
    void sidePanelTabsFollowTheirPage();
    void tablesAndTheirBlankCellsAreNamed();
    void altKeysLeaveTheMenuBarAlone();
    void fitsASmallScreen();
    void followsALargerFont();
};

void TestDspWindow::opensOnceMaximised() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QString("Vantor DSP control"));
    QVERIFY(w->subWindow()->isMaximized());
    QCOMPARE(part<QLabel>(w, "RzLabel_Telem")->text(), QString("USB-Kelvox"));
    QVERIFY(part<QCheckBox>(w, "RzChBox_LockXparams")->isChecked());
    QVERIFY(!part<QCheckBox>(w, "RzChBox_Lock")->isChecked());
    QVERIFY(part<QPushButton>(w, "RzBitBtn_Help")
                ->isEnabled()); // topic 3010 of the help (tests/gui/test_update.cpp)
    // The first status fills all 59 rows with the controller's values.
    for (int row : {1, 20, 21, 40, 41, 59}) {
        const int p = w->Control.record(row).PARAMNO;
        QCOMPARE(w->Control.record(row).VALUE, int(s.sim().dsp[static_cast<size_t>(p)]));
    }
    QCOMPARE(s.cell(1, DspColName), QString("RX audio gain"));
    QCOMPARE(s.cell(1, DspColNo), QString("11"));
    // The power scale is read once, and the meters follow the telemetry.
    QVERIFY(waitFor([&] { return dspMonitor(w)->powerScale().FwdFullScale == 1400; }));
    QVERIFY(waitFor([&] { return dspMonitor(w)->RzLabel_ss->text().contains("dB/S0"); }));
    s.main->RzBitBtn_DSP->click();
    QCOMPARE(frmDSP, w);
    QCOMPARE(s.main->mdiArea()->subWindowList().size(), 1);
}

void TestDspWindow::missingVantorFolderOpensNothing() {
    Session s;
    s.env.ctx().reg().VantorFolder = (s.env.path() + "/gone").toStdString();
    s.main->RzBitBtn_DSP->click();
    QVERIFY(!frmDSP);
    QVERIFY(s.env.messages.contains("Cannot find your Vantor folder :  "));
}

void TestDspWindow::gridChangeComesBackInTheNextStatus() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    QDoubleSpinBox* e = s.edit(AgcDecayRow);
    QVERIFY(e);
    QCOMPARE(e->objectName(), QString("RzSpinEdit_ValueLeft"));
    QVERIFY(e->isEnabled());
    QCOMPARE(e->decimals(), 2);
    QCOMPARE(e->singleStep(), 0.05);
    QCOMPARE(e->minimum(), 0.05);
    QCOMPARE(e->maximum(), 2.0);
    QCOMPARE(e->toolTip(), QString("Right click to set backup value"));
    e->setValue(0.35);
    QVERIFY(waitFor([&] { return s.sim().dsp[14] == 7; }));
    QCOMPARE(*w->Control.stored(14), 7);
    // No status is asked for while the editor is open; once it closes, the next one shows the value.
    s.closeEditor(AgcDecayRow);
    QVERIFY(waitFor([&] { return s.cell(AgcDecayRow, DspColValue) == "0.35"; }));
    QCOMPARE(w->Control.record(AgcDecayRow).VALUE, 7);
}

void TestDspWindow::serialRouteSendsFiveBytes() {
    PtyDsp dsp;
    QVERIFY2(dsp.ok(), dsp.error().c_str());
    dsp.start();
    Session s(dsp.devicePath(), 1);
    QVERIFY(waitFor([&] { return s.main->ComPortOpen(); }));
    TfrmDSP* w = s.open(false);
    QVERIFY(w);
    QCOMPARE(part<QLabel>(w, "RzLabel_Telem")->text(), QString("Serial-DSP"));
    QCOMPARE(part<QPushButton>(w, "RzBitBtn_Mode")->text(), QString("LSB"));
    // Telemetry comes from the DSP itself.
    dsp.streamTelemetry(100);
    QVERIFY(waitFor([&] { return w->Telemetry.Telemetry[0] == 0x7E; }));
    QVERIFY(waitFor([&] { return dspMonitor(w)->RzLabel_ss->text().contains("dB/S0"); }));
    QCOMPARE(dspMonitor(w)->powerScale().FwdFullScale, uint16_t(140));
    dsp.streamTelemetry(0);
    dsp.clear();

    QDoubleSpinBox* e = s.edit(AgcDecayRow);
    QVERIFY(e);
    e->setValue(0.35);
    QVERIFY(dsp.waitForBytes(5, 3000));
    QCOMPARE(dsp.received(), (std::vector<uint8_t>{0x7E, 14, 7, 0x7E, 0x7E}));
    QVERIFY(dsp.waitForFrames(1, 1000));
    QCOMPARE(dsp.frames().back().kind, DspFrame::Kind::Change);
    QCOMPARE(dsp.params()[14], uint8_t(7));
    QVERIFY(!s.env.ctx().scheduler().requested(SlotSendParamValue));
    s.closeEditor(AgcDecayRow);

    // Switches go out at once, every click, with nothing to wait for.
    dsp.clear();
    part<QCheckBox>(w, "RzChBx_NoiseBlank")->click();
    part<QCheckBox>(w, "RzChBx_NoiseBlank")->click();
    QVERIFY(dsp.waitForBytes(10, 3000));
    QCOMPARE(dsp.received(), (std::vector<uint8_t>{0x7E, 3, 1, 0x7E, 0x7E, 0x7E, 3, 0, 0x7E, 0x7E}));
    QVERIFY(!part<QCheckBox>(w, "RzChBx_NoiseBlank")->isChecked());
    // Nor is the status polled on this route.
    QTest::qWait(700);
    QCOMPARE(w->Control.CurColour, 0);
    w->CloseNow();
}

void TestDspWindow::switchesWaitForTheStatus() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    QVERIFY(!part<QCheckBox>(w, "RzChBx_NoiseBlank")->isChecked());
    part<QCheckBox>(w, "RzChBx_NoiseBlank")->click();
    QVERIFY(part<QCheckBox>(w, "RzChBx_NoiseBlank")->isChecked());
    QVERIFY(w->Control.SwitchPending[1]);
    // A second click before the status confirms the first one is refused.
    part<QCheckBox>(w, "RzChBx_NoiseBlank")->click();
    QVERIFY(part<QCheckBox>(w, "RzChBx_NoiseBlank")->isChecked());
    QVERIFY(waitFor([&] { return s.sim().dsp[3] == 1; }));
    QVERIFY(waitFor([&] { return !w->Control.SwitchPending[1]; }));
    QVERIFY(part<QCheckBox>(w, "RzChBx_NoiseBlank")->isChecked());

    // The DSP's own change shows at the next status.
    s.sim().dsp[9] = 1;
    QVERIFY(waitFor([&] { return part<QCheckBox>(w, "RzChBx_SpeechComp")->isChecked(); }));
    part<QPushButton>(w, "RzBitBtn_Width")->click();
    QCOMPARE(part<QPushButton>(w, "RzBitBtn_Width")->text(), QString("Nar."));
    QVERIFY(waitFor([&] { return s.sim().dsp[6] == 1; }));
}

void TestDspWindow::colourSetsChangeMenusButtonsAndCells() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    QVERIFY(part<QPushButton>(w, "RzBitBtn_Green")->font().bold());
    QVERIFY(!dspSet254(w, 0)->isVisible());
    QCOMPARE(dspSetBackup(w, 1)->text(), QString("Set this green param to backup value"));
    QVERIFY(!s.cellRole(AgcDecayRow, DspColValue, Qt::BackgroundRole).isValid());

    // "&G" while the yellow change still waits does nothing.
    part<QPushButton>(w, "RzBitBtn_Yellow")->click();
    part<QPushButton>(w, "RzBitBtn_Green")->click();
    QCOMPARE(w->Control.NewColour, uint8_t(2));
    QVERIFY(waitFor([&] { return w->Control.CurColour == 2; }));
    QCOMPARE(int(s.sim().dsp[10]), 2);
    QVERIFY(part<QPushButton>(w, "RzBitBtn_Yellow")->font().bold());
    QVERIFY(!part<QPushButton>(w, "RzBitBtn_Green")->font().bold());
    QVERIFY(part<QPushButton>(w, "RzBitBtn_Yellow")->styleSheet().contains("#e8e800"));
    QVERIFY(part<QPushButton>(w, "RzBitBtn_Green")->styleSheet().contains("#e0ffe0"));
    QCOMPARE(dspSet254(w, 2)->text(), QString("Set this yellow param to use green value"));
    QVERIFY(dspSet254(w, 2)->isVisible());
    QCOMPARE(dspSetBackup(w, 2)->text(), QString("Set this yellow param to backup value"));
    // The simulator's yellow set uses the green values: money green cells, black text.
    QCOMPARE(s.cellRole(AgcDecayRow, DspColValue, Qt::BackgroundRole).value<QColor>(),
             QColor(0xC0, 0xDC, 0xC0));
    QCOMPARE(s.cellRole(AgcDecayRow, DspColValue, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));

    // A yellow value of its own; then back to the green value from the editor's menu.
    QDoubleSpinBox* e = s.edit(AgcDecayRow);
    QVERIFY(e);
    QCOMPARE(e->toolTip(), QString("Right click to use green value or backup value"));
    const uint8_t green = s.sim().dsp[14];
    e->setValue(0.5);
    QVERIFY(waitFor([&] { return s.sim().dsp[14] == 10; }));
    QCOMPARE(s.cellRole(AgcDecayRow, DspColValue, Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
    dspSet254(w, 0)->trigger();
    QVERIFY(waitFor([&] { return s.sim().dsp[14] == green; }));
    QVERIFY(w->Control.usesGreen(14));
    s.closeEditor(AgcDecayRow);

    part<QPushButton>(w, "RzBitBtn_Red")->click();
    QVERIFY(waitFor([&] { return w->Control.CurColour == 3; }));
    QVERIFY(part<QPushButton>(w, "RzBitBtn_Red")->font().bold());
    QCOMPARE(dspSetBackup(w, 0)->text(), QString("Set this red param to backup value"));
}

void TestDspWindow::modeButtonRegroupsTheRows() {
    Session s;
    s.sim().dsp[2] = 1;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    QCOMPARE(part<QPushButton>(w, "RzBitBtn_Mode")->text(), QString("USB"));
    QCOMPARE(w->Control.record(38).PARAMNO, 63);
    part<QPushButton>(w, "RzBitBtn_Mode")->click();
    QCOMPARE(part<QPushButton>(w, "RzBitBtn_Mode")->text(), QString("CW_L"));
    QVERIFY(std::count(s.env.clock.pauses().begin(), s.env.clock.pauses().end(), 1000) >= 1);
    QVERIFY(waitFor([&] { return s.sim().dsp[2] == 2; }));
    QVERIFY(waitFor([&] { return w->Control.record(38).PARAMNO == 64; }));
    QCOMPARE(s.cell(38, DspColNo), QString("62"));
    QCOMPARE(w->Control.record(38).VALUE, int(s.sim().dsp[64]));
    part<QPushButton>(w, "RzBitBtn_Mode")->click();
    QVERIFY(waitFor([&] { return s.sim().dsp[2] == 3; }));
    part<QPushButton>(w, "RzBitBtn_Mode")->click();
    QCOMPARE(part<QPushButton>(w, "RzBitBtn_Mode")->text(), QString("LSB"));
    QVERIFY(waitFor([&] { return w->Control.record(38).PARAMNO == 63; }));
}

void TestDspWindow::lockedExtraParameters() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    QCOMPARE(w->Control.record(50).PARAMNO, 79);
    QDoubleSpinBox* e = s.edit(50);
    QVERIFY(e);
    QVERIFY(!e->isEnabled());
    s.closeEditor(50);
    e = s.edit(48); // parameter 77
    QVERIFY(e);
    QVERIFY(e->isEnabled());
    s.closeEditor(48);
    part<QCheckBox>(w, "RzChBox_LockXparams")->setChecked(false);
    e = s.edit(50);
    QVERIFY(e);
    QVERIFY(e->isEnabled());
    s.closeEditor(50);
}

void TestDspWindow::holdOffAndLockDisplay() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    // A press in a value cell holds the status polls off for ten ticks.
    QTableView* view = dspGrid(w, 0);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(0, DspColValue)).center());
    QVERIFY(w->Control.HoldOff);
    QCOMPARE(w->Control.HoldOffCount, DspHoldOffTicks);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {},
                        view->visualRect(view->model()->index(0, DspColValue)).center());
    s.closeEditor(1);

    // While the display is locked, nothing is read.
    part<QCheckBox>(w, "RzChBox_Lock")->setChecked(true);
    QTest::qWait(600);
    s.sim().dsp[11] = 5;
    QTest::qWait(1500);
    QVERIFY(w->Control.record(1).VALUE != 5);
    QVERIFY(!s.env.ctx().scheduler().requested(SlotReadTelemetry));
    part<QCheckBox>(w, "RzChBox_Lock")->setChecked(false);
    QVERIFY(waitFor([&] { return w->Control.record(1).VALUE == 5; }));
}

void TestDspWindow::cellDrawing() {
    Session s;
    s.sim().dsp[109] = 19;
    s.sim().dsp[110] = 21;
    QVERIFY(s.open());
    QVERIFY(waitFor([&] { return s.cell(10, DspColEnc) == "B"; }));
    QCOMPARE(s.cell(9, DspColEnc), QString("A"));
    QCOMPARE(s.cellRole(9, DspColEnc, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    QCOMPARE(s.cell(3, DspColEnc), QString("3"));
    QCOMPARE(s.cellRole(3, DspColEnc, Qt::ForegroundRole).value<QColor>(), QColor(0x80, 0, 0));
    QCOMPARE(s.cell(12, DspColEnc), QString());
    QCOMPARE(s.cellRole(12, DspColNo, Qt::ForegroundRole).value<QColor>(), QColor(0x80, 0, 0));
    // Extra parameters in red, name and value; others blue values.
    QCOMPARE(s.cellRole(5, DspColName, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    QCOMPARE(s.cellRole(5, DspColValue, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    QVERIFY(!s.cellRole(4, DspColName, Qt::ForegroundRole).isValid());
    QCOMPARE(s.cellRole(4, DspColValue, Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
}

void TestDspWindow::closesAfterItsDelay() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    QPointer<QMdiSubWindow> sub = w->subWindow();
    part<QPushButton>(w, "RzBitBtn_Close")->click();
    QCOMPARE(frmDSP, w);
    QVERIFY(w->Closing());
    QVERIFY(part<QCheckBox>(w, "RzChBox_Lock")->isChecked());
    QVERIFY(!part<QTimer>(w, "Timer_DSP")->isActive());
    QVERIFY(!part<QTimer>(w, "Timer_Telem")->isActive());
    QVERIFY(part<QTimer>(w, "Timer_Close")->isActive());
    QVERIFY(waitFor([] { return frmDSP == nullptr; }, 5000));
    QVERIFY(std::count(s.env.clock.pauses().begin(), s.env.clock.pauses().end(), 1200) == 1);
    QVERIFY(waitFor([&] { return sub.isNull(); }));
    // A request still queued for the window is dropped.
    s.main->Request(SlotReadDspStatus);
    QVERIFY(waitFor([&] { return !s.env.ctx().scheduler().requested(SlotReadDspStatus); }));

    // "DSP" while the window is on its way out opens a fresh one.
    w = s.open();
    QVERIFY(w);
    part<QPushButton>(w, "RzBitBtn_Close")->click();
    s.main->RzBitBtn_DSP->click();
    QVERIFY(frmDSP && frmDSP != w && !frmDSP->Closing());
    QVERIFY(waitFor([&] { return s.main->mdiArea()->subWindowList().size() == 1; }));
    w = frmDSP;

    // Closing the main window asks the window to close.
    QVERIFY(w);
    s.main->close();
    QVERIFY(w->Closing());
}

void TestDspWindow::typingOnALockedRowChangesNothing() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    constexpr int locked = 5; // parameter 15, an extra parameter, locked while the window opens
    QCOMPARE(w->Control.record(locked).PARAMNO, 15);
    QTableView* view = dspGrid(w, 0);
    const QModelIndex cell = view->model()->index(locked - 1, DspColValue);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    QVERIFY(w->OpenValueEditor());
    QVERIFY(!w->OpenValueEditor()->isEnabled());
    const auto before = s.sim().dsp;
    const QString shown = s.cell(locked, DspColValue);
    // The disabled editor takes no keys; the grid neither searches nor opens another row.
    QTest::keyClicks(view, "12");
    QCOMPARE(view->currentIndex().row(), locked - 1);
    QVERIFY(!s.env.ctx().scheduler().requested(SlotSendParamValue));
    QVERIFY(!w->OpenValueEditor() || !w->OpenValueEditor()->isEnabled());
    QTest::qWait(300);
    QVERIFY(s.sim().dsp == before);
    QCOMPARE(s.cell(locked, DspColValue), shown);
}

void TestDspWindow::typingEditsOnlyTheFocusedRow() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    QTableView* view = dspGrid(w, 0);
    // The name cell of "AGC decay" has the focus; typing opens that row's editor with the key.
    view->setFocus();
    view->setCurrentIndex(view->model()->index(AgcDecayRow - 1, DspColName));
    auto before = s.sim().dsp;
    QTest::keyClicks(view, "1");
    QVERIFY(w->OpenValueEditor());
    QVERIFY(w->OpenValueEditor()->isEnabled());
    QCOMPARE(view->currentIndex().row(), AgcDecayRow - 1);
    QTest::keyClick(w->OpenValueEditor(), Qt::Key_Return);
    QVERIFY(waitFor([&] { return s.sim().dsp[14] == 20; })); // 1.00 at multiplier .05
    before[14] = 20;
    QVERIFY(s.sim().dsp == before);
}

void TestDspWindow::returnOnAnUnchangedValueSendsNothing() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    const auto before = s.sim().dsp;
    QDoubleSpinBox* e = s.edit(AgcDecayRow);
    QVERIFY(e);
    e->setFocus();
    QTest::keyClick(e, Qt::Key_Return);
    QTest::qWait(500);
    QVERIFY(!s.env.ctx().scheduler().requested(SlotSendParamValue));
    QVERIFY(s.sim().dsp == before);
    QVERIFY(w->Workbench.records().empty());
    QVERIFY(!w->Workbench.stack().nextUndo());
}

void TestDspWindow::aTypedValueGoesOutOnceWhenCommitted() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    constexpr int rxGainRow = 1; // parameter 11: multiplier 1
    QCOMPARE(w->Control.record(rxGainRow).MULTIPLIER, 100);
    QVERIFY(w->Control.record(rxGainRow).MAX >= 32);
    QVERIFY(s.sim().dsp[11] != 32 && s.sim().dsp[11] != 3);
    QTableView* view = dspGrid(w, 0);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(rxGainRow - 1, DspColName));
    const auto before = s.sim().dsp;
    // "3" is not sent on its own while "32" is typed ...
    QTest::keyClicks(view, "3");
    QVERIFY(w->OpenValueEditor());
    QTest::qWait(300);
    QVERIFY(!s.env.ctx().scheduler().requested(SlotSendParamValue));
    QVERIFY(s.sim().dsp == before);
    QTest::keyClicks(view, "2");
    QCOMPARE(w->OpenValueEditor()->cleanText(), QString("32"));
    QTest::qWait(300);
    QVERIFY(s.sim().dsp == before);
    QVERIFY(w->Workbench.records().empty());
    // ... Return sends 32, once, and the history holds that one change.
    QVERIFY(w->OpenValueEditor());
    QTest::keyClick(w->OpenValueEditor(), Qt::Key_Return);
    QVERIFY(waitFor([&] { return s.sim().dsp[11] == 32; }));
    QVERIFY(waitFor([&] { return !w->Workbench.records().empty(); }));
    QTest::qWait(300);
    QCOMPARE(w->Workbench.records().size(), size_t(1));
    QCOMPARE(int(*w->Workbench.records()[0].before), int(before[11]));
    QCOMPARE(int(w->Workbench.records()[0].after), 32);
    // Leaving the cell commits a typed value too.
    QVERIFY(waitFor([&] { return !w->OpenValueEditor(); }));
    view->setCurrentIndex(view->model()->index(rxGainRow - 1, DspColName));
    QTest::keyClicks(view, "34");
    QVERIFY(w->OpenValueEditor());
    s.closeEditor(rxGainRow + 1);
    QVERIFY(waitFor([&] { return s.sim().dsp[11] == 34; }));
    QVERIFY(waitFor([&] { return w->Workbench.records().size() == 2; }));
    QCOMPARE(int(w->Workbench.records()[1].after), 34);
}

void TestDspWindow::aTypedValueOutOfRangeIsRefusedWithTheRange() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    QTableView* view = dspGrid(w, 0);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(AgcDecayRow - 1, DspColName));
    const auto before = s.sim().dsp;
    const QString shown = s.cell(AgcDecayRow, DspColValue);
    QTest::keyClicks(view, "4.5");
    QDoubleSpinBox* e = w->OpenValueEditor();
    QVERIFY(e);
    QCOMPARE(e->cleanText(), QString("4.5")); // nothing cut off while typing
    QTest::keyClick(e, Qt::Key_Return);
    QCOMPARE(part<QLabel>(w, "RzLabel_Workbench")->text(),
             QString("AGC decay: 4.5 is outside 0.05 to 2.00, not sent"));
    QTest::qWait(500);
    QVERIFY(!s.env.ctx().scheduler().requested(SlotSendParamValue));
    QVERIFY(s.sim().dsp == before);
    QVERIFY(w->Workbench.records().empty());
    s.closeEditor(AgcDecayRow);
    QCOMPARE(s.cell(AgcDecayRow, DspColValue), shown);
}

void TestDspWindow::anEditShowsAtOnce() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    QDoubleSpinBox* e = s.edit(AgcDecayRow);
    QVERIFY(e);
    e->setValue(0.35);
    // Before any status brings it back.
    QCOMPARE(w->Control.record(AgcDecayRow).VALUE, 7);
    s.closeEditor(AgcDecayRow);
    QCOMPARE(s.cell(AgcDecayRow, DspColValue), QString("0.35"));
}

void TestDspWindow::simulatorStartsFromTheFolderValues() {
    Session s;
    std::string why;
    auto image = ParamImageOfFolder(s.env.ctx().reg().VantorFolder, &why);
    QVERIFY2(image, why.c_str());
    QVERIFY(s.env.sim()->presetDspParams(*image));
    TfrmDSP* w = s.open();
    QVERIFY(w);
    // Every row shows a value within its limits, and its editor opens at the value shown.
    for (int row = 1; row <= DspRowCount; ++row) {
        const DspGridRecord& r = w->Control.record(row);
        if (r.PARAMNAME.empty())
            continue;
        QVERIFY2(r.VALUE >= r.MIN && r.VALUE <= r.MAX, r.PARAMNAME.c_str());
        const QString shown = s.cell(row, DspColValue);
        QDoubleSpinBox* e = s.edit(row);
        QVERIFY(e);
        QCOMPARE(e->textFromValue(e->value()), shown);
        s.closeEditor(row);
    }
}

void TestDspWindow::withoutAControllerNothingIsShownOrEdited() {
    Session s("none", 0, 0);
    s.main->RzBitBtn_DSP->click();
    TfrmDSP* w = frmDSP;
    QVERIFY(w);
    QVERIFY(!w->ValuesKnown());
    QVERIFY(part<QLabel>(w, "RzLabel_NoLink")->isVisible());
    QCOMPARE(part<QLabel>(w, "RzLabel_NoLink")->text(), QString(NoLinkText));
    for (int row : {1, 4, 20, 21, 40, 59})
        QCOMPARE(s.cell(row, DspColValue), QString());
    QDoubleSpinBox* e = s.edit(AgcDecayRow);
    QVERIFY(e);
    QVERIFY(!e->isEnabled());
    QCOMPARE(e->text().trimmed(), QString());
    QTest::keyClicks(dspGrid(w, 0), "5");
    QVERIFY(!s.env.ctx().scheduler().requested(SlotSendParamValue));
    s.closeEditor(AgcDecayRow);
    w->CloseNow();
}

void TestDspWindow::scrollsInASmallMainWindow() {
    Session s;
    s.main->resize(640, 480);
    QVERIFY(QTest::qWaitForWindowExposed(s.main.get()));
    TfrmDSP* w = s.open();
    QVERIFY(w);
    QVERIFY(w->subWindow()->isMaximized());
    QCoreApplication::processEvents();
    QCOMPARE(s.main->size(), QSize(640, 480));
    // The window is larger than the area: its scroll box reaches Exit, the right grid and the meters.
    QScrollArea* box = part<QScrollArea>(w, "ScrollBox_DSP");
    QVERIFY(box->horizontalScrollBar()->maximum() > 0);
    QVERIFY(box->verticalScrollBar()->maximum() > 0);
    for (QWidget* target : std::initializer_list<QWidget*>{part<QPushButton>(w, "RzBitBtn_Close"),
                                                           dspGrid(w, 2), dspMonitor(w)->RzMeter_SWR}) {
        box->ensureWidgetVisible(target);
        QCoreApplication::processEvents();
        const QRect at(target->mapTo(box->viewport(), QPoint(0, 0)), target->size());
        QVERIFY2(box->viewport()->rect().intersects(at), qPrintable(target->objectName()));
    }
    // "Tile" leaves the main window as it is.
    s.main->mdiArea()->tileSubWindows();
    QCoreApplication::processEvents();
    QCOMPARE(s.main->size(), QSize(640, 480));
}

void TestDspWindow::editorMenuLeavesTheValueCellsInView() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    QDoubleSpinBox* e = s.edit(AgcDecayRow);
    QVERIFY(e);
    QTableView* view = dspGrid(w, 0);
    QRect menuAt;
    QTimer::singleShot(100, [&] {
        if (QMenu* m = dspEditorMenu(w, 0); m->isVisible()) {
            menuAt = m->geometry();
            m->close();
        }
    });
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(4, 4), e->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(e, &right);
    QVERIFY(menuAt.isValid());
    // The menu opens beside the value column, over none of its cells.
    const QRect column(view->viewport()->mapToGlobal(QPoint(view->columnViewportPosition(DspColValue), 0)),
                       QSize(view->columnWidth(DspColValue), view->viewport()->height()));
    QVERIFY(!menuAt.intersects(column));
    s.closeEditor(AgcDecayRow);
}

namespace {

// The caption of a label or button is not cut: the widget is at least as wide as its text needs (a
// button's size hint is the style's minimum of 80 pixels, not what its text needs).
bool captionFits(QWidget* x) {
    if (auto* b = qobject_cast<QPushButton*>(x))
        return b->width() >= b->fontMetrics().horizontalAdvance(QString(b->text()).remove('&')) + 8;
    return x->width() >= x->sizeHint().width();
}

const QStringList DspTables{"dxDBGrid_Left", "dxDBGrid_Mid", "dxDBGrid_Right", "dxDBGrid_Meter",
                            "dxDBGrid_Gain"};

// Presses key (Tab or Shift+Tab) where the focus is, up to steps times, and lists the widgets the focus
// goes to while it stays in the window.
QList<QWidget*> walk(QWidget* window, Qt::KeyboardModifiers modifiers, int steps = 120) {
    QList<QWidget*> stops;
    for (int i = 0; i < steps; ++i) {
        QWidget* f = QApplication::focusWidget();
        if (!f || !window->isAncestorOf(f))
            break;
        QTest::keyClick(f, modifiers == Qt::NoModifier ? Qt::Key_Tab : Qt::Key_Backtab, modifiers);
        QWidget* next = QApplication::focusWidget();
        if (!next || next == f || !window->isAncestorOf(next) || stops.contains(next))
            break;
        stops << next;
    }
    return stops;
}

} // namespace

void TestDspWindow::tabEntersAndLeavesEveryTable() {
    Session s;
    s.main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.main.get()));
    TfrmDSP* w = s.open();
    QVERIFY(w);
    // A fresh window starts at its first control, a visible one (not the hidden side panel's tabs).
    QVERIFY(waitFor([&] { return QApplication::focusWidget() == part<QCheckBox>(w, "RzChBx_Denoiser"); }));
    QWidget* first = QApplication::focusWidget();
    QVERIFY(first->isVisible());

    // Tab goes through every control once, entering each table and leaving it by the next Tab.
    const QList<QWidget*> forward = walk(w, Qt::NoModifier);
    QStringList tables;
    for (QWidget* stop : forward) {
        QVERIFY2(stop->isVisible(), qPrintable(stop->objectName()));
        if (DspTables.contains(stop->objectName()))
            tables << stop->objectName();
    }
    QCOMPARE(tables, DspTables);
    for (const char* name :
         {"RzBitBtn_Close", "RzChBx_SpeechComp", "RzBitBtn_Bkp", "RzBitBtn_Chart", "RzBitBtn_ZeroMaxMin"})
        QVERIFY2(forward.contains(part<QWidget>(w, name)), name);

    // Inside a table the arrows move from cell to cell and the focus stays.
    QTableView* grid = dspGrid(w, 1);
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, DspColName));
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(grid->currentIndex().row(), 1);
    QCOMPARE(QApplication::focusWidget(), grid);
    QTest::keyClick(grid, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != grid);

    // Shift+Tab walks back through the same tables, leaving each.
    part<QPushButton>(w, "RzBitBtn_ZeroMaxMin")->setFocus();
    const QList<QWidget*> back = walk(w, Qt::ShiftModifier);
    QStringList backTables;
    for (QWidget* stop : back)
        if (DspTables.contains(stop->objectName()))
            backTables << stop->objectName();
    QStringList reversed(DspTables.rbegin(), DspTables.rend());
    QCOMPARE(backTables, reversed);
    w->CloseNow();
}

// The side panel reads from top to bottom: Tab goes through the page shown, then to the tabs below it,
// and from there on to the window's first control; Shift+Tab from that control comes back to the tabs.
void TestDspWindow::sidePanelTabsFollowTheirPage() {
    Session s;
    s.main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.main.get()));
    TfrmDSP* w = s.open();
    QVERIFY(w);
    auto* panel = part<QTabWidget>(w, "TabWorkbench");
    QTabBar* tabs = panel->tabBar();
    QAccessibleInterface* named = QAccessible::queryAccessibleInterface(panel);
    QVERIFY(named);
    QCOMPARE(named->text(QAccessible::Name), QString("History and differences"));
    QWidget* first = part<QCheckBox>(w, "RzChBx_Denoiser");
    struct Page {
        std::function<void()> show;
        QStringList stops; // from the page's first control to the tabs
    };
    const std::vector<Page> pages{
        {[w] { w->ShowHistory(); }, {"ComboBox_Param", "Grid_History"}},
        {[w] { w->ShowDifferences(); },
         {"Grid_Differences", "RzBitBtn_ReadAgain", "RzBitBtn_SendFileValue", "RzBitBtn_WriteFiles",
          "RzBitBtn_CompareFiles"}},
    };
    for (const Page& page : pages) {
        page.show();
        QVERIFY(tabs->isVisible());
        QCOMPARE(panel->tabPosition(), QTabWidget::South);
        part<QWidget>(w, page.stops.first())->setFocus(Qt::TabFocusReason);
        QStringList went;
        for (QWidget* stop : walk(w, Qt::NoModifier)) {
            if (stop == tabs)
                break;
            went << stop->objectName();
        }
        QStringList enabled;
        for (const QString& name : page.stops.mid(1))
            if (part<QWidget>(w, name)->isEnabled())
                enabled << name;
        QCOMPARE(went, enabled);
        tabs->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tabs, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), first);
        QTest::keyClick(first, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), tabs);
    }
    w->CloseNow();
}

void TestDspWindow::tablesAndTheirBlankCellsAreNamed() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    QVERIFY(waitFor([&] { return w->Telemetry.Telemetry != DspTelemetry().Telemetry; }));
    QStringList names;
    for (const QString& name : DspTables) {
        auto* view = part<QTableView>(w, name);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
        QVERIFY(table && table->tableInterface());
        names << table->text(QAccessible::Name);
        QAccessibleTableInterface* t = table->tableInterface();
        // Every cell says something: the empty "enc" cells and the cells that only draw a bar too.
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c) {
                QAccessibleInterface* cell = t->cellAt(r, c);
                QVERIFY(cell);
                QVERIFY2(
                    !cell->text(QAccessible::Name).trimmed().isEmpty(),
                    qPrintable(QString("%1 row %2 column %3: %4")
                                   .arg(name)
                                   .arg(r)
                                   .arg(c)
                                   .arg(view->model()->index(r, c).data(Qt::AccessibleTextRole).toString())));
            }
    }
    QCOMPARE(names, (QStringList{"Parameters, left grid", "Parameters, middle grid", "Parameters, right grid",
                                 "Test points", "Receive gain"}));
    // An encoder cell says which encoder, or that there is none.
    QVERIFY(s.cellRole(1, DspColEnc, Qt::DisplayRole).toString().isEmpty() ||
            s.cellRole(1, DspColEnc, Qt::AccessibleTextRole).toString().startsWith("encoder "));
    w->CloseNow();
}

void TestDspWindow::altKeysLeaveTheMenuBarAlone() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    QSet<QString> menuLetters;
    for (QAction* a : s.main->menuBar()->actions())
        if (const QKeySequence k = QKeySequence::mnemonic(a->text()); !k.isEmpty())
            menuLetters << k.toString();
    QVERIFY(menuLetters.contains("Alt+S")); // the Setup menu
    // The menus' letters that have none yet are kept free too, for when they get theirs.
    for (const char* more : {"Alt+V", "Alt+D", "Alt+M", "Alt+W"})
        menuLetters << more;
    QMap<QString, QString> taken;
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        const QKeySequence k = QKeySequence::mnemonic(b->text());
        if (k.isEmpty())
            continue;
        QVERIFY2(!menuLetters.contains(k.toString()), qPrintable(b->text()));
        QVERIFY2(!taken.contains(k.toString()), qPrintable(b->text() + " and " + taken.value(k.toString())));
        taken[k.toString()] = b->text();
    }
    QVERIFY(taken.size() >= 10);
    w->CloseNow();
}

void TestDspWindow::fitsASmallScreen() {
    // A main window as large as a 1280 x 800 screen leaves the DSP window its whole width: nothing
    // of the strip, the grids or the meters needs the horizontal scroll bar.
    Session s;
    s.main->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(s.main.get()));
    TfrmDSP* w = s.open();
    QVERIFY(w);
    QCoreApplication::processEvents();
    QScrollArea* box = part<QScrollArea>(w, "ScrollBox_DSP");
    QString widths;
    if (QLayout* top = box->widget()->layout())
        for (int i = 0; i < top->count(); ++i)
            widths += QString(" %1").arg(top->itemAt(i)->minimumSize().width());
    if (QLayout* strip = box->widget()->layout()->itemAt(0)->layout())
        for (int i = 0; i < strip->count(); ++i)
            widths += QString(" s%1").arg(strip->itemAt(i)->minimumSize().width());
    QVERIFY2(box->horizontalScrollBar()->maximum() == 0,
             qPrintable(QString("viewport %1, rows%2").arg(box->viewport()->width()).arg(widths)));
    QVERIFY2(box->verticalScrollBar()->maximum() == 0,
             qPrintable(QString("viewport height %1, content %2, grid rows %3, font height %4")
                            .arg(box->viewport()->height())
                            .arg(box->widget()->minimumSizeHint().height())
                            .arg(dspGrid(w, 0)->rowHeight(0))
                            .arg(w->fontMetrics().height())));
    for (const char* name :
         {"RzLabel_Telem", "RzBitBtn_Bkp", "RzBitBtn_Close", "RzBitBtn_Mode", "RzBitBtn_Green"})
        QVERIFY2(captionFits(part<QWidget>(w, name)), name);
    w->CloseNow();
}

void TestDspWindow::followsALargerFont() {
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSizeF(12);
    QApplication::setFont(large);
    {
        Session s;
        s.main->resize(1280, 960);
        QVERIFY(QTest::qWaitForWindowExposed(s.main.get()));
        TfrmDSP* w = s.open();
        QVERIFY(w);
        QCoreApplication::processEvents();
        // Nothing of the strip is cut: each control has at least the room its text needs.
        for (const char* name : {"RzLabel_Telem", "RzBitBtn_Bkp", "RzBitBtn_Close", "RzBitBtn_Mode",
                                 "RzChBx_SpeechComp", "RzChBox_LockXparams"}) {
            auto* x = part<QWidget>(w, name);
            QVERIFY2(captionFits(x), name);
            QVERIFY2(x->height() >= x->sizeHint().height(), name);
        }
        // The grids' rows are tall enough for their text, and each grid shows all its rows.
        for (size_t g = 0; g < 3; ++g) {
            QTableView* view = dspGrid(w, g);
            QVERIFY(view->rowHeight(0) <= view->fontMetrics().height() + 4);
            QVERIFY(view->rowHeight(0) >= view->fontMetrics().height());
            QVERIFY2(
                view->verticalScrollBar()->maximum() == 0,
                qPrintable(QString("grid %1: height %2, minimum %3, viewport %4, header %5, rows %6 of %7")
                               .arg(g)
                               .arg(view->height())
                               .arg(view->minimumHeight())
                               .arg(view->viewport()->height())
                               .arg(view->horizontalHeader()->height())
                               .arg(view->model()->rowCount())
                               .arg(view->rowHeight(0))));
        }
        // The S-meter's scale labels stand apart.
        TDspMonitorPanel* m = dspMonitor(w);
        const QList<QLabel*> scale{m->RzLabel_S1, m->RzLabel_S5, m->RzLabel_S9, m->RzLabel_S930};
        for (int i = 1; i < scale.size(); ++i)
            QVERIFY2(!scale[i - 1]->geometry().intersects(scale[i]->geometry()),
                     qPrintable(scale[i]->text()));
        w->CloseNow();
    }
    QApplication::setFont(before);
}

QTEST_MAIN(TestDspWindow)
#include "test_dsp_window.moc"
