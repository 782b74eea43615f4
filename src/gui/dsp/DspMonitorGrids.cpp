/*
 * Models and delegates for the monitor's test-point table and its one-row gain table. Each model
 * holds a copy of its records and emits dataChanged when they are replaced. A delegate paints a
 * bar cell: a white base, tick marks every 40 pixels, then coloured rectangles whose place comes
 * from TestPointBarCell or GainBarCell. The test-point delegate gets its level through
 * BarValueRole, while the gain delegate reads the whole record from its model.
 */
#include "dsp/DspMonitorGrids.h"

#include <QColor>
#include <QPainter>

namespace tarnix {

namespace {

const QColor navy(0x00, 0x00, 0x80);
const QColor maroon(0x80, 0x00, 0x00);
const QColor blue(0x00, 0x00, 0xFF);
const QColor green(0x00, 0x80, 0x00);

QColor rgbColour(uint32_t rgb) {
    // Reads 0xRRGGBB, so 0x008000 gives red 0, green 128, blue 0.
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Pixels wanted by the bars: their last tick plus a little room.
constexpr int testPointBarWidth = TestPointTickEnd + 12;
constexpr int gainBarWidth = GainTickEnd + 4;

} // namespace

// Ticks are drawn at 40, 80, and so on, up to lastTick. With lastTick 200 that is five ticks, each
// TickLength pixels long at both the top and the bottom of the cell.
void drawBarTicks(QPainter* p, const QRect& cell, int lastTick) {
    p->setPen(Qt::black);
    for (int x = 40; x <= lastTick; x += 40) {
        const int px = cell.left() + x;
        p->drawLine(px, cell.top(), px, cell.top() + TickLength - 1);
        p->drawLine(px, cell.bottom() - TickLength + 1, px, cell.bottom());
    }
}

void drawBarCell(QPainter* p, const QRect& cell, const BarCell& c) {
    // The bar keeps c.inset pixels clear at the top and bottom, and a cell too low for that draws
    // nothing. The x0 and x1 values are offsets from the cell's left edge.
    const int h = cell.height() - 2 * c.inset;
    if (h <= 0)
        return;
    p->fillRect(QRect(cell.left() + c.x0, cell.top() + c.inset, c.x1 - c.x0, h), rgbColour(c.rgb));
}

// --- Test points -------------------------------------------------------------------------------------

TestPointModel::TestPointModel(QObject* parent) : QAbstractTableModel(parent) {
    // Starts from the display of a freshly built DspMonitor, so the table has contents before the
    // first telemetry frame.
    records_ = DspMonitor().display().points;
}

void TestPointModel::setRecords(const std::array<TestPointRecord, TelemetryTestPoints>& records) {
    records_ = records;
    emit dataChanged(index(0, 0), index(TelemetryTestPoints - 1, ColumnCount - 1));
}

void TestPointModel::setNameBlue(bool blue) {
    if (blue == nameBlue_)
        return;
    nameBlue_ = blue;
    // Only the name column's foreground changes, so only that column is signalled, and only for
    // that role.
    emit dataChanged(index(0, ColName), index(TelemetryTestPoints - 1, ColName), {Qt::ForegroundRole});
}

int TestPointModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : TelemetryTestPoints;
}

int TestPointModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TestPointModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= TelemetryTestPoints)
        return {};
    const TestPointRecord& r = records_[static_cast<size_t>(index.row())];
    const int col = index.column();
    if (role == Qt::DisplayRole) {
        switch (col) {
        case ColName:
            return QString::fromStdString(r.NAME);
        case ColHex:
            return QString::fromStdString(r.HEX);
        case ColPercent:
            return QString::fromStdString(r.PERCENT);
        case ColDb:
            // The dB, min, max and diff columns return numbers rather than strings, so the view
            // formats them.
            return r.DB;
        case ColMin:
            return r.MIN;
        case ColMax:
            return r.MAX;
        case ColDiff:
            return r.DIFF;
        default:
            return {};
        }
    }
    // The meter column shows no text. The delegate reads its level through this custom role.
    if (role == BarValueRole && col == ColMeter)
        return r.METER;
    // The bar cell shows no text; a screen reader says the level it draws.
    if (role == Qt::AccessibleTextRole && col == ColMeter)
        return QString("level %1 dB").arg(r.METER);
    if (role == Qt::ForegroundRole) {
        if (col == ColName)
            return nameBlue_ ? blue : green;
        if (col == ColDb)
            return maroon;
        return navy;
    }
    if (role == Qt::TextAlignmentRole && col != ColName)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TestPointModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const titles[ColumnCount] = {"test point", "hex", "%", "dB", "", "min", "max", "dif"};
    return section >= 0 && section < ColumnCount ? QString(titles[section]) : QVariant();
}

void TestPointBarDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QRect cell = option.rect;
    // The clip keeps bar cells that reach past the cell from painting into neighbouring columns.
    // The save and restore undo the pen and clip for the next cell.
    p->save();
    p->setClipRect(cell);
    p->fillRect(cell, option.palette.base());
    drawBarTicks(p, cell, TestPointTickEnd);
    const int meter = index.data(BarValueRole).toInt();
    // Cells 1 up to the level are drawn, so a level of 0 shows only the ticks.
    for (int a = 1; a <= meter; ++a)
        drawBarCell(p, cell, TestPointBarCell(a));
    p->restore();
}

QSize TestPointBarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // The width is fixed to the bar's own width, whatever the text size hint says.
    return {testPointBarWidth, s.height()};
}

// --- Gain --------------------------------------------------------------------------------------------

GainModel::GainModel(QObject* parent) : QAbstractTableModel(parent) {}

void GainModel::setRecord(const GainRecord& r) {
    record_ = r;
    emit dataChanged(index(0, 0), index(0, ColumnCount - 1));
}

int GainModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

int GainModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant GainModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() != 0)
        return {};
    if (role == Qt::AccessibleTextRole && index.column() == ColMeter)
        return QString("gain %1 dB").arg(record_.METER);
    // The meter column gives no DisplayRole text, so nothing is drawn under the bar. BarValueRole
    // returns the value of whichever column is asked.
    if (role == BarValueRole || (role == Qt::DisplayRole && index.column() != ColMeter)) {
        switch (index.column()) {
        case ColMeter:
            return record_.METER;
        case ColGain:
            return record_.GAIN;
        case ColAdc:
            return record_.ADCDB;
        case ColAgc:
            return record_.AGCDB;
        default:
            return {};
        }
    }
    return {};
}

QVariant GainModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const titles[ColumnCount] = {"gain", "AD603", "ADC", "AGC"};
    return section >= 0 && section < ColumnCount ? QString(titles[section]) : QVariant();
}

void GainBarDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QRect cell = option.rect;
    const auto* model = qobject_cast<const GainModel*>(index.model());
    p->save();
    p->setClipRect(cell);
    p->fillRect(cell, option.palette.base());
    drawBarTicks(p, cell, GainTickEnd);
    // If the model is not a GainModel, the cell shows only its ticks.
    if (model) {
        const GainRecord& r = model->record();
        // Every cell is drawn on each paint. GainBarCell decides each one from the gain, ADC and
        // AGC values together.
        for (int a = 1; a <= GainBarCells; ++a)
            drawBarCell(p, cell, GainBarCell(a, r.GAIN, r.ADCDB, r.AGCDB));
    }
    p->restore();
}

QSize GainBarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    return {gainBarWidth, s.height()};
}

} // namespace tarnix
