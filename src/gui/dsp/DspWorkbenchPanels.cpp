/*
 * Builds the history and differences panels of the DSP window from a DspWorkbench they only read.
 * DspHistoryModel keeps rows_, a list of indexes into the bench's change records, newest first and
 * filtered to one parameter number or, with filter 0, all. reload rebuilds that list, appended
 * puts the newest record on top, and stacksChanged redraws the bold, italic and colour marks that
 * follow the undo stack. TDspHistoryPanel owns that model, the parameter combo that sets its
 * filter, and the text naming the next undo and redo. DspDifferencesModel holds a vector of file
 * differences that TDspDifferencesPanel swaps in whole, keeping the selected row number where it
 * still exists.
 */
#include "dsp/DspWorkbenchPanels.h"

#include "base/WallClock.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include <map>

namespace tarnix {

namespace {

// A read-only grid with whole-row single selection, shared by both panels.
QTableView* plainGrid(QWidget* parent, const char* name, QAbstractItemModel* model) {
    auto* v = new QTableView(parent);
    v->setObjectName(name);
    v->setModel(model);
    v->verticalHeader()->hide();
    // Fixed row heights: ten thousand rows cost no more to show than twenty.
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->verticalHeader()->setDefaultSectionSize(18);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setWordWrap(false);
    v->horizontalHeader()->setStretchLastSection(true);
    // The arrows move inside the list; Tab and Shift+Tab go on to the next control.
    v->setTabKeyNavigation(false);
    return v;
}

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// --- history -------------------------------------------------------------------------------------

DspHistoryModel::DspHistoryModel(const DspWorkbench& bench, QObject* parent)
    : QAbstractTableModel(parent), bench_(bench) {}

int DspHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DspHistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Columns;
}

QVariant DspHistoryModel::headerData(int section, Qt::Orientation o, int role) const {
    // The titles are indexed by section, so their order must follow the column constants.
    static const char* const titles[Columns] = {"Time", "Kind",   "No",    "Parameter", "Set",
                                                "Mode", "Before", "After", "Route",     "Sent"};
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= Columns)
        return {};
    return titles[section];
}

const DspChangeRecord& DspHistoryModel::record(int row) const {
    // rows_ stores positions in bench_.records(), not copies; at() throws on a row outside rows_.
    return bench_.records()[rows_.at(static_cast<size_t>(row))];
}

QVariant DspHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const DspChangeRecord& r = record(index.row());
    if (role == Qt::ToolTipRole && index.column() == Time)
        return text(localTimeText(r.timeMs));
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        // today_ is taken at the last reload, so the choice between time only and date plus time
        // follows that day, not the moment of painting.
        case Time: {
            // The time of day; the date too for another day's changes.
            const std::string when = localTimeText(r.timeMs);
            return text(when.substr(0, 10) == today_ ? when.substr(11, 8) : when.substr(0, 16));
        }
        case No:
            return r.param;
        case Name:
            return text(r.name);
        case Set:
            return DspColourName(r.colour);
        case Mode:
            return DspModeGroupName(r.modeGroup);
        case Before:
            return text(r.beforeText);
        case After:
            return text(r.afterText);
        case Route:
            return QString(QChar(dspRouteLetter(r.route)));
        case Sent:
            return r.sent ? "yes" : "no";
        case Kind:
            return DspChangeKindName(r.kind);
        }
    }
    const DspUndoStack& stack = bench_.stack();
    if (role == Qt::FontRole) {
        QFont f;
        // Bold marks the record the next undo would reverse; italic marks records already undone.
        f.setBold(stack.nextUndo() && stack.nextUndo()->id == r.id);
        f.setItalic(stack.undone(r.id));
        return f;
    }
    if (role == Qt::ForegroundRole) {
        // An unsent record stays red even when undone, since this test comes before the grey one.
        if (!r.sent)
            return QColor(Qt::red);
        if (stack.undone(r.id))
            return QColor(Qt::gray);
    }
    if (role == Qt::TextAlignmentRole && (index.column() == Before || index.column() == After))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

void DspHistoryModel::setFilter(int param) {
    // Any filter change resets the whole model through reload.
    filter_ = param;
    reload();
}

void DspHistoryModel::reload() {
    beginResetModel();
    today_ = localDateText(wallClockMs());
    rows_.clear();
    const auto& all = bench_.records();
    rows_.reserve(all.size());
    // Walking backwards puts the newest record in row 0; "i-- > 0" stops after index 0 without the
    // unsigned counter wrapping. With 3 records i runs 2, 1, 0.
    for (size_t i = all.size(); i-- > 0;)
        if (filter_ == 0 || all[i].param == filter_)
            rows_.push_back(i);
    endResetModel();
}

