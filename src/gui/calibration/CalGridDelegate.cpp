/*
 * Draws and edits the calibration grid's cells. paint picks a look by column, and checks the row's
 * id and watts through the model, the same test the dataset uses for its spoken text. displayText
 * formats every double with two decimals in the given locale, and createEditor offers an editor
 * only in the watts column.
 */
#include "calibration/CalGridDelegate.h"

#include "calibration/CalColumns.h"

#include <QDoubleSpinBox>
#include <QPainter>

namespace tarnix {

namespace {
const QColor SkyBlue(166, 202, 240), Aqua(0, 255, 255), Maroon(128, 0, 0), Silver(192, 192, 192);
} // namespace

void CalGridDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const QAbstractItemModel* m = index.model();
    const int id = m->index(index.row(), CalColumnId).data().toInt();
    const double watts = m->index(index.row(), CalColumnWatts).data().toDouble();
    // This is tested before the column styles, so an empty watts cell never takes the default
    // look; for example, id 3 with 0.00 W is drawn silver.
    if (index.column() == CalColumnWatts && watts == 0 && id != 1) {
        p->fillRect(o.rect, Silver);
        p->setPen(Qt::black);
        p->drawText(o.rect.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, "no data");
        return;
    }
    if (index.column() == CalColumnId || index.column() == CalColumnAdc) {
        p->fillRect(o.rect, index.column() == CalColumnId ? SkyBlue : Aqua);
        // The dotted maroon frame stands in for the default focus drawing, which these columns
        // skip.
        if (o.state & QStyle::State_HasFocus) {
            p->setPen(QPen(Maroon, 1, Qt::DotLine));
            p->drawRect(o.rect.adjusted(0, 0, -1, -1));
        }
        p->setPen(Maroon);
        p->drawText(o.rect.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignRight, o.text);
        return;
    }
    QStyledItemDelegate::paint(p, o, index);
}

QString CalGridDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    if (value.typeId() == QMetaType::Double)
        return locale.toString(value.toDouble(), 'f', 2);
    return QStyledItemDelegate::displayText(value, locale);
}

QWidget* CalGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    // A null editor keeps the id and ADC cells from being edited even when an edit trigger fires.
    if (index.column() != CalColumnWatts)
        return nullptr;
    auto* e = new QDoubleSpinBox(parent);
    e->setObjectName("WattsEditor");
    e->setDecimals(2);
    e->setRange(0, 20000);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    e->setFrame(false);
    (void)option;
    return e;
}

} // namespace tarnix
