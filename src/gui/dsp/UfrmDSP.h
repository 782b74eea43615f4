#pragma once
// The DSP control window: the receive switches, mode, width and colour set, every user parameter in
// three grids with their pop-up value editors, and the monitor displays below. It works through the
// controller over USB (route "U") or straight to the DSP over the serial port (route "S").
#include "base/Messages.h"
#include "base/MeterLog.h"
#include "dsp/DspControl.h"
#include "dsp/DspTelemetry.h"
#include "dsp/DspWorkbench.h"

#include <QDoubleSpinBox>
#include <QPointer>
#include <QWidget>

class QAction;
class QCheckBox;
class QGroupBox;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QVBoxLayout;

class QLabel;
class QMdiSubWindow;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;

namespace tarnix {

class AppContext;
class DspGridModel;
class TDspMonitorPanel;
class TDspHistoryPanel;
class TDspDifferencesPanel;
class TfrmDspChart;

// What the window says while the controller does not answer (route "U").
constexpr const char* NoLinkText =
    "No Kelvox answers: the values are not known and cannot be changed until it is connected.";

class TfrmDSP : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDSP(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmDSP() override;

    // The toolbar's "DSP": the one window, created on first use as a maximised MDI child, then shown.
    static TfrmDSP* Open(AppContext& ctx);
    // Destroys the window at once (the tour; the ordinary close is delayed).
    void CloseNow();

    // What the window works on: the DSP's state and the rows, the last telemetry record, every change
    // sent (recorded, with undo and redo) and the meters over time, a mark at each change. The widgets
    // are the window's own; tests and the tour find them by their objectName.
    DspControl Control;
    DspTelemetry Telemetry;
    DspWorkbench Workbench;
    MeterLog Meters;
    DspChangeMarks MarkRuns; // which changes share a mark on the chart

    // The MDI sub-window the window lives in (nullptr when shown on its own).
    QMdiSubWindow* subWindow() const { return SubWindow; }

    // The check boxes in the order of DspSwitchParams.
    std::array<QCheckBox*, DspSwitchCount> Switches() const;
    // The value editor now open, or nullptr.
    QDoubleSpinBox* OpenValueEditor() const { return editor_; }
    bool Closing() const { return closing_; }
    // The values can be known: over the serial port always, through the controller while it answers.
    bool ValuesKnown() const;

    // Scheduler slots.
    void ReadDspStatus();   // 30
    void ReadPowerScale();  // 32
    void RestoreParam();    // 35
    void CopyToBackup();    // 36
    void ReadTelemetry();   // 39
    void SelectColourSet(); // 41
    void SendParamValue();  // 42
    bool SendSerialParam(uint8_t param, uint8_t value);

    // A value changed in a row's value editor as the user changes it (the tour and the benchmarks):
    // the rows of the parameter show it at once, and the change goes out as the editor's would.
    void ChangeValue(int row, double editorValue);

    // Ctrl+Z and Ctrl+Shift+Z: nullopt when the earlier value went out, else why not (also shown).
    // Where the DSP holds another value than the history has (after the change for undo, before it for
    // redo), the question is put first and the answer decides; while it is open the question is returned.
    std::optional<std::string> UndoClick();
    std::optional<std::string> RedoClick();
    // The side panel at the history or the differences; the differences read the DSP's stored set again
    // at the next status.
    void ShowHistory();
    void ShowDifferences();
    // The chart window, opened on first use.
    TfrmDspChart* OpenChart();
    TfrmDspChart* Chart() const;
    // What the undo, redo and send buttons may do now.
    DspUndoState UndoState() const;
    // The differences list from the stored sets read so far and the parameter files on disk.
    void RefreshDifferences();

public slots:
    void Timer_DSPTimer();
    void Timer_TelemTimer();
    void Timer_CloseTimer();
    void RzBitBtn_WidthClick();
    void RzBitBtn_ModeClick();
    void RzBitBtn_BkpClick();
    void RzBitBtn_CloseClick();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMdiSubWindow* SubWindow = nullptr;

    QScrollArea* ScrollBox;
    QLabel* RzLabel_Telem;
    QLabel* RzLabel_NoLink; // why the values are empty
    QCheckBox* RzChBx_Denoiser;
    QCheckBox* RzChBx_NoiseBlank;
    QCheckBox* RzChBx_AutoNotch;
    QCheckBox* RzChBx_ManualNotch;
    QCheckBox* RzChBx_VoxQsk;
    QCheckBox* RzChBx_SpeechComp;
    QPushButton* RzBitBtn_Width;
    QPushButton* RzBitBtn_Mode;
    QPushButton* RzBitBtn_Green;
    QPushButton* RzBitBtn_Yellow;
    QPushButton* RzBitBtn_Red;
    QPushButton* RzBitBtn_Bkp;
    QCheckBox* RzChBox_LockXparams;
    QCheckBox* RzChBox_Lock;
    QPushButton* RzBitBtn_Close;
    QPushButton* RzBitBtn_Help;
    // Left, middle and right grid, with their models and editor menus.
    std::array<QTableView*, DspGridCount> Grids{};
    std::array<DspGridModel*, DspGridCount> Models{};
    std::array<QMenu*, DspGridCount> EditorMenus{};
    std::array<QAction*, DspGridCount> MI_Set254{};
    std::array<QAction*, DspGridCount> MI_SetBackup{};
    TDspMonitorPanel* Monitor;
    // The workbench: its row of buttons, the side panel with the history and the differences from the
    // parameter files, and the chart window.
    QLabel* RzLabel_Workbench; // the last change recorded, or why an undo, redo or send did not go out
    QPushButton* RzBitBtn_Undo;
    QPushButton* RzBitBtn_Redo;
    QPushButton* RzBitBtn_History;
    QPushButton* RzBitBtn_Differences;
    QPushButton* RzBitBtn_Chart;
    QSplitter* Splitter;
    QTabWidget* TabWorkbench;
    TDspHistoryPanel* HistoryPanel;
    TDspDifferencesPanel* DifferencesPanel;
    QTimer* Timer_DSP;
    QTimer* Timer_Telem;
    QTimer* Timer_Close;

    void buildControls();
    void buildStrip(QVBoxLayout* top);
    QGroupBox* buildSwitches();
    void buildGrids(QVBoxLayout* top);
    void connectControls();
    // Shows whether the values are known, when that changes.
    void followLink();
    // A row's value editor opens enabled: its value is known and the parameter not locked.
    bool rowEditable(int row) const;
    void switchClicked(int i, bool checked);
    void colourClicked(uint8_t colour);
    void updateSwitchesAndButtons();
    void updateColourLooks();
    void showStatusOutcome(const DspControl::StatusOutcome& out);
    void buildWorkbench(QVBoxLayout* top);
    void showPanel();
    void connectWorkbench();
    void changeRecorded(const DspChangeRecord& r);
    void showWorkbenchText(const QString& text, bool refused);
    void sendFileValue();
    void writeIntoFiles();
    void updateUndoButtons();
    std::optional<std::string> undoStep(DspChangeKind kind);
    std::optional<std::string> showUndoOutcome(DspChangeKind kind, const DspUndoOutcome& o);
    // Route "S": whether the last change reached the port, shown on the route label.
    void showSerialResult(bool sent);
    void refreshParam(int param);
    void editorOpened(QDoubleSpinBox* editor, int grid, int row);
    // A typed value as its edit is committed: true when it is taken, false when it is refused (the
    // window has said why).
    bool typedValueTaken(const QString& text);
    void editorChanged(double value);

    AppContext& ctx_;
    QPointer<TfrmDspChart> chart_;
    QPointer<QDoubleSpinBox> editor_;
    Messages::Withdraw undoQuestion_; // an undo's or redo's question still open
    int editorGrid_ = 0;
    bool closing_ = false;
    bool final_ = false;
    bool valuesKnown_ = true;
    bool serialSent_ = true; // the last route "S" change reached the port
};

// The one DSP window, while it exists.
extern TfrmDSP* frmDSP;

} // namespace tarnix