void DspHistoryModel::appended() {
    const auto& all = bench_.records();
    // Only the last record counts as new. A record hidden by the filter adds no row, yet the marks
    // are still redrawn because the undo stack moved.
    if (all.empty() || (filter_ != 0 && all.back().param != filter_)) {
        stacksChanged();
        return;
    }
    beginInsertRows({}, 0, 0);
    // Row 0 gets index size - 1, the record just appended, so newest-first order holds without a
    // reset.
    rows_.insert(rows_.begin(), all.size() - 1);
    endInsertRows();
    stacksChanged();
}

void DspHistoryModel::stacksChanged() {
    // Every row's font and colour roles are reported changed, since one new record can move the
    // next-undo mark and the undone state of any earlier row.
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, Columns - 1), {Qt::FontRole, Qt::ForegroundRole});
}

TDspHistoryPanel::TDspHistoryPanel(const DspWorkbench& bench, QWidget* parent)
    : QWidget(parent), bench_(bench) {
    setObjectName("DspHistoryPanel");
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Parameter:", this));
    ComboBox_Param = new QComboBox(this);
    ComboBox_Param->setObjectName("ComboBox_Param");
    ComboBox_Param->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(ComboBox_Param, 1);
    top->addLayout(row);
    RzLabel_Next = new QLabel(this);
    RzLabel_Next->setObjectName("RzLabel_Next");
    RzLabel_Next->setWordWrap(true);
    top->addWidget(RzLabel_Next);
    RzLabel_Refused = new QLabel(this);
    RzLabel_Refused->setObjectName("RzLabel_Refused");
    RzLabel_Refused->setWordWrap(true);
    RzLabel_Refused->setStyleSheet("color: red;");
    RzLabel_Refused->hide();
    top->addWidget(RzLabel_Refused);
    Model = new DspHistoryModel(bench, this);
    Grid_History = plainGrid(this, "Grid_History", Model);
    Grid_History->setAccessibleName("Changes sent to the DSP");
    // These widths follow the column order of DspHistoryModel.
    const int widths[DspHistoryModel::Columns] = {72, 56, 28, 128, 46, 40, 50, 50, 40, 34};
    for (int c = 0; c < DspHistoryModel::Columns; ++c)
        Grid_History->setColumnWidth(c, widths[c]);
    top->addWidget(Grid_History, 1);
    connect(ComboBox_Param, &QComboBox::currentIndexChanged, this,
            [this](int i) { Model->setFilter(i < 0 ? 0 : ComboBox_Param->itemData(i).toInt()); });
    reload();
}

void TDspHistoryPanel::reload() {
    // fillFilter goes first. It rebuilds the combo under a signal blocker and leaves the model's
    // filter as it was, so Model->reload then reloads with that filter.
    fillFilter();
    Model->reload();
    updateNext();
}

void TDspHistoryPanel::fillFilter() {
    std::map<int, std::string> params;
    for (const DspChangeRecord& r : bench_.records())
        params.try_emplace(r.param, r.name);
    const int current = Model->filter();
    // Blocked signals stop clear() and addItem() from calling setFilter with passing indexes.
    const QSignalBlocker block(ComboBox_Param);
    ComboBox_Param->clear();
    ComboBox_Param->addItem("All parameters", 0);
    for (const auto& [p, name] : params)
        ComboBox_Param->addItem(QString::number(p) + " " + text(name), p);
    // findData gives -1 when the current filter is no longer listed; max turns that into index 0,
    // "All parameters".
    ComboBox_Param->setCurrentIndex(std::max(0, ComboBox_Param->findData(current)));
}

void TDspHistoryPanel::recorded(const DspChangeRecord& r) {
    // A record for a parameter not yet in the combo refills it, so the new number can be chosen.
    if (ComboBox_Param->findData(r.param) < 0)
        fillFilter();
    Model->appended();
    // A change that was recorded hides the last refusal message.
    RzLabel_Refused->hide();
    updateNext();
}

void TDspHistoryPanel::showRefusal(const QString& why) {
    RzLabel_Refused->setText(why);
    // An empty reason hides the label instead of leaving an empty red line.
    RzLabel_Refused->setVisible(!why.isEmpty());
}

void TDspHistoryPanel::dspValuesChanged() {
    updateNext();
}

void TDspHistoryPanel::updateNext() {
    const DspUndoStack& s = bench_.stack();
    // Where the DSP holds another value than the history has, the line says so: the undo (redo) will ask.
    auto line = [this](DspChangeKind kind, const DspChangeRecord* r) {
        if (!r)
            return QString("nothing");
        QString l = text(DspChangeLabel(*r));
        if (const auto q = bench_.Question(kind))
            l += " (asks first: " +
                 (q->now ? "the DSP holds " +
                               text(DspChangeValueText(r->param, bench_.multiplierOf(r->param), *q->now))
                         : QString("what the DSP holds is not known")) +
                 ")";
        return l;
    };
    QString t = "Undo: " + line(DspChangeKind::Undo, s.nextUndo());
    t += "\nRedo: " + line(DspChangeKind::Redo, s.nextRedo());
    const DspHistoryRead& read = bench_.lastRead();
    // Torn and damaged lines of the history files are summed into one count.
    if (read.tornLines + read.damagedLines > 0)
        t += QString("\n%1 damaged line(s) of the history files were skipped.")
                 .arg(read.tornLines + read.damagedLines);
    if (!bench_.writeError().empty())
        t += "\nThe history file cannot be written: " + text(bench_.writeError());
    RzLabel_Next->setText(t);
}

