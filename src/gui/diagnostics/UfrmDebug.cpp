/*
 * Shows two lists the controller reports about itself, its variables and registers in the left
 * grid and its I/O ports in the right, and refreshes them on a button click or from a periodic
 * timer. A click goes through directExchange, which runs the work on the link. The timer asks the
 * context for the refresh-lists slot, whose callback in debugEntry calls RefreshDebugLists. Both
 * paths end in RequestDebugList, which asks the reader for one list, keeps the parsed items in
 * items_ and rebuilds the grid with fill. DebugCellDelegate paints every cell from data kept in
 * item roles. FormCreate must run before storeLayout writes anything, and it loads the column
 * widths, splitter position, refresh period and auto flags from the context's settings.
 */
#include "diagnostics/UfrmDebug.h"

#include "base/Messages.h"
#include "link/UUsb.h"
#include "shell/AppContext.h"
#include "shell/UIniData.h"
#include "shell/WindowRegistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tarnix {

// Points to the one live window, or is null. The constructor sets it, and the destructor or
// closeEvent clears it. The slot callbacks and the close request in debugEntry reach the window
// only through this pointer.
TfrmDebug* frmDebug = nullptr;

namespace {

// What a cell is and what its row holds.
enum Role { KindRole = Qt::UserRole, TypeRole, ShowAsRole, ValueRole };
// The kind in KindRole tells the delegate how to draw a cell. The row's type, show-as and raw
// value are copied into every cell of the row, so the delegate can rebuild the row's data from any
// one index.
enum CellKind { IdCell, NameCell, ValueCell };

constexpr int ValueColumnSlack = 21; // frame and scroll bar room beside the value column
// Teal draws the Id column and the value labels. Navy draws value text when the formatter asks for
// it, NameBlue draws names, and TextGreen draws plain values of text rows.
const QColor Teal(0, 128, 128);
const QColor Navy(0, 0, 128);
const QColor NameBlue(0, 0, 255);
const QColor TextGreen(0, 128, 0);

// Gives the slot in items_ and fitted_: 0 for variables, 1 for ports or any other list.
size_t at(DebugList list) {
    return list == DebugList::Vars ? 0 : 1;
}

// Builds a grid with no selection, no editing and no row header, with one column per heading and
// rows 6 px taller than the font. The DebugCellDelegate it installs does all the cell painting.
QTableWidget* makeGrid(QWidget* parent, const char* name, const QStringList& heads) {
    auto* g = new QTableWidget(0, static_cast<int>(heads.size()), parent);
    g->setObjectName(name);
    g->setTabKeyNavigation(false); // arrows inside, Tab out
    g->setHorizontalHeaderLabels(heads);
    g->verticalHeader()->hide();
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionMode(QAbstractItemView::NoSelection);
    g->setItemDelegate(new DebugCellDelegate(g));
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
    return g;
}

// Fits a column to its contents (to its heading while there are no rows), but never narrower than
// atLeast; gives the width the contents need.
int widenToContents(QTableWidget* g, int column, int atLeast) {
    // The column is fitted first and measured next, so the return value is the contents' width
    // even when atLeast wins. For example, contents of 40 with atLeast 80 set the column to 80 and
    // return 40.
    g->resizeColumnToContents(column);
    const int fits = g->columnWidth(column);
    g->setColumnWidth(column, std::max(atLeast, fits));
    return fits;
}

// Makes one cell carrying its kind together with the row's type, show-as and raw value, so it can
// be painted without looking up items_.
QTableWidgetItem* cell(CellKind kind, const QString& text, const TVarDataObj& o) {
    auto* i = new QTableWidgetItem(text);
    i->setData(KindRole, kind);
    i->setData(TypeRole, QString::fromStdString(o.VarType));
    i->setData(ShowAsRole, QString::fromStdString(o.ShowAs));
    i->setData(ValueRole, QString::fromStdString(o.Value));
    return i;
}

// Rebuilds only the fields the formatter and the text-row test read (type, show-as, value) from a
// cell's roles; every other field keeps its default.
TVarDataObj rowOf(const QModelIndex& index) {
    TVarDataObj o;
    o.VarType = index.data(TypeRole).toString().toStdString();
    o.ShowAs = index.data(ShowAsRole).toString().toStdString();
    o.Value = index.data(ValueRole).toString().toStdString();
    return o;
}

// A value cell's parts in the rectangle: drawn with the painter, or only measured without one. Gives
// where the last part ends.
int valueParts(QPainter* p, const QRect& r, const QFont& font, const QColor& rowColour,
               const TVarDataObj& o) {
    // The formatter decides whether the value is one plain run or labelled parts, and which colour
    // the value text takes.
    const DebugCell c = FormatDebugValue(o);
    const int x = r.left() + 2;
    QFont italic = font;
    italic.setItalic(true);
    QFont bold = font;
    bold.setBold(true);
    // draw paints only when a painter is given, but always returns the text's advance in the given
    // font, so paint and sizeHint share one layout.
    auto draw = [&](int left, const std::string& text, const QFont& f, const QColor& colour) {
        const QString t = QString::fromStdString(text);
        if (p) {
            p->setFont(f);
            p->setPen(colour);
            p->drawText(QRect(left, r.top(), std::max(0, r.right() - left), r.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, t);
        }
        return QFontMetrics(f).horizontalAdvance(t);
    };
    // A plain value is a single run in the row colour (green for text rows), starting 2 px in from
    // the cell's left edge.
    if (c.plain)
        return x + draw(x, c.text, font, rowColour);
    const QColor textColour = c.colour == DebugTextColour::Navy ? Navy : QColor(Qt::black);
    int end = x;
    // A labelled part starts its value at least DebugLabelWidthPx after the label's start, so
    // values line up in a column unless a label is wider than that.
    if (!c.label.empty()) {
        const int w = draw(x, c.label, italic, Teal);
        const int left = x + std::max(DebugLabelWidthPx, w);
        end = left + draw(left, c.text, bold, textColour);
    }
    if (!c.label2.empty()) {
        // The binary form's column; a 16-bit hexadecimal value in a large font pushes it right.
        const int left = std::max(r.left() + DebugBinaryColumnPx, end + 6);
        const int w = draw(left, c.label2, italic, Teal);
        const int second = left + std::max(DebugLabelWidthPx, w);
        end = second + draw(second, c.text2, bold, textColour);
    }
    // With no labelled parts, end stays at x, so the cell measures as the 2 px indent only.
    return end;
}

} // namespace

// The base colour is filled first because the default item painting is not called. save and
// restore keep the pen and font changes out of the next cell.
void DebugCellDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    p->save();
    p->fillRect(option.rect, option.palette.base());
    const TVarDataObj o = rowOf(index);
    const QColor rowColour = DebugRowIsText(o) ? TextGreen : QColor(Qt::black);
    const QRect r = option.rect;
    // Id cells are drawn left-aligned in teal. Name cells are right-aligned in blue with 6 px kept
    // free on the right, so they sit against the value. Any other kind is drawn as a value.
    switch (index.data(KindRole).toInt()) {
    case IdCell:
        p->setPen(Teal);
        p->drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        break;
    case NameCell:
        p->setPen(NameBlue);
        p->drawText(r.adjusted(0, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter, index.data().toString());
        break;
    default:
        valueParts(p, r, option.font, rowColour, o);
        break;
    }
    p->restore();
}

// Only value cells change width. Their parts are measured in a rectangle 2^20 px wide so that
// nothing is clipped, and 6 px are added. The height stays the default, and the colour passed does
// not affect the measurement.
QSize DebugCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.data(KindRole).toInt() == ValueCell)
        size.setWidth(
            valueParts(nullptr, QRect(0, 0, 1 << 20, size.height()), option.font, Qt::black, rowOf(index)) +
            6);
    return size;
}

