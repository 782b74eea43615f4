/*
 * Feeds a table view with the rows of the I2C task grid, edits their label, operation, group and
 * address cells through combo-box pick lists, and paints a band header over the grid's column
 * header. setRows replaces every row at once, and setData edits one cell or one data bit. The Data
 * column is never stored: it is worked out from the sixteen bits each time it is read. One enabled
 * flag decides the text and header colours, and setEnabledLook repaints every cell and header when
 * it changes.
 */
#include "diagnostics/I2cTaskModel.h"

#include <QColor>
#include <QComboBox>
#include <QHeaderView>
#include <QPainter>

namespace tarnix {

namespace {

// Silver is the text colour of the disabled grid, maroon that of the enabled headers, and blue
// that of the enabled band captions.
const QColor Silver(0xC0, 0xC0, 0xC0);
const QColor Maroon(0x80, 0x00, 0x00);
const QColor Blue(0x00, 0x00, 0xFF);

// The parameter type is deduced, so any sequence of string_view-convertible texts works. The
// explicit size means the texts need not end in a null.
QStringList textsOf(const auto& texts) {
    QStringList out;
    for (std::string_view t : texts)
        out << QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    return out;
}

} // namespace

void I2cTaskModel::setRows(std::vector<I2cTaskRow> rows) {
    // A full reset makes views drop every index they held. Groups are clamped here so that no
    // out-of-range group from the input is ever shown.
    beginResetModel();
    rows_ = std::move(rows);
    for (I2cTaskRow& r : rows_)
        r.group = clampGroup(r.group);
    endResetModel();
}

void I2cTaskModel::setEnabledLook(bool enabled) {
    enabled_ = enabled;
    // With no rows, index(rowCount() - 1, ...) would be invalid, so only the headers are
    // signalled, since their colour also follows enabled_.
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, TaskColumnCount - 1));
    emit headerDataChanged(Qt::Horizontal, 0, TaskColumnCount - 1);
}

int I2cTaskModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no cell has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int I2cTaskModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : TaskColumnCount;
}

QVariant I2cTaskModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    // The row is indexed unchecked, so the view must pass only rows below rowCount().
    const I2cTaskRow& r = rows_[static_cast<size_t>(index.row())];
    const int c = index.column();
    // Check columns answer only the check state, so they show no text. For example, column
    // TaskColBit15 (6) stands for bit 15, and column 21 for bit 15 - (21 - 6) = 0.
    if (c >= TaskColBit15) {
        if (role == Qt::CheckStateRole)
            return r.bits[static_cast<size_t>(taskColumnBit(c))] ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (c) {
        case TaskColNo:
            return r.id;
        case TaskColLabel:
            return QString::fromStdString(r.label);
        case TaskColOperation:
            return QString::fromStdString(r.op);
        case TaskColGroup:
            // The editor gets the plain number; the display shows groupCellText's text instead.
            if (role == Qt::EditRole)
                return r.group;
            return QString::fromStdString(groupCellText(r));
        case TaskColAddress:
            return QString::fromStdString(r.addr);
        case TaskColData:
            // Four upper-case hex digits with leading zeros, so a data word of 0x2a reads "002A".
            return QString("%1").arg(datawordOfBits(r.bits), 4, 16, QChar('0')).toUpper();
        }
        return {};
    case Qt::ForegroundRole:
        if (!enabled_ || (c == TaskColGroup && groupCellSilver(r)))
            return Silver;
        return {};
    case Qt::TextAlignmentRole:
        if (c == TaskColNo || c == TaskColGroup)
            return static_cast<int>(Qt::AlignCenter);
        return {};
    default:
        return {};
    }
}

bool I2cTaskModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid())
        return false;
    I2cTaskRow& r = rows_[static_cast<size_t>(index.row())];
    const int c = index.column();
    // A bit edit signals the Data cell too, because the data word is worked out from the bits.
    if (c >= TaskColBit15) {
        if (role != Qt::CheckStateRole)
            return false;
        // Any state other than Qt::Checked, partially checked included, clears the bit.
        r.bits[static_cast<size_t>(taskColumnBit(c))] = value.toInt() == Qt::Checked;
        emit dataChanged(index, index);
        emit dataChanged(this->index(index.row(), TaskColData), this->index(index.row(), TaskColData));
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    switch (c) {
    case TaskColLabel:
        // Only the first TaskLabelWidth characters are kept.
        r.label = value.toString().left(TaskLabelWidth).toStdString();
        break;
    case TaskColOperation:
        r.op = value.toString().toStdString();
        break;
    case TaskColGroup:
        // The group is clamped as in setRows, so edits and loaded rows obey one range.
        r.group = clampGroup(value.toInt());
        break;
    case TaskColAddress:
        r.addr = value.toString().toStdString();
        break;
    default:
        // No and Data are not editable, so edits to them are refused.
        return false;
    }
    // The whole row is signalled because groupCellText and groupCellSilver take the whole row, so
    // changing one field can change how another cell looks.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), TaskColumnCount - 1));
    return true;
}

