// The DSP window's tuning workbench against the simulated controller: changes recorded and undone
// through the same path (seen in the link trace), a locked row's undo refused, undo after the window was
// opened again, the differences from the parameter files and what can be done with them, the strip
// charts of the DSP and DDS windows with their marks and exports, and the compare window.
#include "support/BorrowedDriver.h"
#include "support/DspWindowParts.h"
#include "support/GuiTestEnv.h"

#include "base/Files.h"
#include "config/UParams.h"
#include "config/UfrmParamCompare.h"
#include "controller/DdsChart.h"
#include "controller/DdsMeters.h"
#include "controller/UfrmDDS.h"
#include "dsp/DspMeters.h"
#include "dsp/DspWorkbenchPanels.h"
#include "dsp/LoaderRun.h"
#include "dsp/StripChart.h"
#include "dsp/UfrmDSP.h"
#include "link/LinkTrace.h"
#include "link/UUsb.h"
#include "shell/UIniData.h"
#include "shell/UfrmMain.h"
#include "sim/SimFtdiDriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <fstream>
#include <memory>

using namespace tarnix;

namespace {

// A profile with the demo Vantor folder, the link traced, and the main window up.
struct Session {
    // The tracer is installed before the main window is built, so the window's link traffic from
    // its first exchange goes through the tracer into the trace file that sentChanges reads.
    Session() {
        env.useDemoVantorFolder();
        tracePath = (env.path() + "/link.trace").toStdString();
        // BorrowedDriver is built from a reference to the environment's simulator; the tracer owns
        // only that wrapper, and the simulator stays with env.
        tracer = std::make_unique<TracingFtdiDriver>(std::make_unique<BorrowedDriver>(*env.sim()), tracePath);
        env.ctx().usb().setDriver(tracer.get());
        main = std::make_unique<TfrmMain>(env.ctx());
        main->show();
    }
    // Teardown runs in reverse: the main window goes first, pending events are processed, and the
    // plain simulator is put back as the driver before the tracer is freed, so the link is never
    // left holding the freed tracer.
    ~Session() {
        main.reset();
        QCoreApplication::processEvents();
        env.ctx().usb().setDriver(env.sim());
        tracer.reset();
    }
    // The state of the first simulated controller; tests read its dsp array to see which raw value
    // the DSP actually took.
    SimState& sim() { return env.sim()->controller(0).state(); }
    // The simulated DSP runs the demo folder's parameter sets.
    bool presetFromFolder() {
        // The reason for a failure is discarded; the result is false if the folder yields no
        // parameter image or the simulator refuses it.
        std::string why;
        auto image = ParamImageOfFolder(env.ctx().reg().VantorFolder, &why);
        return image && env.sim()->presetDspParams(*image);
    }
    TfrmDSP* open() {
        // Each step returns nullptr on timeout, so a test's QVERIFY(w) catches a link that never
        // came up or a window that never saw the controller's status.
        if (!waitFor([this] { return env.ctx().linkUp(); }))
            return nullptr;
        main->RzBitBtn_DSP->click();
        // frmDSP is checked right after the click, before any wait, so the click must create the
        // window; the wait then covers only the first status.
        if (!frmDSP || !waitFor([] { return frmDSP && frmDSP->Control.StatusSeen; }))
            return nullptr;
        return frmDSP;
    }
    // Row numbers run across all grids. dspGridOfRow picks the grid, and subtracting that grid's
    // first row gives the row inside its model. If making the value cell current opens no editor,
    // the view is asked to edit it. The result is null if no editor came up.
    QDoubleSpinBox* edit(int row) {
        const int grid = dspGridOfRow(row);
        QTableView* view = dspGrid(frmDSP, static_cast<size_t>(grid));
        view->setCurrentIndex(view->model()->index(row - dspFirstRowOfGrid(grid), DspColValue));
        if (!frmDSP->OpenValueEditor())
            view->edit(view->currentIndex());
        return frmDSP->OpenValueEditor();
    }
    // Moving the current cell to the name column is how the tests leave the value editor, so the
    // next edit() starts on a fresh editor.
    void closeEditor(int row) {
        const int grid = dspGridOfRow(row);
        QTableView* view = dspGrid(frmDSP, static_cast<size_t>(grid));
        view->setCurrentIndex(view->model()->index(row - dspFirstRowOfGrid(grid), DspColName));
    }
    // A value typed into a row's editor, sent and taken by the simulated DSP.
    bool change(int row, double editorValue, int param, int stored) {
        QDoubleSpinBox* e = edit(row);
        if (!e || !e->isEnabled())
            return false;
        e->setValue(editorValue);
        // The wait is on the simulated DSP, not the editor, so true means the value crossed the
        // link.
        const bool arrived = waitFor([&] { return sim().dsp[static_cast<size_t>(param)] == stored; });
        // The editor is closed whether or not the value arrived.
        closeEditor(row);
        return arrived;
    }
    // The parameter and value of every "$$$DSP_Q" on the wire so far.
    std::vector<std::pair<int, int>> sentChanges() const {
        // The trace file is read afresh on each call, so the result covers every write up to now.
        std::vector<std::pair<int, int>> out;
        std::ifstream in(tracePath);
        std::string line;
        // The exact trace text of the command write; the write right after it carries the
        // parameter and value as two hex bytes.
        const std::string command = " write 9 24 24 24 44 53 50 5F 51 00";
        bool next = false;
        // Lines without " write " are skipped without clearing next, so reads logged between the
        // command and its data do not break the pairing.
        while (std::getline(in, line)) {
            const size_t at = line.find(" write ");
            if (at == std::string::npos)
                continue;
            // The data write after a command is parsed; anything other than two hex bytes is
            // dropped, and next is cleared either way.
            if (next) {
                unsigned p = 0, v = 0;
                if (std::sscanf(line.c_str() + at, " write 2 %x %x", &p, &v) == 2)
                    out.emplace_back(static_cast<int>(p), static_cast<int>(v));
                next = false;
            }
            // Only a write whose text starts with the command arms next for the following write.
            next = line.compare(at, command.size(), command) == 0;
        }
        return out;
    }