// Builds the widgets and the wiring only; FormCreate applies the settings later. frmDebug points
// to this window from here on.
TfrmDebug::TfrmDebug(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName("frmDebug");
    setWindowTitle("ATmega2560 internal variable display");
    // Closing deletes the widget, which runs the destructor that clears frmDebug.
    setAttribute(Qt::WA_DeleteOnClose);
    frmDebug = this;

    GridA = makeGrid(this, "Grid_Vars", {"Id", "Name  ", "   Value"});
    GridB = makeGrid(this, "Grid_Ports", {"   Name", "   Value"});
    GridA->setAccessibleName("Controller variables");
    GridB->setAccessibleName("Ports");
    HeaderA = new QLabel("User specified variables and registers", this);
    HeaderB = new QLabel("I/O ports", this);
    for (QLabel* h : {HeaderA, HeaderB}) {
        QFont f = h->font();
        f.setBold(true);
        h->setFont(f);
    }
    // Each pane is a header label above its grid, without margins.
    auto pane = [this](QLabel* head, QTableWidget* grid) {
        auto* w = new QWidget(this);
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(head);
        v->addWidget(grid);
        return w;
    };
    RzSplitter_Debug = new QSplitter(Qt::Horizontal, this);
    RzSplitter_Debug->setObjectName("RzSplitter_Debug");
    QWidget* paneA = pane(HeaderA, GridA);
    paneA->setMinimumWidth(MinSplitterPosition); // the splitter refuses narrower positions
    RzSplitter_Debug->addWidget(paneA);
    RzSplitter_Debug->addWidget(pane(HeaderB, GridB));
    // Neither grid can be hidden by dragging the handle to an edge.
    RzSplitter_Debug->setChildrenCollapsible(false);
    // eventFilter uses the splitter's resize events to apply the stored position once the splitter
    // is wide enough.
    RzSplitter_Debug->installEventFilter(this);
    // Grid A keeps its width when the window changes size; grid B takes the rest.
    RzSplitter_Debug->setStretchFactor(0, 0);
    RzSplitter_Debug->setStretchFactor(1, 1);

    RzBitBtn_All = new QPushButton("All", this);
    RzBitBtn_All->setObjectName("RzBitBtn_All");
    RzBitBtn_Var = new QPushButton("Var", this);
    RzBitBtn_Var->setObjectName("RzBitBtn_Var");
    RzCheckBox_AutoVars = new QCheckBox("Auto variables", this);
    RzCheckBox_AutoVars->setObjectName("RzCheckBox_AutoVars");
    RzCheckBox_AutoPorts = new QCheckBox("Auto ports", this);
    RzCheckBox_AutoPorts->setObjectName("RzCheckBox_AutoPorts");
    RzSpinEdit_DebugRefresh = new QDoubleSpinBox(this);
    RzSpinEdit_DebugRefresh->setObjectName("RzSpinEdit_DebugRefresh");
    RzSpinEdit_DebugRefresh->setRange(0.2, 100);
    RzSpinEdit_DebugRefresh->setSingleStep(0.1);
    RzSpinEdit_DebugRefresh->setDecimals(1);
    RzSpinEdit_DebugRefresh->setValue(2);
    RzSpinEdit_DebugRefresh->setSuffix(" s");
    RzBitBtn_ExitDebug = new QPushButton("Exit debug", this);
    RzBitBtn_ExitDebug->setObjectName("RzBitBtn_ExitDebug");
    Timer_refresh = new QTimer(this);
    Timer_refresh->setObjectName("Timer_refresh");

    auto* bar = new QHBoxLayout;
    bar->addWidget(RzBitBtn_All);
    bar->addWidget(RzBitBtn_Var);
    bar->addSpacing(12);
    bar->addWidget(RzCheckBox_AutoVars);
    bar->addWidget(RzCheckBox_AutoPorts);
    bar->addWidget(new QLabel("Refresh", this));
    bar->addWidget(RzSpinEdit_DebugRefresh);
    bar->addStretch();
    bar->addWidget(RzBitBtn_ExitDebug);
    auto* box = new QVBoxLayout(this);
    box->addLayout(bar);
    box->addWidget(RzSplitter_Debug, 1);

    connect(RzBitBtn_All, &QPushButton::clicked, this, [this] { RzBitBtn_AllClick(); });
    connect(RzBitBtn_Var, &QPushButton::clicked, this, [this] { RzBitBtn_VarClick(); });
    connect(RzCheckBox_AutoVars, &QCheckBox::clicked, this, [this] { RzCheckBox_AutoVarsClick(); });
    connect(RzCheckBox_AutoPorts, &QCheckBox::clicked, this, [this] { RzCheckBox_AutoPortsClick(); });
    connect(RzSpinEdit_DebugRefresh, &QDoubleSpinBox::valueChanged, this,
            [this] { RzSpinEdit_DebugRefreshChange(); });
    connect(Timer_refresh, &QTimer::timeout, this, [this] { Timer_refreshTimer(); });
    connect(RzBitBtn_ExitDebug, &QPushButton::clicked, this, [this] { RzBitBtn_ExitDebugClick(); });
    // Moving the handle refits both value columns and stores the new position and widths.
    connect(RzSplitter_Debug, &QSplitter::splitterMoved, this, [this] {
        fitValueColumns();
        storeLayout();
    });
    for (QTableWidget* g : {GridA, GridB}) {
        g->installEventFilter(this);
        // Only a change to an Id or name column refits and stores. fitValueColumns blocks the
        // header signals while it sets the value widths, so its own changes do not come back here.
        connect(g->horizontalHeader(), &QHeaderView::sectionResized, this, [this, g](int section) {
            if (section == g->columnCount() - 1)
                return; // the value column follows the others
            fitValueColumns();
            storeLayout();
        });
    }
}