Qt::ItemFlags I2cTaskModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int c = index.column();
    // Check columns are checkable, the four text columns are editable, and No and Data can only be
    // selected.
    if (c >= TaskColBit15)
        f |= Qt::ItemIsUserCheckable;
    else if (c == TaskColLabel || c == TaskColOperation || c == TaskColGroup || c == TaskColAddress)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant I2cTaskModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    // The colour is answered before the display text, so every header section, bits included,
    // follows the enabled look.
    if (role == Qt::ForegroundRole)
        return enabled_ ? Maroon : Silver;
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TaskColNo:
        return "No";
    case TaskColLabel:
        return "Label";
    case TaskColOperation:
        return "Operation";
    case TaskColGroup:
        return "Group";
    case TaskColAddress:
        return "     A2 A1 A0";
    case TaskColData:
        return "Data";
    default:
        // Check columns are headed by their bit in two digits: column 6 reads "15" and column 21
        // reads "00".
        return QString("%1").arg(taskColumnBit(section), 2, 10, QChar('0'));
    }
}

QWidget* I2cPickListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const {
    auto* box = new QComboBox(parent);
    // The operation column gets the operation texts, and any other column handed to this delegate
    // gets the address texts.
    box->addItems(index.column() == TaskColOperation ? textsOf(PcaOperationTexts) : textsOf(AddressTexts));
    // An address held outside the pin lines stays one of the choices, so that the editor keeps it.
    const QString held = index.data(Qt::EditRole).toString();
    if (index.column() == TaskColAddress && heldAddressValue(held.toStdString()))
        box->addItem(held);
    return box;
}

void I2cPickListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    // findText returns -1 for a value not in the list, which leaves the combo box with no current
    // item.
    box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString(), Qt::MatchExactly));
}

void I2cPickListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    // The chosen text goes in as a string under EditRole, which setData stores for the operation
    // and address columns.
    model->setData(index, box->currentText(), Qt::EditRole);
}

I2cBandHeader::I2cBandHeader(QHeaderView* columns, QWidget* parent) : QWidget(parent), columns_(columns) {
    setObjectName("I2cBandHeader");
    // Repainting on every resize or geometry change keeps the bands lined up with the column
    // widths.
    connect(columns_, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(columns_, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
}

void I2cBandHeader::setEnabledLook(bool enabled) {
    enabled_ = enabled;
    update();
}

QSize I2cBandHeader::sizeHint() const {
    // One line of text plus 6 pixels; the width is only nominal.
    return {100, fontMetrics().height() + 6};
}

void I2cBandHeader::paintEvent(QPaintEvent*) {
    struct Band {
        int first, last;
        const char* caption;
    };
    static const Band bands[] = {{TaskColNo, TaskColNo, ""},
                                 {TaskColLabel, TaskColGroup, "Kelvox soft key organisation"},
                                 {TaskColAddress, TaskColAddress, "Address"},
                                 {TaskColData, TaskColumnCount - 1, "16 bit data word"}};
    QPainter p(this);
    // Where the column header starts, in this widget (the two are siblings).
    const int offset = columns_->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    for (const Band& b : bands) {
        int x0 = -1, x1 = -1;
        // A band runs from the left edge of its first visible column to the right edge of its
        // last. Hidden columns are skipped, and a band whose columns are all hidden is not drawn.
        // Viewport positions include horizontal scrolling.
        for (int c = b.first; c <= b.last; ++c) {
            if (columns_->isSectionHidden(c))
                continue;
            const int left = columns_->sectionViewportPosition(c);
            if (x0 < 0)
                x0 = left;
            x1 = left + columns_->sectionSize(c);
        }
        if (x0 < 0)
            continue;
        // One pixel comes off each size because drawRect's one-pixel outline reaches one pixel
        // past the width: columns from x 0 to 40 give a rect 39 wide that is outlined over the
        // pixels 0 to 39.
        QRect r(offset + x0, 0, x1 - x0 - 1, height() - 1);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(r);
        p.setPen(enabled_ ? Blue : Silver);
        // The first band's caption is empty, so only its frame shows.
        p.drawText(r, Qt::AlignCenter, b.caption);
    }
}

} // namespace tarnix