    // Declared first, so it is destroyed last: the tracer and the main window both use its
    // simulator and context.
    GuiTestEnv env;
    std::string tracePath;
    std::unique_ptr<TracingFtdiDriver> tracer;
    std::unique_ptr<TfrmMain> main;
};

// Stored value = display value / multiplier, e.g. 1.50 / .05 = 30 for AGC decay, or 7.0 / .50 = 14
// for the equaliser.
constexpr int AgcDecayRow = 4;    // parameter 14: multiplier .05
constexpr int NrStrengthRow = 11; // parameter 22: multiplier 1
constexpr int RxGainRow = 1;      // parameter 11: multiplier 1
constexpr int EqualiserRow = 50;  // parameter 79, an extra parameter: multiplier .50

} // namespace

// Each slot builds its own Session or environment, so no test relies on the state another leaves
// behind.
class TestWorkbench : public QObject {
    Q_OBJECT
private slots:
    void threeChangesThenTwoUndosSendTheOldValuesInReverse();
    void aLockedRowsUndoIsRefusedAndSendsNothing();
    void undoGoesOnAfterTheWindowOpensAgain();
    void undoAfterARestartAsksWhenTheDspHoldsAnotherValue();
    void theDifferencesListShowsTheChangeAndNothingElse();
    void theStripChartMarksEachChange();
    void arrowClicksOnOneParameterMakeOneMark();
    void theDdsChartFollowsReceiveAndTransmit();
    void theCompareWindowHighlightsEachDifference();
};

