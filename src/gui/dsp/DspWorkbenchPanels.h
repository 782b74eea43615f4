#pragma once
// The DSP window's workbench panels: the change history (newest first, filterable by parameter, the
// change the next undo reverts in bold, undone ones greyed) and the differences between the DSP's stored
// sets and the parameter files.
#include "dsp/DspWorkbench.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace tarnix {

class DspHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Kind, No, Name, Set, Mode, Before, After, Route, Sent, Columns };
    explicit DspHistoryModel(const DspWorkbench& bench, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    // Only this parameter's changes (0: all).
    void setFilter(int param);
    int filter() const { return filter_; }
    // The records again from the workbench; and one more at its end.
    void reload();
    void appended();
    // The undo and redo stacks changed: the rows are drawn again.
    void stacksChanged();
    // The record of a row.
    const DspChangeRecord& record(int row) const;

private:
    const DspWorkbench& bench_;
    int filter_ = 0;
    std::vector<size_t> rows_; // indexes into bench_.records(), newest first
    std::string today_;        // the local date when the rows were last made
};

class TDspHistoryPanel : public QWidget {
    Q_OBJECT
public:
    TDspHistoryPanel(const DspWorkbench& bench, QWidget* parent = nullptr);

    QComboBox* ComboBox_Param; // "All parameters", then every parameter in the history
    QTableView* Grid_History;
    QLabel* RzLabel_Next;    // what undo and redo would send
    QLabel* RzLabel_Refused; // why the last undo or redo did not go out
    DspHistoryModel* Model;

    // The history was read (again).
    void reload();
    // A change was recorded.
    void recorded(const DspChangeRecord& r);
    void showRefusal(const QString& why);
    // A status came: what the DSP holds against the next undo and redo.
    void dspValuesChanged();

private:
    void fillFilter();
    void updateNext();

    const DspWorkbench& bench_;
};

class DspDifferencesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { No, Name, Set, Mode, Dsp, File, Columns };
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    void setDifferences(std::vector<DspFileDifference> d);
    const std::vector<DspFileDifference>& differences() const { return rows_; }

private:
    std::vector<DspFileDifference> rows_;
};

class TDspDifferencesPanel : public QWidget {
    Q_OBJECT
public:
    explicit TDspDifferencesPanel(QWidget* parent = nullptr);

    QLabel* RzLabel_Compared; // which files and which of the DSP's sets
    QTableView* Grid_Differences;
    QPushButton* RzBitBtn_ReadAgain;
    QPushButton* RzBitBtn_SendFileValue;
    QPushButton* RzBitBtn_WriteFiles;
    QPushButton* RzBitBtn_CompareFiles;
    QLabel* RzLabel_Result; // what the last action did, or why not
    DspDifferencesModel* Model;

    void setDifferences(std::vector<DspFileDifference> d, const QString& compared);
    // The difference of the current row, or nullptr.
    const DspFileDifference* selected() const;
    void showResult(const QString& text, bool failed);
};

} // namespace tarnix
