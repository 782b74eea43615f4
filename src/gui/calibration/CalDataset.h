#pragma once
// The calibration window's grid rows; a screen reader hears a point without watts as the grid shows
// it, "no data".
#include <QStandardItemModel>

namespace tarnix {

class CalDataset : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;
    QVariant data(const QModelIndex& index, int role) const override;
};

} // namespace tarnix