void TestWorkbench::threeChangesThenTwoUndosSendTheOldValuesInReverse() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    const int old14 = s.sim().dsp[14], old22 = s.sim().dsp[22], old11 = s.sim().dsp[11];
    // The new values must differ from the old ones; otherwise the waits in change() would pass
    // without anything being sent.
    QVERIFY(old22 != 9 && old11 != 40);
    QVERIFY(s.change(AgcDecayRow, 1.50, 14, 30));
    QVERIFY(s.change(NrStrengthRow, 9, 22, 9));
    QVERIFY(s.change(RxGainRow, 40, 11, 40));

    // UndoClick gives nullopt when the undo went out and a reason string when it was refused.
    QCOMPARE(w->UndoClick(), std::nullopt);
    QVERIFY(waitFor([&] { return s.sim().dsp[11] == old11; }));
    // The second one from the keyboard.
    w->activateWindow();
    dspGrid(w, 1)->setFocus();
    // Ctrl+Z on a focused grid takes the same undo path as the button.
    QTest::keyClick(dspGrid(w, 1), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(waitFor([&] { return s.sim().dsp[22] == old22; }));
    // The first change was never undone, so 14 keeps its 30.
    QCOMPARE(int(s.sim().dsp[14]), 30);

    // Three changes, then the undos in reverse: 11 goes back first, then 22.
    const std::vector<std::pair<int, int>> wire = {{14, 30}, {22, 9}, {11, 40}, {11, old11}, {22, old22}};
    QCOMPARE(s.sentChanges(), wire);
    // Each of them recorded: the changes and the two undos naming theirs.
    const auto& r = w->Workbench.records();
    QCOMPARE(r.size(), size_t(5));
    QCOMPARE(r[0].beforeText, DspDisplayValue(5, old14));
    QCOMPARE(r[0].afterText, std::string("1.50"));
    QCOMPARE(r[3].kind, DspChangeKind::Undo);
    QCOMPARE(r[3].ref, r[2].id);
    QCOMPARE(r[4].ref, r[1].id);
    QCOMPARE(w->Workbench.stack().nextUndo()->param, 14);
    QCOMPARE(w->Workbench.stack().nextRedo()->param, 22);
    QVERIFY(part<QPushButton>(w, "RzBitBtn_Redo")->toolTip().startsWith("Redo 22 NR strength"));
}

void TestWorkbench::aLockedRowsUndoIsRefusedAndSendsNothing() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    // Unlocked only for the change. Relocked, the undo of 79 meets the lock.
    part<QCheckBox>(w, "RzChBox_LockXparams")->setChecked(false);
    QVERIFY(s.change(EqualiserRow, 7.0, 79, 14));
    part<QCheckBox>(w, "RzChBox_LockXparams")->setChecked(true);
    QCOMPARE(s.sentChanges().size(), size_t(1));

    const QString why =
        "Parameter 79 (TX equaliser high) is locked: uncheck \"Lock xparams\" to undo its change.";
    part<QPushButton>(w, "RzBitBtn_Undo")->click();
    QCOMPARE(part<QLabel>(w, "RzLabel_Workbench")->text(), "Not undone: " + why);
    QCOMPARE(w->UndoClick(), std::optional<std::string>(why.toStdString()));
    // No send was even queued: the refusal comes before the scheduler.
    QVERIFY(!s.env.ctx().scheduler().requested(SlotSendParamValue));
    // The pause gives any stray send time to appear in the trace before the count is checked
    // again.
    QTest::qWait(600);
    QCOMPARE(s.sentChanges().size(), size_t(1));
    QCOMPARE(int(s.sim().dsp[79]), 14);
    QCOMPARE(w->Workbench.records().size(), size_t(1));
    // A refused undo adds no record and leaves the stack unchanged.
    QCOMPARE(w->Workbench.stack().nextUndo()->param, 79); // still there to undo once unlocked
}

