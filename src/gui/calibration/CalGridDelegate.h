#pragma once
// The calibration window's grid colours: the id and ADC columns on their own backgrounds in maroon, and
// a row without watts (other than the zero point) silver with "no data"; watts are edited in a plain
// number field with two decimals.
#include <QStyledItemDelegate>

namespace tarnix {

class CalGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QString displayText(const QVariant& value, const QLocale& locale) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

} // namespace tarnix
