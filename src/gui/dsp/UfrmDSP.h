#pragma once
// The DSP control window: the receive switches, mode, width and colour set, every user parameter in
// three grids with their pop-up value editors, and the monitor displays below. It works through the
// controller over USB (route "U") or straight to the DSP over the serial port (route "S").
#include "base/MeterLog.h"
#include "dsp/DspControl.h"
#include "dsp/DspTelemetry.h"
#include "dsp/DspWorkbench.h"

#include <QAbstractTableModel>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QStyledItemDelegate>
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
class TfrmDSP;
class TDspMonitorPanel;
class TDspHistoryPanel;
class TDspDifferencesPanel;
class TfrmDspChart;

// The columns the grids show.
enum DspGridColumn { DspColNo = 0, DspColName = 1, DspColValue = 2, DspColEnc = 3, DspColCount = 4 };

// One grid's table of records, with the drawing rules of its cells as roles.
class DspGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DspGridModel(DspControl& control, int grid, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The grid's row number (1..59) of a model row.
    int rowNumber(int modelRow) const { return dspFirstRowOfGrid(grid_) + modelRow; }
    void reset();
    void rowsChanged(const std::vector<int>& rows);
    void allChanged();

    // A value cell shows its value only when it is known: a status (or an edit) has given it, and the
    // values as a whole are known (setValuesKnown; false while the controller the values come from
    // does not answer). Otherwise the cell is empty.
    bool valueKnown(int modelRow) const;
    void setValuesKnown(bool known);

private:
    DspControl& c_;
    int grid_;
    bool valuesKnown_ = true;
};

// The pop-up value editor of a "value" column, with its right-click menu.
class DspValueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    DspValueDelegate(TfrmDSP* window, int grid, QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

protected:
    // Return takes a typed value before the delegate's own handling can turn it back unsaid.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TfrmDSP* w_;
    int grid_;
};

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

    DspControl Control;
    DspTelemetry Telemetry;
    // Every change sent, recorded, with undo and redo; and the meters over time, a mark at each change.
    DspWorkbench Workbench;
    MeterLog Meters;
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

    // Ctrl+Z and Ctrl+Shift+Z: nullopt when the earlier value went out, else why not (also shown).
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
    friend class DspValueDelegate;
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
    int editorGrid_ = 0;
    bool closing_ = false;
    bool final_ = false;
    bool valuesKnown_ = true;
    bool serialSent_ = true; // the last route "S" change reached the port
};

// The one DSP window, while it exists.
extern TfrmDSP* frmDSP;

} // namespace tarnix