void TestWorkbench::undoGoesOnAfterTheWindowOpensAgain() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    const int old14 = s.sim().dsp[14], old22 = s.sim().dsp[22];
    QVERIFY(s.change(AgcDecayRow, 1.50, 14, 30));
    QVERIFY(s.change(NrStrengthRow, 9, 22, 9));
    part<QPushButton>(w, "RzBitBtn_History")->click();
    QVERIFY(part<QTabWidget>(w, "TabWorkbench")->isVisible());
    // The history lists newest first, so row 0 is the change of 22.
    DspHistoryModel* m = part<TDspHistoryPanel>(w, "DspHistoryPanel")->Model;
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->record(0).param, 22); // newest first
    QComboBox* filter = part<TDspHistoryPanel>(w, "DspHistoryPanel")->ComboBox_Param;
    // Filtering by the data of parameter 14 leaves only its row.
    filter->setCurrentIndex(filter->findData(14));
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(m->index(0, DspHistoryModel::After).data().toString(), QString("1.50"));
    w->CloseNow();
    QVERIFY(waitFor([] { return frmDSP == nullptr; }));

    // The reopened window still has both records, so the history outlives the window.
    w = s.open();
    QVERIFY(w);
    QCOMPARE(w->Workbench.records().size(), size_t(2));
    QCOMPARE(w->UndoClick(), std::nullopt);
    QVERIFY(waitFor([&] { return s.sim().dsp[22] == old22; }));
    // The first undo's send must finish before the second undo, so the wire order checked at the
    // end stays fixed.
    QVERIFY(waitFor([&] { return !s.env.ctx().scheduler().requested(SlotSendParamValue); }));
    QCOMPARE(w->UndoClick(), std::nullopt);
    QVERIFY(waitFor([&] { return s.sim().dsp[14] == old14; }));
    QCOMPARE(w->RedoClick(), std::nullopt);
    QVERIFY(waitFor([&] { return s.sim().dsp[14] == 30; }));
    w->ShowHistory();
    m = part<TDspHistoryPanel>(w, "DspHistoryPanel")->Model;
    // Two changes, two undos and one redo. Newest first: redo 14, undo 14, undo 22, change 22,
    // change 14. Row 3 is the undone 22 and row 4 is the change of 14, which the redo made the
    // next undo again.
    QCOMPARE(m->rowCount(), 5);
    QCOMPARE(m->index(0, DspHistoryModel::Kind).data().toString(), QString("redo"));
    // The undone change of 22 is drawn grey and italic, the one the next undo takes bold.
    QCOMPARE(m->index(3, DspHistoryModel::No).data().toInt(), 22);
    QCOMPARE(m->index(3, DspHistoryModel::No).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    QVERIFY(m->index(3, DspHistoryModel::No).data(Qt::FontRole).value<QFont>().italic());
    QCOMPARE(m->index(4, DspHistoryModel::No).data().toInt(), 14);
    QVERIFY(m->index(4, DspHistoryModel::No).data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(s.sentChanges(),
             (std::vector<std::pair<int, int>>{{14, 30}, {22, 9}, {22, old22}, {14, old14}, {14, 30}}));
}

// The window was closed (a restart) and the DSP's values changed meanwhile (a parameter load): 11 holds a
// third value, 22 the value before its change already. Undo says so and sends what the operator chooses.
void TestWorkbench::undoAfterARestartAsksWhenTheDspHoldsAnotherValue() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    const int old22 = s.sim().dsp[22], old11 = s.sim().dsp[11];
    // 50 must differ from both the old value and the changed one, so the DSP is seen to hold a
    // third value.
    QVERIFY(old22 != 9 && old11 != 40 && old11 != 50);
    QVERIFY(s.change(NrStrengthRow, 9, 22, 9));
    QVERIFY(s.change(RxGainRow, 40, 11, 40));
    // The text the history gives for 11 after its change, checked in the question below.
    const std::string after11 = w->Workbench.records().back().afterText;
    w->CloseNow();
    QVERIFY(waitFor([] { return frmDSP == nullptr; }));
    // Both values are set in the simulator while the window is closed, as a parameter load would
    // set them.
    s.sim().dsp[11] = 50;
    s.sim().dsp[22] = static_cast<uint8_t>(old22);

    w = s.open();
    QVERIFY(w);
    // The reopened window must first read 50 from the DSP before undo can see the mismatch.
    QVERIFY(waitFor([&] { return w->Control.valueBefore(11) == 50; }));
    w->ShowHistory();
    QLabel* next = part<TDspHistoryPanel>(w, "DspHistoryPanel")->RzLabel_Next;
    QVERIFY(waitFor([&] { return next->text().contains("(asks first: the DSP holds 50)"); }));
    QLabel* said = part<QLabel>(w, "RzLabel_Workbench");

    // Cancelled: nothing goes out.
    s.env.messages.answerNext(MsgResult::Cancel);
    QCOMPARE(w->UndoClick(), std::optional<std::string>("Not undone: cancelled, nothing sent."));
    QCOMPARE(s.env.messages.shown().size(), size_t(1));
    const Message& asked = s.env.messages.shown().back();
    QCOMPARE(asked.buttons, MsgButtons::YesNoCancel);
    QVERIFY2(asked.text.find("The DSP holds 11 ") == 0 &&
                 asked.text.find(" 50 now, not " + after11 + " as the history has it after that change") !=
                     std::string::npos,
             asked.text.c_str());
    QVERIFY(asked.details.find("Yes: send ") == 0);
    QTest::qWait(600);
    QCOMPARE(s.sentChanges().size(), size_t(2));
    QCOMPARE(int(s.sim().dsp[11]), 50);

    // Yes: the value before the change goes out, from the 50 the DSP held.
    s.env.messages.answerNext(MsgResult::Yes);
    QCOMPARE(w->UndoClick(), std::nullopt);
    QVERIFY(waitFor([&] { return s.sim().dsp[11] == old11; }));
    QVERIFY(waitFor([&] { return !s.env.ctx().scheduler().requested(SlotSendParamValue); }));
    QCOMPARE(*w->Workbench.records().back().before, uint8_t(50));

    // 22 holds its value before already: No goes past it without sending anything.
    QVERIFY(waitFor(
        [&] { return next->text().contains("(asks first: the DSP holds " + QString::number(old22) + ")"); }));
    // No on 22 counts it as undone without sending: has_value means a message instead of a send,
    // and the trace keeps three sends.
    s.env.messages.answerNext(MsgResult::No);
    QVERIFY(w->UndoClick().has_value());
    QVERIFY2(said->text().startsWith("Gone past 22 NR strength") &&
                 said->text().endsWith("nothing sent, the DSP keeps " + QString::number(old22) + "."),
             qPrintable(said->text()));
    QVERIFY(s.env.messages.shown().back().text.find("it holds the value undo would send already") !=
            std::string::npos);
    QTest::qWait(600);
    QCOMPARE(s.sentChanges(), (std::vector<std::pair<int, int>>{{22, 9}, {11, 40}, {11, old11}}));
    // With 22 passed over, nothing is left to undo, and 22 becomes the next redo.
    QVERIFY(!w->Workbench.stack().nextUndo());
    QCOMPARE(w->Workbench.stack().nextRedo()->param, 22);
    QVERIFY(next->text().startsWith("Undo: nothing\nRedo: 22 NR strength"));
}