bool TfrmDebug::eventFilter(QObject* watched, QEvent* e) {
    // The value columns take the rest of their grid whenever a grid changes its size.
    if (e->type() == QEvent::Resize && (watched == GridA || watched == GridB))
        fitValueColumns();
    // The stored position is applied once, and only when the splitter is wider than it. Clearing
    // pendingSplitter_ first lets storeLayout record positions again. For example, position 400
    // with a 1000 px splitter and a 5 px handle gives sizes 400 and 595.
    if (e->type() == QEvent::Resize && watched == RzSplitter_Debug && pendingSplitter_ > 0 &&
        RzSplitter_Debug->width() > pendingSplitter_) {
        const int position = pendingSplitter_;
        pendingSplitter_ = 0;
        RzSplitter_Debug->setSizes(
            {position, RzSplitter_Debug->width() - position - RzSplitter_Debug->handleWidth()});
        fitValueColumns();
    }
    // No event is consumed; each one still reaches the watched widget.
    return QWidget::eventFilter(watched, e);
}

// Clears the global only if it still points here, since closeEvent may already have cleared it.
TfrmDebug::~TfrmDebug() {
    if (frmDebug == this)
        frmDebug = nullptr;
}

// Returns null when there is no MDI area. On first use it creates the window, applies the settings
// and wraps the window in a subwindow deleted on close; later calls reuse that window. Either way
// the window is maximised, raised and made active.
TfrmDebug* TfrmDebug::Open(AppContext& ctx) {
    QMdiArea* area = ctx.mdiArea();
    if (!area)
        return nullptr;
    if (!frmDebug) {
        auto* w = new TfrmDebug(ctx);
        w->FormCreate();
        QMdiSubWindow* sub = area->addSubWindow(w);
        sub->setObjectName("frmDebug_SubWindow");
        sub->setAttribute(Qt::WA_DeleteOnClose);
        w->SubWindow = sub;
    }
    frmDebug->SubWindow->showMaximized();
    frmDebug->SubWindow->raise();
    area->setActiveSubWindow(frmDebug->SubWindow);
    return frmDebug;
}

