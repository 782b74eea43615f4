/*
 * Serves the calibration grid's cells from a standard item model, changing only what a screen
 * reader hears for an empty watts cell.
 */
#include "calibration/CalDataset.h"

#include "calibration/CalColumns.h"

namespace tarnix {

QVariant CalDataset::data(const QModelIndex& index, int role) const {
    if (role == Qt::AccessibleTextRole && index.column() == CalColumnWatts) {
        const int id = this->index(index.row(), CalColumnId).data().toInt();
        const double watts = this->index(index.row(), CalColumnWatts).data().toDouble();
        // Id 1 is the zero point, so its zero watts count as data.
        if (watts == 0 && id != 1)
            return QString("no data");
    }
    return QStandardItemModel::data(index, role);
}

} // namespace tarnix