void TestWorkbench::theDifferencesListShowsTheChangeAndNothingElse() {
    Session s;
    // The DSP starts with the files' values, so any difference comes from a change made here.
    QVERIFY(s.presetFromFolder());
    TfrmDSP* w = s.open();
    QVERIFY(w);
    part<QPushButton>(w, "RzBitBtn_Differences")->click();
    TDspDifferencesPanel* p = part<TDspDifferencesPanel>(w, "DspDifferencesPanel");
    QCOMPARE(part<QTabWidget>(w, "TabWorkbench")->currentWidget(), p);
    // The stored set must have been read before the empty list means anything; before that, zero
    // rows could just mean no data.
    QVERIFY(waitFor([&] { return w->Control.SeenSets[SetIndex(1, 1)].has_value(); }));
    QCOMPARE(p->Model->rowCount(), 0);
    QVERIFY(p->RzLabel_Compared->text().contains("green SSB"));

    QVERIFY(s.change(AgcDecayRow, 1.50, 14, 30));
    QVERIFY(waitFor([&] { return p->Model->rowCount() == 1; }));
    p->RzBitBtn_ReadAgain->click();
    // Reading again leaves the single difference. Its fields: parameter 14, set (1, 1), DSP raw 30
    // and file raw 20, which shows as 1.00 (20 × .05).
    QVERIFY(waitFor([&] { return !w->Control.ReadStoredNext; }));
    QCOMPARE(p->Model->rowCount(), 1);
    QCOMPARE(p->Model->differences()[0], (DspFileDifference{14, "AGC decay", 1, 1, 30, 20, "1.50", "1.00"}));

    // The file's value back to the DSP: the list is empty again.
    p->Grid_Differences->selectRow(0);
    // Sending the file's 20 clears the difference, and the send is recorded as coming from a file.
    p->RzBitBtn_SendFileValue->click();
    QVERIFY(waitFor([&] { return s.sim().dsp[14] == 20; }));
    QVERIFY(waitFor([&] { return p->Model->rowCount() == 0; }));
    QCOMPARE(w->Workbench.records().back().kind, DspChangeKind::FromFile);

    // The DSP's value into the files, the old file kept as its .BAK.
    QVERIFY(s.change(NrStrengthRow, 9, 22, 9));
    QVERIFY(waitFor([&] { return p->Model->rowCount() == 1; }));
    const std::string user = s.env.ctx().params().UserParamFile;
    const std::string before = *readFile(user);
    // Writing into the files asks first, and the old user file is kept as its backup with the
    // previous contents.
    p->RzBitBtn_WriteFiles->click();
    QVERIFY(s.env.messages.contains("Write the DSP's values of 1 difference(s) into "));
    QVERIFY(waitFor([&] { return p->Model->rowCount() == 0; }));
    QCOMPARE(*readFile(BackupPath(user)), before);
    // A copy of the parameters, reloaded from disk, shows that 9 reached the file.
    TParams reread = s.env.ctx().params();
    Diagnostics found;
    QVERIFY(reread.LoadParameterFiles(found));
    QCOMPARE(int(reread.SetValues[22][SetIndex(1, 1)]), 9);
    QVERIFY(p->RzLabel_Result->text().startsWith("Written into the parameter files: 1 value(s)."));
}