void TfrmDebug::FormCreate() {
    const TRegIniData& s = ctx_.reg();
    // The stored widths, but never narrower than the columns' headings (a larger font needs more): with
    // no rows yet, a column fitted to its contents fits its heading.
    widenToContents(GridA, 0, std::max(10, s.DebugIdColWidthA));
    widenToContents(GridA, 1, std::max(10, s.DebugVarNameColWidthA));
    widenToContents(GridB, 0, std::max(10, s.DebugVarNameColWidthB));
    // The position is applied once the splitter has its width (see eventFilter).
    pendingSplitter_ = std::max(MinSplitterPosition, s.DebugSplitterPosition);
    {
        // Blocking signals keeps the change handlers from writing the same values straight back to
        // the settings. The timer is set once, afterwards, by updateTimer.
        const QSignalBlocker b1(RzSpinEdit_DebugRefresh), b2(RzCheckBox_AutoVars), b3(RzCheckBox_AutoPorts);
        // The stored refresh is in tenths of a second, clamped to 2..1000, which is the spin box's
        // 0.2..100 s range; for example, 25 shows as 2.5 s.
        RzSpinEdit_DebugRefresh->setValue(std::clamp(s.DebugRefresh, 2, 1000) / 10.0);
        RzCheckBox_AutoVars->setChecked(s.DebugAutoVars);
        RzCheckBox_AutoPorts->setChecked(s.DebugAutoPorts);
    }
    updateTimer();
    // Each window starts with a freshly constructed reader.
    reader_ = DebugListReader();
    fitValueColumns();
    // From here on, storeLayout may write; layout changes made during setup leave the stored
    // values alone.
    storeLayout_ = true;
}

