#pragma once
// One parameter grid's table of records of the DSP window, with the drawing rules of its cells as roles.
#include "dsp/DspControl.h"

#include <QAbstractTableModel>
#include <vector>

namespace tarnix {

// The columns the grids show.
enum DspGridColumn { DspColNo = 0, DspColName = 1, DspColValue = 2, DspColEnc = 3, DspColCount = 4 };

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

} // namespace tarnix