void TestWorkbench::theStripChartMarksEachChange() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    part<QPushButton>(w, "RzBitBtn_Chart")->click();
    TfrmDspChart* c = w->Chart();
    QVERIFY(c && c->isVisible());
    // At least three samples with a real S-meter value show the meters are being logged before any
    // change is made.
    QVERIFY(waitFor([&] { return w->Meters.size() >= 3; }));
    QVERIFY(!std::isnan(w->Meters.value(w->Meters.size() - 1, DspMeterSmeter)));
    QVERIFY(s.change(AgcDecayRow, 1.50, 14, 30));
    QVERIFY(s.change(NrStrengthRow, 9, 22, 9));
    // Six samples make sure the log runs past both changes.
    QVERIFY(waitFor([&] { return w->Meters.size() >= 6; }));

    const auto& records = w->Workbench.records();
    // One mark per change, carrying the record's time and label.
    QCOMPARE(w->Meters.marks().size(), size_t(2));
    for (size_t i = 0; i < 2; ++i) {
        QCOMPARE(w->Meters.marks()[i].timeMs, records[i].timeMs);
        QCOMPARE(w->Meters.marks()[i].label, DspChangeLabel(records[i]));
    }
    QVERIFY(records[1].afterText == "9" && DspChangeLabel(records[1]).rfind("22 NR strength ", 0) == 0);
    // Both marks are drawn in the plot, in their order.
    const auto marks = c->Chart->visibleMarks();
    QCOMPARE(marks.size(), size_t(2));
    const QRect plot = c->Chart->plotArea();
    // visibleMarks pairs an x position (first) with each mark; both lie inside the plot, oldest to
    // the left.
    QVERIFY(marks[0].first >= plot.left() && marks[1].first <= plot.right());
    QVERIFY(marks[0].first <= marks[1].first);

    // Paused, the span shown stays put while the log goes on.
    c->RzBitBtn_Pause->click();
    QCOMPARE(c->RzBitBtn_Pause->text(), QString("Resume"));
    const auto span = c->Chart->shownSpan();
    const size_t samples = w->Meters.size();
    // While paused, samples keep arriving but the shown span stays the same.
    QVERIFY(waitFor([&] { return w->Meters.size() > samples + 1; }));
    QVERIFY(c->Chart->shownSpan() == span);
    c->ComboBox_Span->setCurrentIndex(2);
    QCOMPARE(c->Chart->spanMinutes(), 15);

    const QString csv = s.env.path() + "/meters.csv", png = s.env.path() + "/meters.png";
    QVERIFY(c->exportCsv(csv));
    QVERIFY(c->exportPng(png));
    const std::string text = *readFile(csv.toStdString());
    QVERIFY(text.rfind("time,seconds,smeter_db,agc_db,", 0) == 0);
    // Each change's label ends a CSV line, next to the sample it marks.
    QVERIFY(text.find("," + DspChangeLabel(records[0]) + "\n") != std::string::npos);
    QVERIFY(text.find("," + DspChangeLabel(records[1]) + "\n") != std::string::npos);
    // The PNG file must start with the standard PNG signature.
    QVERIFY(readFile(png.toStdString())->rfind("\x89PNG", 0) == 0);
    QString error;
    // A folder that does not exist makes the CSV export fail with an error text.
    QVERIFY(!c->exportCsv(s.env.path() + "/no/such/folder/m.csv", &error));
    QVERIFY(!error.isEmpty());
}