void TfrmDebug::updateTimer() {
    // Converts seconds to milliseconds, e.g. 2.5 s gives 2500 ms. The timer runs while either auto
    // box is checked and stops when both are clear.
    Timer_refresh->setInterval(static_cast<int>(std::lround(RzSpinEdit_DebugRefresh->value() * 1000)));
    if (RzCheckBox_AutoVars->isChecked() || RzCheckBox_AutoPorts->isChecked()) {
        if (!Timer_refresh->isActive())
            Timer_refresh->start();
    } else {
        Timer_refresh->stop();
    }
}

void TfrmDebug::Timer_refreshTimer() {
    // The tick itself exchanges nothing. It asks for the refresh slot, and only while the link is
    // up.
    if (ctx_.linkUp())
        ctx_.request(SlotRefreshDebugLists);
}

void TfrmDebug::RefreshDebugLists() {
    if (RzCheckBox_AutoVars->isChecked())
        RequestDebugList(DebugList::Vars);
    // Ports are skipped when the variables exchange has started a close.
    if (RzCheckBox_AutoPorts->isChecked() && !closing_)
        RequestDebugList(DebugList::Ports);
}

void TfrmDebug::RequestDebugList(DebugList list) {
    // busy_ keeps a second exchange from starting while one waits for its reply. The callback
    // given to the reader reports closing_, so a close asked meanwhile can end the wait.
    if (busy_ || closing_)
        return;
    busy_ = true;
    const DebugExchange e = reader_.RequestDebugList(ctx_.usb(), list, [this] { return closing_; });
    busy_ = false;
    // Items and grid are replaced only when a reply came and its parse asks for a refill;
    // otherwise the grid keeps its last contents.
    if (e.replied && e.parse.refill()) {
        items_[at(list)] = e.parse.items;
        fill(list);
    }
    if (e.warning != DebugWarning::None && !closing_)
        showWarning(e.warning);
    // closeEvent postponed a close that came during the exchange. The close is retried from the
    // event loop after this call returns, when busy_ is already false.
    if (closeAfterExchange_) {
        closeAfterExchange_ = false;
        QTimer::singleShot(0, this, [this] { SubWindow ? SubWindow->close() : close(); });
    }
}

void TfrmDebug::showWarning(DebugWarning w) {
    messages().warning(DebugWarningText(w));
}

