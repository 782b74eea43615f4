#pragma once
// The task grid's rows for a table view: "No", "Label", "Operation" (pick list), "Group",
// "     A2 A1 A0" (pick list), a hidden "Data" and the sixteen data word bits "15" .. "00" as check
// columns. A group above 4 becomes 4; the group cell of an operation without a group shows "X", and
// such cells and groups of 0 are drawn silver. With the grid disabled everything is drawn silver.
#include "diagnostics/I2cDevices.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QWidget>
#include <vector>

class QHeaderView;

namespace tarnix {

enum I2cTaskColumn {
    TaskColNo,
    TaskColLabel,
    TaskColOperation,
    TaskColGroup,
    TaskColAddress,
    TaskColData,
    TaskColBit15, // then bits 14 .. 0
    TaskColumnCount = TaskColBit15 + 16,
};
// The bit a check column stands for.
inline int taskColumnBit(int column) {
    return 15 - (column - TaskColBit15);
}

class I2cTaskModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit I2cTaskModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setRows(std::vector<I2cTaskRow> rows);
    const std::vector<I2cTaskRow>& rows() const { return rows_; }
    // Enabled: normal text, maroon headers; disabled: silver.
    void setEnabledLook(bool enabled);
    bool enabledLook() const { return enabled_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<I2cTaskRow> rows_;
    bool enabled_ = true;
};

// The pick lists of the operation and address cells.
class I2cPickListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// The bands over the grid's columns: (unnamed), "Kelvox soft key organisation", "Address",
// "16 bit data word"; they follow the column widths.
class I2cBandHeader : public QWidget {
    Q_OBJECT
public:
    I2cBandHeader(QHeaderView* columns, QWidget* parent);
    void setEnabledLook(bool enabled);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHeaderView* columns_;
    bool enabled_ = true;
};

} // namespace tarnix