// Ten clicks on a value editor's up arrow: each goes out and is recorded, and the chart shows one mark from
// the first value before to the last value after.
void TestWorkbench::arrowClicksOnOneParameterMakeOneMark() {
    Session s;
    TfrmDSP* w = s.open();
    QVERIFY(w);
    const int old14 = s.sim().dsp[14], old22 = s.sim().dsp[22];
    QVERIFY(old22 != 9);
    // The direction keeps ten steps inside 1 to 40: from 25, up to 35; from 26, down to 16.
    const int step = old14 <= 25 ? 1 : -1; // AGC decay runs from 1 to 40 (0.05 to 2.00)
    QDoubleSpinBox* e = s.edit(AgcDecayRow);
    QVERIFY(e && e->isEnabled());
    for (int i = 0; i < 10; ++i) {
        e->stepBy(step);
        // The clicks are spaced out so each step gets its own send.
        QTest::qWait(150);
    }
    const int last = old14 + 10 * step;
    QVERIFY(waitFor([&] { return s.sim().dsp[14] == last; }));
    QVERIFY(waitFor([&] { return !s.env.ctx().scheduler().requested(SlotSendParamValue); }));
    s.closeEditor(AgcDecayRow);
    const auto& records = w->Workbench.records();
    // Only at least two records are checked. Whatever their number, the chart merges them into one
    // mark whose label gives the first before value, the last after value and the count.
    QVERIFY(records.size() >= 2);
    QCOMPARE(w->Meters.marks().size(), size_t(1));
    QCOMPARE(w->Meters.marks().front().timeMs, records.front().timeMs);
    QCOMPARE(w->Meters.marks().front().label, "14 AGC decay " + DspDisplayValue(5, old14) + " -> " +
                                                  DspDisplayValue(5, last) + " (" +
                                                  std::to_string(records.size()) + " changes)");
    // A change of another parameter is a mark of its own.
    QVERIFY(s.change(NrStrengthRow, 9, 22, 9));
    // A different parameter ends the merge and starts a second mark.
    QCOMPARE(w->Meters.marks().size(), size_t(2));
}

void TestWorkbench::theDdsChartFollowsReceiveAndTransmit() {
    Session s;
    QVERIFY(waitFor([&] { return s.env.ctx().linkUp(); }));
    s.main->RzBitBtn_DDS->click();
    QVERIFY(frmDDS);
    frmDDS->RzBitBtn_Chart->click();
    TfrmDdsChart* c = frmDDS->ChartFeed->chart();
    QVERIFY(c && c->isVisible());
    const MeterLog& log = frmDDS->ChartFeed->Log;
    QVERIFY(waitFor([&] { return log.size() >= 3; }));
    QVERIFY(!std::isnan(log.value(log.size() - 1, DdsMeterSmeter)));
    // While receiving, forward power has no value (NaN) and the S-meter has one.
    QVERIFY(std::isnan(log.value(log.size() - 1, DdsMeterForward)));
    QVERIFY(s.env.ctx().toggleMox());
    QVERIFY(
        waitFor([&] { return log.size() > 0 && !std::isnan(log.value(log.size() - 1, DdsMeterForward)); }));
    const size_t last = log.size() - 1;
    // While transmitting, it is the other way round: no S-meter value, an SWR of at least 1, and
    // reflected power no higher than forward.
    QVERIFY(std::isnan(log.value(last, DdsMeterSmeter)));
    QVERIFY(log.value(last, DdsMeterSwr) >= 1.0f);
    QVERIFY(log.value(last, DdsMeterReflected) <= log.value(last, DdsMeterForward));
    // Toggling again returns to receive before the window closes.
    QVERIFY(s.env.ctx().toggleMox());
    frmDDS->CloseNow();
}