void TfrmDebug::fill(DebugList list) {
    // Only the variables grid has an Id column, so columns run 0..2 for variables and 0..1 for
    // ports. Setting the row count to the list size drops any extra old rows, and setItem replaces
    // the rest.
    QTableWidget* g = list == DebugList::Vars ? GridA : GridB;
    const std::vector<TVarDataObj>& items = items_[at(list)];
    g->setRowCount(static_cast<int>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        const TVarDataObj& o = items[i];
        const int row = static_cast<int>(i);
        int col = 0;
        if (list == DebugList::Vars)
            g->setItem(row, col++, cell(IdCell, QString::number(o.Index), o));
        g->setItem(row, col++, cell(NameCell, QString::fromStdString(o.Name), o));
        g->setItem(row, col, cell(ValueCell, QString::fromStdString(DebugValueText(o)), o));
    }
    fitNameColumns(list);
}

// When a list first comes in, its id and name columns widen to show them whole (as a larger font needs),
// and grid A's pane to show its values, up to half the window; what the user sets afterwards stays.
void TfrmDebug::fitNameColumns(DebugList list) {
    bool& fitted = fitted_[at(list)];
    QTableWidget* g = list == DebugList::Vars ? GridA : GridB;
    // Runs once per list, and an empty reply does not count, so the first non-empty list decides
    // the widths.
    if (fitted || g->rowCount() == 0)
        return;
    fitted = true;
    // Fitted to their contents, never narrower than they were.
    auto widen = [g](int column) { return widenToContents(g, column, g->columnWidth(column)); };
    const int value = g->columnCount() - 1;
    for (int c = 0; c < value; ++c)
        widen(c);
    if (list != DebugList::Vars) {
        fitValueColumns();
        return;
    }
    // The need is the slack plus the value contents plus every other column's width.
    int need = ValueColumnSlack + widen(value);
    for (int c = 0; c < value; ++c)
        need += g->columnWidth(c);
    const QList<int> sizes = RzSplitter_Debug->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // Grid A's pane only grows: it must be narrower than the need, and the need must fit in half
    // of both panes. For example, with a total of 1200, a pane of 400 and a need of 500, the sizes
    // become 500 and 700; a need of 700 leaves the split as it is.
    if (sizes.size() == 2 && need > sizes[0] && need <= total / 2) {
        RzSplitter_Debug->setSizes({need, total - need});
        storeLayout();
    }
    fitValueColumns();
}

const std::vector<TVarDataObj>& TfrmDebug::Items(DebugList list) const {
    return items_[at(list)];
}

// The QPointer lets the queued work find the window gone if it was deleted before the link came
// free. Ports are skipped once a close has begun, as in RefreshDebugLists.
void TfrmDebug::directExchange(bool vars, bool ports) {
    if (busy_ || closing_)
        return;
    // Straight from the click when the link is free, else as soon as the transaction that holds it
    // ends.
    QPointer<TfrmDebug> self(this);
    ctx_.runOnLink("RefreshDebugLists", [self, vars, ports] {
        if (self && vars)
            self->RequestDebugList(DebugList::Vars);
        if (self && ports && !self->closing_)
            self->RequestDebugList(DebugList::Ports);
    });
}

void TfrmDebug::RzBitBtn_AllClick() {
    directExchange(true, true);
}

void TfrmDebug::RzBitBtn_VarClick() {
    directExchange(true, false);
}

void TfrmDebug::RzCheckBox_AutoVarsClick() {
    // Each auto box writes its flag to the settings and saves them at once, then starts or stops
    // the timer to match.
    ctx_.reg().DebugAutoVars = RzCheckBox_AutoVars->isChecked();
    ctx_.settings().SaveDebugOptions();
    updateTimer();
}

void TfrmDebug::RzCheckBox_AutoPortsClick() {
    ctx_.reg().DebugAutoPorts = RzCheckBox_AutoPorts->isChecked();
    ctx_.settings().SaveDebugOptions();
    updateTimer();
}

void TfrmDebug::RzSpinEdit_DebugRefreshChange() {
    // Stores the period back in tenths, e.g. 2.5 s gives 25, the inverse of FormCreate's
    // conversion.
    ctx_.reg().DebugRefresh = static_cast<int>(std::lround(RzSpinEdit_DebugRefresh->value() * 10));
    ctx_.settings().SaveDebugOptions();
    updateTimer();
}

