#pragma once
// "ATmega2560 internal variable display": the controller's own list of its variables and registers
// (grid A) and of its I/O ports (grid B), each value drawn as the controller asks (decimal,
// hexadecimal, binary or text), refreshed on demand ("All", "Var") or periodically (slot 37). An MDI
// child, opened maximised from the tool bar's "Debug".
#include "diagnostics/DebugLists.h"

#include <QStyledItemDelegate>
#include <QWidget>
#include <vector>

class QCheckBox;
class QCloseEvent;
class QDoubleSpinBox;
class QLabel;
class QMdiSubWindow;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTimer;

namespace tarnix {

class AppContext;
struct WindowEntry;

// Draws the Id, name and value cells of both grids.
class DebugCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A value cell is as wide as its drawn parts (the labels' columns and the bold values).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TfrmDebug : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDebug(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmDebug() override;

    // The tool bar's "Debug": creates the window on first use, then shows it maximised.
    static TfrmDebug* Open(AppContext& ctx);

    // Layout, refresh period and check boxes from the settings; the timer to match.
    void FormCreate();

    // Slot 37: the lists whose "Auto" box is checked, variables first.
    void RefreshDebugLists();
    // One exchange; its reply goes into grid A (variables) or B (ports).
    void RequestDebugList(DebugList list);

    void RzBitBtn_AllClick();
    void RzBitBtn_VarClick();
    void RzCheckBox_AutoVarsClick();
    void RzCheckBox_AutoPortsClick();
    void RzSpinEdit_DebugRefreshChange();
    void Timer_refreshTimer();
    void RzBitBtn_ExitDebugClick();

    // The items the grid shows now.
    const std::vector<TVarDataObj>& Items(DebugList list) const;
    DebugListReader& Reader() { return reader_; }
    bool Busy() const { return busy_; }

    QTableWidget* GridA;
    QTableWidget* GridB;
    QLabel* HeaderA;
    QLabel* HeaderB;
    QSplitter* RzSplitter_Debug;
    QPushButton* RzBitBtn_All;
    QPushButton* RzBitBtn_Var;
    QCheckBox* RzCheckBox_AutoVars;
    QCheckBox* RzCheckBox_AutoPorts;
    QDoubleSpinBox* RzSpinEdit_DebugRefresh;
    QPushButton* RzBitBtn_ExitDebug;
    QTimer* Timer_refresh;
    QMdiSubWindow* SubWindow = nullptr;

    // The narrowest grid A the splitter allows.
    static constexpr int MinSplitterPosition = 360;

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void fill(DebugList list);
    void updateTimer();
    void storeLayout();
    void fitValueColumns();
    void fitNameColumns(DebugList list);
    void showWarning(DebugWarning w);
    // Runs the exchanges outside the scheduler, holding its tick so that no slot purges the reply.
    void directExchange(bool vars, bool ports);

    AppContext& ctx_;
    DebugListReader reader_;
    std::vector<TVarDataObj> items_[2];
    bool closing_ = false;
    bool busy_ = false;
    bool closeAfterExchange_ = false;
    bool storeLayout_ = false;        // on once the window is initialised
    int pendingSplitter_ = 0;         // the stored position, until the splitter is wide enough to take it
    bool fitted_[2] = {false, false}; // a list's name columns were fitted to its first contents
};

extern TfrmDebug* frmDebug;

// The tool bar's "Debug" button, slot 37, the shutdown close and the tour stop.
WindowEntry debugEntry();

} // namespace tarnix