// --- differences ---------------------------------------------------------------------------------

int DspDifferencesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DspDifferencesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Columns;
}

QVariant DspDifferencesModel::headerData(int section, Qt::Orientation o, int role) const {
    static const char* const titles[Columns] = {"No", "Parameter", "Set", "Mode", "DSP", "File"};
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= Columns)
        return {};
    return titles[section];
}

QVariant DspDifferencesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const DspFileDifference& d = rows_[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case No:
            return d.param;
        case Name:
            return text(d.name);
        case Set:
            return DspColourName(d.colour);
        case Mode:
            return DspModeGroupName(d.modeGroup);
        case Dsp:
            return text(d.dspText);
        case File:
            return text(d.fileText);
        }
    }
    if (role == Qt::TextAlignmentRole && (index.column() == Dsp || index.column() == File))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ForegroundRole && index.column() == Dsp)
        return QColor(Qt::blue);
    return {};
}

// The vector is replaced whole, so the model is reset rather than patched row by row.
void DspDifferencesModel::setDifferences(std::vector<DspFileDifference> d) {
    beginResetModel();
    rows_ = std::move(d);
    endResetModel();
}

TDspDifferencesPanel::TDspDifferencesPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("DspDifferencesPanel");
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    RzLabel_Compared = new QLabel(this);
    RzLabel_Compared->setObjectName("RzLabel_Compared");
    RzLabel_Compared->setWordWrap(true);
    top->addWidget(RzLabel_Compared);
    Model = new DspDifferencesModel(this);
    Grid_Differences = plainGrid(this, "Grid_Differences", Model);
    Grid_Differences->setAccessibleName("Differences from the parameter files");
    const int widths[DspDifferencesModel::Columns] = {30, 170, 50, 44, 56, 56};
    for (int c = 0; c < DspDifferencesModel::Columns; ++c)
        Grid_Differences->setColumnWidth(c, widths[c]);
    top->addWidget(Grid_Differences, 1);
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    RzBitBtn_ReadAgain = button("RzBitBtn_ReadAgain", "Read the DSP again");
    RzBitBtn_SendFileValue = button("RzBitBtn_SendFileValue", "Send the file's value");
    RzBitBtn_WriteFiles = button("RzBitBtn_WriteFiles", "Write the DSP's values into the files");
    RzBitBtn_CompareFiles = button("RzBitBtn_CompareFiles", "Compare parameter files...");
    auto* buttons = new QGridLayout;
    buttons->addWidget(RzBitBtn_ReadAgain, 0, 0);
    buttons->addWidget(RzBitBtn_SendFileValue, 0, 1);
    buttons->addWidget(RzBitBtn_WriteFiles, 1, 0);
    buttons->addWidget(RzBitBtn_CompareFiles, 1, 1);
    top->addLayout(buttons);
    RzLabel_Result = new QLabel(this);
    RzLabel_Result->setObjectName("RzLabel_Result");
    RzLabel_Result->setWordWrap(true);
    top->addWidget(RzLabel_Result);
}

void TDspDifferencesPanel::setDifferences(std::vector<DspFileDifference> d, const QString& compared) {
    // The row number is read before the reset. It is selected again only if the new list is long
    // enough, even though that row may now hold another parameter.
    const int row = Grid_Differences->currentIndex().row();
    Model->setDifferences(std::move(d));
    if (row >= 0 && row < Model->rowCount())
        Grid_Differences->selectRow(row);
    RzLabel_Compared->setText(compared);
    // Writing files and sending a file's value both need at least one difference.
    RzBitBtn_WriteFiles->setEnabled(Model->rowCount() > 0);
    RzBitBtn_SendFileValue->setEnabled(Model->rowCount() > 0);
}

// The pointer aims into the model's vector and is no longer valid after the next setDifferences.
const DspFileDifference* TDspDifferencesPanel::selected() const {
    const int row = Grid_Differences->currentIndex().row();
    if (row < 0 || row >= Model->rowCount())
        return nullptr;
    return &Model->differences()[static_cast<size_t>(row)];
}

void TDspDifferencesPanel::showResult(const QString& t, bool failed) {
    // An empty style sheet puts back the default text colour after a failure.
    RzLabel_Result->setStyleSheet(failed ? QString("color: red;") : QString());
    RzLabel_Result->setText(t);
}

} // namespace tarnix