void TfrmDebug::RzBitBtn_ExitDebugClick() {
    if (SubWindow)
        SubWindow->close();
    else
        close();
}

void TfrmDebug::fitValueColumns() {
    // The value columns take what the other columns and the slack leave, but never less than 60
    // px. For example, grid A 600 wide with Id 40 and name 150 gives 600 - 40 - 150 - 21 = 389.
    const int a = GridA->width() - GridA->columnWidth(0) - GridA->columnWidth(1) - ValueColumnSlack;
    const int b = GridB->width() - GridB->columnWidth(0) - ValueColumnSlack;
    const QSignalBlocker ba(GridA->horizontalHeader()), bb(GridB->horizontalHeader());
    GridA->setColumnWidth(2, std::max(60, a));
    GridB->setColumnWidth(1, std::max(60, b));
}

void TfrmDebug::storeLayout() {
    // Does nothing before FormCreate ends or after closeEvent.
    if (!storeLayout_)
        return;
    ctx_.reg().DebugIdColWidthA = GridA->columnWidth(0);
    ctx_.reg().DebugVarNameColWidthA = GridA->columnWidth(1);
    ctx_.reg().DebugVarNameColWidthB = GridB->columnWidth(0);
    const QList<int> sizes = RzSplitter_Debug->sizes();
    // The splitter position is recorded only after the pending one has been applied and only when
    // the first pane has a width, so an unplaced splitter leaves the stored position alone.
    if (pendingSplitter_ == 0 && !sizes.isEmpty() && sizes[0] > 0)
        ctx_.reg().DebugSplitterPosition = sizes[0];
    ctx_.settings().SaveDebugWidths();
}

void TfrmDebug::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    fitValueColumns();
    // The layout is stored only while the window is visible, so resizes before it is shown write
    // nothing.
    if (isVisible())
        storeLayout();
}

void TfrmDebug::closeEvent(QCloseEvent* e) {
    if (busy_) {
        // An exchange is waiting for its reply: it ends now, and the window closes after it.
        closing_ = true;
        closeAfterExchange_ = true;
        e->ignore();
        return;
    }
    // The timer stops and closing_ is set first, so no refresh starts a new exchange during the
    // close.
    Timer_refresh->stop();
    closing_ = true;
    // The reset is an exchange of its own: at once when the link is free, else after the one under way.
    AppContext* ctx = &ctx_;
    ctx_.runOnLink("ResetDevice", [ctx] {
        if (ctx->linkUp())
            ctx->usb().ResetDevice();
    });
    // The final layout is stored, then storing is switched off so later resizes during teardown
    // write nothing.
    storeLayout();
    storeLayout_ = false;
    items_[0].clear();
    items_[1].clear();
    // Cleared here as well as in the destructor, so an Open that comes before the deletion builds
    // a fresh window.
    if (frmDebug == this)
        frmDebug = nullptr;
    e->accept();
}

WindowEntry debugEntry() {
    // Describes the window to the shell: a tool bar button, a View menu item on Ctrl+3, and an MDI
    // child. The slot runs RefreshDebugLists only while the window exists, and a close request
    // goes through the Exit button's handler.
    WindowEntry e;
    e.windowClass = "TfrmDebug";
    e.place = "ToolBar1";
    e.item = "RzBitBtn_Debug";
    e.menuPlace = "Menu_View";
    e.menuItem = "MI_Debug";
    e.menuCaption = "Debug (controller variables)";
    e.shortcut = "Ctrl+3";
    e.caption = "Debug";
    e.kind = WindowKind::MdiChild;
    e.open = [](AppContext& c) { TfrmDebug::Open(c); };
    e.slotOps = {
        {SlotRefreshDebugLists, [] { frmDebug->RefreshDebugLists(); }, [] { return frmDebug != nullptr; }}};
    e.requestClose = [] {
        if (frmDebug)
            frmDebug->RzBitBtn_ExitDebugClick();
    };
    return e;
}

} // namespace tarnix