void TestWorkbench::theCompareWindowHighlightsEachDifference() {
    GuiTestEnv env(0);
    auto file = [&](const QString& name, const std::vector<std::string>& lines) {
        // Each file has the two headings, CRLF line ends and a closing END FILE line.
        std::string t = std::string(ParamFileHeading1) + "\r\n" + ParamFileHeading2 + "\r\n";
        for (const std::string& l : lines)
            t += l + "\r\n";
        const QString path = env.path() + "/" + name;
        writeFileAtomic(path.toStdString(), t + "END FILE\r\n");
        return path;
    };
    const std::string agc = "AGC decay, 14, 14, 20, 30, 10, 8, 254, 4, 1, 40, .05, 1";
    const std::string nr = "NR strength, 22, 22, 6, 8, 12, 4, 254, 8, 0, 15, 1, 2";
    const std::string cw = "CW pitch, 51, 51, 60, 254, 254, 60, 65, 55, 30, 90, .10, 5";
    const QString a = file("A.KVQ", {agc, nr, cw});
    // B differs from A in two places: the fifth field of AGC decay and the name of NR strength. CW
    // pitch is the same in both.
    const QString b = file("B.KVQ", {"AGC decay, 14, 14, 20, 254, 10, 8, 254, 4, 1, 40, .05, 1",
                                     "NR strength fast, 22, 22, 6, 8, 12, 4, 254, 8, 0, 15, 1, 2", cw});
    TfrmParamCompare d(a, b);
    QCOMPARE(d.differences().size(), size_t(2));
    QCOMPARE(d.RzLabel_Summary->text(), QString("2 differences."));
    QCOMPARE(d.ModelA->rowCount(), 3);
    QCOMPARE(d.ModelB->rowCount(), 3);
    auto cell = [](ParamCompareModel* m, int row, int column, int role = Qt::DisplayRole) {
        return m->index(row, column).data(role);
    };
    // Row 0 is 14: its SSB yellow differs, on both sides; its other cells do not.
    for (ParamCompareModel* m : {d.ModelA, d.ModelB}) {
        QVERIFY(cell(m, 0, ParamCompareModel::SsbYellow, Qt::BackgroundRole).isValid());
        QVERIFY(!cell(m, 0, ParamCompareModel::SsbGreen, Qt::BackgroundRole).isValid());
        QVERIFY(cell(m, 1, ParamCompareModel::Name, Qt::BackgroundRole).isValid());
        QVERIFY(!cell(m, 2, ParamCompareModel::CwYellow, Qt::BackgroundRole).isValid());
    }
    // A's raw 30 shows as 1.50 (30 × .05), while B shows the word green in that cell.
    QCOMPARE(cell(d.ModelA, 0, ParamCompareModel::SsbYellow).toString(), QString("1.50"));
    QCOMPARE(cell(d.ModelB, 0, ParamCompareModel::SsbYellow).toString(), QString("green"));
    QCOMPARE(cell(d.ModelB, 1, ParamCompareModel::Name).toString(), QString("NR strength fast"));
    // With only differences shown, two rows remain, and B's second row is parameter 22.
    d.RzChBox_OnlyDifferences->setChecked(true);
    QCOMPARE(d.ModelA->rowCount(), 2);
    QCOMPARE(cell(d.ModelB, 1, ParamCompareModel::No).toInt(), 22);

    // Against A's .BAK, which does not exist: the reason, and A's grid still shows A.
    d.RzBitBtn_AgainstBak->click();
    QCOMPARE(d.Edit_FileB->text(), env.path() + "/A.BAK");
    QCOMPARE(d.RzLabel_Summary->text(), "Cannot find your parameter file:  " + env.path() + "/A.BAK");
    QCOMPARE(d.ModelA->rowCount(), 3);
    QCOMPARE(d.ModelB->rowCount(), 0);
}

QTEST_MAIN(TestWorkbench)
#include "test_workbench.moc"
