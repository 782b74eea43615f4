/*
 * Shows one grid's slice of DspControl's parameter tables to a view. Its rows come from
 * Tables[grid], and its value cells check LastValue, which is indexed by the grid-wide row number.
 * Colours, alignment and screen-reader text come out as roles of data(). Only the value column is
 * editable. rowsChanged maps grid-wide row numbers to this model's rows and emits dataChanged for
 * them, while setValuesKnown and allChanged repaint every row.
 */
#include "dsp/DspGridModel.h"

#include <QColor>

namespace tarnix {

namespace {

const QColor Maroon(0x80, 0x00, 0x00);

QColor rgb(const DspRgb& c) {
    return QColor(c.r, c.g, c.b);
}

} // namespace

DspGridModel::DspGridModel(DspControl& control, int grid, QObject* parent)
    : QAbstractTableModel(parent), c_(control), grid_(grid) {}

// A flat table: children of any valid index have no rows.
int DspGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(c_.Tables[static_cast<size_t>(grid_)].size());
}

int DspGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : DspColCount;
}

QVariant DspGridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const titles[DspColCount] = {"No", "Parameter name", "value", "enc"};
    return section >= 0 && section < DspColCount ? QVariant(titles[section]) : QVariant();
}

Qt::ItemFlags DspGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == DspColValue)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant DspGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const DspGridRecord& r = c_.Tables[static_cast<size_t>(grid_)][static_cast<size_t>(index.row())];
    // Rows with XPARAM equal to 1 draw their name and value in red.
    const bool extra = r.XPARAM == 1;
    switch (index.column()) {
    case DspColNo:
        if (role == Qt::DisplayRole)
            return r.USERNO;
        if (role == Qt::ForegroundRole)
            return Maroon;
        break;
    case DspColName:
        if (role == Qt::DisplayRole)
            return QString::fromStdString(r.PARAMNAME);
        if (role == Qt::ForegroundRole && extra)
            return QColor(Qt::red);
        break;
    case DspColValue: {
        // Parameters for which usesGreen is true get a green background and black text, unless the
        // row is an XPARAM row.
        const bool green = c_.usesGreen(r.PARAMNO);
        if (role == Qt::DisplayRole)
            return valueKnown(index.row()) ? QString::fromStdString(r.DISPLAYVALUE) : QString();
        if (role == Qt::AccessibleTextRole)
            return valueKnown(index.row()) ? QString::fromStdString(r.DISPLAYVALUE)
                                           : QString("value not known");
        if (role == Qt::EditRole)
            return r.VALUE;
        if (role == Qt::BackgroundRole && green)
            return rgb(DspMoneyGreen);
        if (role == Qt::ForegroundRole)
            return extra ? QColor(Qt::red) : green ? QColor(Qt::black) : QColor(Qt::blue);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    }
    case DspColEnc:
        if (role == Qt::DisplayRole)
            return QString::fromStdString(DspEncoderText(r.ENCODER));
        // A screen reader says what the empty cell means.
        if (role == Qt::AccessibleTextRole)
            return r.ENCODER == 0 ? QString("no encoder")
                                  : "encoder " + QString::fromStdString(DspEncoderText(r.ENCODER));
        // Encoders numbered 9 and up are drawn black and the rest maroon, so encoder 3 is maroon.
        if (role == Qt::ForegroundRole)
            return r.ENCODER >= 9 ? QColor(Qt::black) : Maroon;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        break;
    }
    return {};
}

bool DspGridModel::valueKnown(int modelRow) const {
    // rowNumber is 1-based, so 1 is subtracted. If a grid's first row were 20, model row 0 would
    // read LastValue[19].
    return valuesKnown_ && c_.LastValue[static_cast<size_t>(rowNumber(modelRow) - 1)] != DspUnknown;
}

void DspGridModel::setValuesKnown(bool known) {
    // An unchanged flag returns early, so no needless repaint of the whole grid.
    if (known == valuesKnown_)
        return;
    valuesKnown_ = known;
    allChanged();
}

void DspGridModel::reset() {
    beginResetModel();
    endResetModel();
}

// Rows outside this grid are skipped. If a grid began at row 20, row 23 would become model row 3,
// and all four columns of it are refreshed.
void DspGridModel::rowsChanged(const std::vector<int>& rows) {
    for (int row : rows)
        if (dspGridOfRow(row) == grid_) {
            const int m = row - dspFirstRowOfGrid(grid_);
            emit dataChanged(index(m, 0), index(m, DspColCount - 1));
        }
}

void DspGridModel::allChanged() {
    // Guards an empty grid, where index(-1, ...) would be invalid.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, DspColCount - 1));
}

} // namespace tarnix
