#include "dsp/UfrmDSP.h"

#include "dsp/DspGridModel.h"
#include "dsp/DspGridView.h"
#include "dsp/DspValueDelegate.h"
#include "dsp/DspValueEditor.h"

#include "base/Messages.h"
#include "base/Pacer.h"
#include "base/WallClock.h"
#include "config/UParams.h"
#include "config/UfrmParamCompare.h"
#include "dsp/DspMeters.h"
#include "dsp/DspMonitorPanel.h"
#include "dsp/DspWorkbenchPanels.h"
#include "dsp/StripChart.h"
#include "link/UUsb.h"
#include "shell/AppContext.h"
#include "shell/HelpLink.h"
#include "shell/UIniData.h"
#include "shell/VantorSerialPort.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

namespace tarnix {

TfrmDSP* frmDSP = nullptr;

namespace {

QColor rgb(const DspRgb& c) {
    return QColor(c.r, c.g, c.b);
}

const char* const GridSuffix[DspGridCount] = {"Left", "Mid", "Right"};
const char* const GridPlace[DspGridCount] = {"left", "middle", "right"};

// The width a label or button needs for the widest of the captions it shows, at its font: a minimum
// width below it would let a narrow window cut the caption. (A button's size hint is no guide: the
// style makes it at least 80 pixels wide, more than a one-letter caption needs.)
int widestFor(QWidget* w, const QStringList& captions) {
    const int padding = qobject_cast<QLabel*>(w) ? 2 * static_cast<QLabel*>(w)->frameWidth() + 8 : 24;
    int widest = 0;
    for (QString c : captions)
        widest = std::max(widest, w->fontMetrics().horizontalAdvance(c.remove('&')) + padding);
    return widest;
}

} // namespace

// --- the window --------------------------------------------------------------------------------------

TfrmDSP::TfrmDSP(AppContext& ctx, QWidget* parent)
    : QWidget(parent), Control(ctx.scheduler(), ctx.route), Workbench(Control, DspHistoryFolder()),
      Meters(DspMeterLog()), Timer_DSP(new QTimer(this)), Timer_Telem(new QTimer(this)),
      Timer_Close(new QTimer(this)), ctx_(ctx) {
    frmDSP = this;
    setObjectName("frmDSP");
    setWindowTitle("Vantor DSP control");
    buildControls();

    // Opening.
    Control.Open(DspParamInfosFrom(ctx_.params()));
    // The history of earlier evenings: the panel shows it and undo goes on from it.
    Workbench.open();
    Workbench.onRecorded = [this](const DspChangeRecord& r) { changeRecorded(r); };
    HistoryPanel->reload();
    updateUndoButtons();
    RzChBox_LockXparams->setChecked(true);
    Control.Route = ctx_.route;
    RzLabel_Telem->setText(DspRouteCaption(Control.Route));
    VantorSerialPort* port = &ctx_.serialPort();
    Control.serialWriter = [port](uint8_t b) { return port->write(b); };
    Control.serialDrain = [port] { return port->drain(); };
    // A port closed meanwhile (a direct load closes it) is opened again once for each change.
    Control.serialReady = [this, port] { return port->isOpen() || ctx_.openComPort(); };
    Control.serialResult = [this](bool sent) { showSerialResult(sent); };
    if (Control.Route == DspRoute::Serial)
        ctx_.openComPort();
    else
        ctx_.request(SlotReadPowerScale);
    LoadAD603TableAndReport(ctx_.params());
    Monitor->setAd603Table(ctx_.params().AD603Table);
    RzChBox_Lock->setChecked(false);
    Monitor->ZeroMaxMin();
    for (DspGridModel* m : Models)
        m->reset();
    updateColourLooks();
    RzBitBtn_Width->setText(dspWidthCaption(Control.CurWidth));
    RzBitBtn_Mode->setText(dspModeName(Control.CurMode));
    followLink();

    Timer_DSP->setInterval(500);
    Timer_Telem->setInterval(180);
    Timer_Close->setInterval(2300);
    Timer_Close->setSingleShot(true);
    connect(Timer_DSP, &QTimer::timeout, this, &TfrmDSP::Timer_DSPTimer);
    connect(Timer_Telem, &QTimer::timeout, this, &TfrmDSP::Timer_TelemTimer);
    connect(Timer_Close, &QTimer::timeout, this, &TfrmDSP::Timer_CloseTimer);
    Timer_DSP->start();
    Timer_Telem->start();
}

TfrmDSP::~TfrmDSP() {
    if (frmDSP == this)
        frmDSP = nullptr;
    if (undoQuestion_)
        undoQuestion_();
    // The chart and the panels show what the window's members hold: they go before them.
    delete chart_;
    delete TabWorkbench;
    TabWorkbench = nullptr;
    Workbench.onRecorded = nullptr;
    // The grids go first, while the window their editors report to is still whole.
    for (QTableView*& view : Grids) {
        delete view;
        view = nullptr;
    }
}

void TfrmDSP::buildControls() {
    Timer_DSP->setObjectName("Timer_DSP");
    Timer_Telem->setObjectName("Timer_Telem");
    Timer_Close->setObjectName("Timer_Close");

    // Everything sits in a scroll box, so that a main window smaller than the controls need still
    // reaches all of them.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The controls on the left, the workbench's side panel (when shown) on the right.
    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName("Splitter_Workbench");
    Splitter->setChildrenCollapsible(false);
    outer->addWidget(Splitter);
    ScrollBox = new QScrollArea(Splitter);
    ScrollBox->setObjectName("ScrollBox_DSP");
    ScrollBox->setWidgetResizable(true);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    // Not a stop of its own for Tab: it scrolls to the control that has the focus.
    ScrollBox->setFocusPolicy(Qt::NoFocus);
    Splitter->addWidget(ScrollBox);
    auto* content = new QWidget;
    content->setObjectName("DspContent");
    auto* top = new QVBoxLayout(content);
    top->setContentsMargins(4, 4, 4, 4);
    top->setSpacing(4);

    buildStrip(top);
    buildWorkbench(top);
    RzLabel_NoLink = new QLabel(this);
    RzLabel_NoLink->setObjectName("RzLabel_NoLink");
    RzLabel_NoLink->setStyleSheet("color: red;");
    RzLabel_NoLink->setVisible(false);
    top->addWidget(RzLabel_NoLink);
    buildGrids(top);
    Monitor = new TDspMonitorPanel(this);
    Monitor->setObjectName("DspMonitorPanel");
    top->addWidget(Monitor, 1);
    ScrollBox->setWidget(content);

    TabWorkbench = new QTabWidget(Splitter);
    TabWorkbench->setObjectName("TabWorkbench");
    HistoryPanel = new TDspHistoryPanel(Workbench, TabWorkbench);
    DifferencesPanel = new TDspDifferencesPanel(TabWorkbench);
    TabWorkbench->addTab(HistoryPanel, "History");
    TabWorkbench->addTab(DifferencesPanel, "Differences from the parameter files");
    TabWorkbench->setAccessibleName("History and differences");
    // The tabs below their pages: Tab goes down through the page shown and then to the tabs, the last
    // stop of the window, as the panel reads from top to bottom.
    TabWorkbench->setTabPosition(QTabWidget::South);
    QWidget::setTabOrder(DifferencesPanel->RzBitBtn_CompareFiles, TabWorkbench->tabBar());
    Splitter->addWidget(TabWorkbench);
    Splitter->setStretchFactor(0, 3);
    Splitter->setStretchFactor(1, 2);
    TabWorkbench->hide();

    connectControls();
    connectWorkbench();
}

// The row under the strip: what the workbench did last, undo and redo, the side panel's two views and
// the chart.
void TfrmDSP::buildWorkbench(QVBoxLayout* top) {
    auto* row = new QHBoxLayout;
    top->addLayout(row);
    RzLabel_Workbench = new QLabel(this);
    RzLabel_Workbench->setObjectName("RzLabel_Workbench");
    RzLabel_Workbench->setTextFormat(Qt::PlainText);
    // A long text (a refusal, an undo's question) is cut rather than widening the window; the whole of it
    // is in the tool tip and in the side panel.
    RzLabel_Workbench->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(RzLabel_Workbench, 1);
    auto button = [this, row](QPushButton*& member, const char* name, const char* text) {
        member = new QPushButton(text, this);
        member->setObjectName(name);
        member->setAutoDefault(false);
        row->addWidget(member);
    };
    button(RzBitBtn_Undo, "RzBitBtn_Undo", "Undo");
    button(RzBitBtn_Redo, "RzBitBtn_Redo", "Redo");
    button(RzBitBtn_History, "RzBitBtn_History", "History");
    button(RzBitBtn_Differences, "RzBitBtn_Differences", "Differences from the files");
    button(RzBitBtn_Chart, "RzBitBtn_Chart", "Meters over time");
}

void TfrmDSP::connectWorkbench() {
    connect(RzBitBtn_Undo, &QPushButton::clicked, this, [this] { UndoClick(); });
    connect(RzBitBtn_Redo, &QPushButton::clicked, this, [this] { RedoClick(); });
    auto* undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    undo->setContext(Qt::WidgetWithChildrenShortcut);
    connect(undo, &QShortcut::activated, this, [this] { UndoClick(); });
    auto* redo = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this);
    redo->setContext(Qt::WidgetWithChildrenShortcut);
    connect(redo, &QShortcut::activated, this, [this] { RedoClick(); });
    connect(RzBitBtn_History, &QPushButton::clicked, this, &TfrmDSP::ShowHistory);
    connect(RzBitBtn_Differences, &QPushButton::clicked, this, &TfrmDSP::ShowDifferences);
    connect(RzBitBtn_Chart, &QPushButton::clicked, this, &TfrmDSP::OpenChart);
    connect(TabWorkbench, &QTabWidget::currentChanged, this, [this] {
        if (TabWorkbench->isVisible() && TabWorkbench->currentWidget() == DifferencesPanel)
            ShowDifferences();
    });
    connect(DifferencesPanel->RzBitBtn_ReadAgain, &QPushButton::clicked, this, &TfrmDSP::ShowDifferences);
    connect(DifferencesPanel->RzBitBtn_SendFileValue, &QPushButton::clicked, this, &TfrmDSP::sendFileValue);
    connect(DifferencesPanel->RzBitBtn_WriteFiles, &QPushButton::clicked, this, &TfrmDSP::writeIntoFiles);
    connect(DifferencesPanel->RzBitBtn_CompareFiles, &QPushButton::clicked, this, [this] {
        const QString user = QString::fromStdString(ctx_.params().UserParamFile);
        TfrmParamCompare d(user, QString(), this);
        d.exec();
    });
}

// The strip along the top: route, switches, mode and width, colour sets, backup, the two locks, Help
// and Exit.
void TfrmDSP::buildStrip(QVBoxLayout* top) {
    auto* strip = new QHBoxLayout;
    top->addLayout(strip);
    RzLabel_Telem = new QLabel(this);
    RzLabel_Telem->setObjectName("RzLabel_Telem");
    RzLabel_Telem->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    RzLabel_Telem->setMinimumWidth(std::max(
        80, widestFor(RzLabel_Telem, {DspRouteCaption(DspRoute::Usb), DspRouteCaption(DspRoute::Serial)})));
    RzLabel_Telem->setAlignment(Qt::AlignCenter);
    strip->addWidget(RzLabel_Telem);
    strip->addWidget(buildSwitches());

    auto button = [this](const char* name, const char* text, int width, const QStringList& captions = {}) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setMinimumWidth(std::max(width, widestFor(b, captions.isEmpty() ? QStringList{text} : captions)));
        return b;
    };
    RzBitBtn_Width = button("RzBitBtn_Width", "Wide", 56, {"Wide", "Nar."});
    RzBitBtn_Mode = button("RzBitBtn_Mode", "LSB", 56, {"LSB", "USB", "CW_L", "CW_U"});
    strip->addWidget(RzBitBtn_Width);
    strip->addWidget(RzBitBtn_Mode);
    strip->addSpacing(8);
    RzBitBtn_Green = button("RzBitBtn_Green", "&G", 36);
    RzBitBtn_Yellow = button("RzBitBtn_Yellow", "&Y", 36);
    RzBitBtn_Red = button("RzBitBtn_Red", "&R", 36);
    strip->addWidget(RzBitBtn_Green);
    strip->addWidget(RzBitBtn_Yellow);
    strip->addWidget(RzBitBtn_Red);
    strip->addSpacing(8);
    RzBitBtn_Bkp = button("RzBitBtn_Bkp", "Copy to backup", 100);
    strip->addWidget(RzBitBtn_Bkp);
    auto* locks = new QVBoxLayout;
    locks->setSpacing(0);
    RzChBox_LockXparams = new QCheckBox("Lock xparams", this);
    RzChBox_LockXparams->setObjectName("RzChBox_LockXparams");
    RzChBox_Lock = new QCheckBox("&Lock display", this);
    RzChBox_Lock->setObjectName("RzChBox_Lock");
    locks->addWidget(RzChBox_LockXparams);
    locks->addWidget(RzChBox_Lock);
    strip->addLayout(locks);
    strip->addStretch(1);
    RzBitBtn_Help = button("RzBitBtn_Help", "Help", 60);
    // Topic 3010 of the help.
    connect(RzBitBtn_Help, &QPushButton::clicked, this, [] { OpenHelpAddress(helpPageForContext(3010)); });
    RzBitBtn_Close = button("RzBitBtn_Close", "Exit", 60);
    strip->addWidget(RzBitBtn_Help);
    strip->addWidget(RzBitBtn_Close);
}

// The six receive switches, two to a column. Their Alt keys are letters of their own: none is a letter
// of the main window's menus (File, View, Tools, Setup, Website links, Database, Vantor-manual,
// Window), and no two controls of the window share one.
QGroupBox* TfrmDSP::buildSwitches() {
    auto* switchBox = new QGroupBox(this);
    switchBox->setObjectName("RzGroupBox_Switches");
    auto* switchGrid = new QGridLayout(switchBox);
    switchGrid->setContentsMargins(6, 2, 6, 2);
    switchGrid->setVerticalSpacing(0);
    auto box = [&](QCheckBox*& member, const char* name, const char* text, int at) {
        member = new QCheckBox(text, switchBox);
        member->setObjectName(name);
        switchGrid->addWidget(member, at % 2, at / 2);
    };
    box(RzChBx_Denoiser, "RzChBx_Denoiser", "&NR + TK", 0);
    box(RzChBx_NoiseBlank, "RzChBx_NoiseBlank", "Noise &blanker", 1);
    box(RzChBx_AutoNotch, "RzChBx_AutoNotch", "&Auto/man notch", 2);
    box(RzChBx_ManualNotch, "RzChBx_ManualNotch", "Manual n&otch", 3);
    box(RzChBx_VoxQsk, "RzChBx_VoxQsk", "Vox / &QSK", 4);
    box(RzChBx_SpeechComp, "RzChBx_SpeechComp", "S&peech comp.", 5);
    return switchBox;
}

// The three parameter grids, each with its value editor's right-click menu.
void TfrmDSP::buildGrids(QVBoxLayout* top) {
    auto* grids = new QHBoxLayout;
    grids->setSpacing(4);
    top->addLayout(grids, 1);
    for (int g = 0; g < DspGridCount; ++g) {
        const size_t i = static_cast<size_t>(g);
        auto* menu = new QMenu(this);
        menu->setObjectName(QString("PopupMenu_") + GridSuffix[g]);
        MI_Set254[i] = menu->addAction("");
        MI_Set254[i]->setObjectName(QString("MI_Set254_") + GridSuffix[g]);
        MI_SetBackup[i] = menu->addAction("");
        MI_SetBackup[i]->setObjectName(QString("MI_SetBackup_") + GridSuffix[g]);
        EditorMenus[i] = menu;

        auto* view = new DspGridView(
            this, menu, [this, g](int modelRow) { return rowEditable(dspFirstRowOfGrid(g) + modelRow); });
        view->setObjectName(QString("dxDBGrid_") + GridSuffix[g]);
        view->setAccessibleName(QString("Parameters, %1 grid").arg(GridPlace[g]));
        // The arrows move inside the grid; Tab and Shift+Tab go on to the next control.
        view->setTabKeyNavigation(false);
        Models[i] = new DspGridModel(Control, g, view);
        view->setModel(Models[i]);
        DspValueDelegate::Hooks hooks;
        hooks.current = [this]() -> QWidget* { return editor_; };
        hooks.opened = [this, g](QDoubleSpinBox* e, int modelRow) {
            editorOpened(e, g, Models[static_cast<size_t>(g)]->rowNumber(modelRow));
        };
        hooks.destroyed = [this](QWidget* e) {
            if (editor_ == e)
                editor_ = nullptr;
        };
        view->setItemDelegateForColumn(
            DspColValue,
            new DspValueDelegate(menu, QString("RzSpinEdit_Value") + GridSuffix[g], hooks, view));
        view->verticalHeader()->hide();
        // Rows and columns follow the font: a larger font gets taller rows and wider columns.
        const QFontMetrics fm = view->fontMetrics();
        const int rowHeight = std::max(16, fm.height() + 2);
        const int digit = fm.horizontalAdvance('0');
        // The minimum first: the header's own, from the style, would hold the rows above rowHeight.
        view->verticalHeader()->setMinimumSectionSize(std::min(14, rowHeight));
        view->verticalHeader()->setDefaultSectionSize(rowHeight);
        view->horizontalHeader()->setSectionResizeMode(DspColName, QHeaderView::Stretch);
        view->setColumnWidth(DspColNo, std::max({32, digit * 3 + 12, fm.horizontalAdvance("No") + 16}));
        view->setColumnWidth(DspColValue, std::max(64, digit * 6 + 20));
        view->setColumnWidth(DspColEnc, std::max(30, fm.horizontalAdvance("enc") + 14));
        // The name column takes the room there is; a horizontal scroll bar would hide the last rows.
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setMinimumWidth(view->columnWidth(DspColNo) + view->columnWidth(DspColValue) +
                              view->columnWidth(DspColEnc) + 12 * fm.averageCharWidth() +
                              2 * view->frameWidth());
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        // Moving to another row by keys opens no editor, and no key opens an editor on a row other than
        // the focused one; a click in a value cell opens its editor (DspGridView).
        view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
        view->viewport()->installEventFilter(this);
        // Room for the twenty rows of the fullest grid and its header.
        view->setMinimumHeight(20 * rowHeight + view->horizontalHeader()->sizeHint().height() +
                               2 * view->frameWidth());
        Grids[i] = view;
        grids->addWidget(view, 1);
    }
}

void TfrmDSP::connectControls() {
    for (size_t i = 0; i < Grids.size(); ++i) {
        connect(MI_Set254[i], &QAction::triggered, this, [this] {
            Control.SetToGreen();
            refreshParam(Control.EditParam);
        });
        connect(MI_SetBackup[i], &QAction::triggered, this, [this] { Control.RestoreFromBackup(); });
    }
    const auto sw = Switches();
    for (int k = 0; k < DspSwitchCount; ++k)
        connect(sw[static_cast<size_t>(k)], &QCheckBox::clicked, this,
                [this, k](bool on) { switchClicked(k, on); });
    connect(RzBitBtn_Width, &QPushButton::clicked, this, &TfrmDSP::RzBitBtn_WidthClick);
    connect(RzBitBtn_Mode, &QPushButton::clicked, this, &TfrmDSP::RzBitBtn_ModeClick);
    connect(RzBitBtn_Green, &QPushButton::clicked, this, [this] { colourClicked(1); });
    connect(RzBitBtn_Yellow, &QPushButton::clicked, this, [this] { colourClicked(2); });
    connect(RzBitBtn_Red, &QPushButton::clicked, this, [this] { colourClicked(3); });
    connect(RzBitBtn_Bkp, &QPushButton::clicked, this, &TfrmDSP::RzBitBtn_BkpClick);
    connect(RzBitBtn_Close, &QPushButton::clicked, this, &TfrmDSP::RzBitBtn_CloseClick);
}

std::array<QCheckBox*, DspSwitchCount> TfrmDSP::Switches() const {
    return {RzChBx_Denoiser,    RzChBx_NoiseBlank, RzChBx_AutoNotch,
            RzChBx_ManualNotch, RzChBx_VoxQsk,     RzChBx_SpeechComp};
}

TfrmDSP* TfrmDSP::Open(AppContext& ctx) {
    // A window on its way out is not brought back; it goes now and a fresh one opens.
    if (frmDSP && frmDSP->Closing())
        frmDSP->CloseNow();
    QMdiArea* area = ctx.mdiArea();
    if (!area)
        return nullptr;
    const bool fresh = !frmDSP;
    if (fresh) {
        auto* w = new TfrmDSP(ctx);
        QMdiSubWindow* sub = area->addSubWindow(w);
        sub->setObjectName("frmDSP_SubWindow");
        sub->setAttribute(Qt::WA_DeleteOnClose);
        w->SubWindow = sub;
    }
    frmDSP->SubWindow->showMaximized();
    frmDSP->SubWindow->raise();
    area->setActiveSubWindow(frmDSP->SubWindow);
    // A new window starts at its first control, where Tab starts too.
    if (fresh)
        frmDSP->RzChBx_Denoiser->setFocus(Qt::OtherFocusReason);
    return frmDSP;
}

// --- status ------------------------------------------------------------------------------------------

void TfrmDSP::Timer_DSPTimer() {
    QPointer<TfrmDSP> self(this);
    pumpMessages();
    if (!self || closing_)
        return;
    followLink();
    const bool editorVisible = editor_ && editor_->isVisible();
    if (Control.StatusTick(ctx_.linkUp(), RzChBox_Lock->isChecked(), editorVisible))
        ctx_.request(SlotReadDspStatus);
}

void TfrmDSP::ReadDspStatus() {
    QPointer<TfrmDSP> self(this);
    const auto out = Control.ReadDspStatus(ctx_.usb(), [self] { return !self.isNull(); });
    if (out && self)
        showStatusOutcome(*out);
}

void TfrmDSP::showStatusOutcome(const DspControl::StatusOutcome& out) {
    if (out.storedRead && TabWorkbench->isVisible() && TabWorkbench->currentWidget() == DifferencesPanel)
        RefreshDifferences();
    if (out.rebuilt) {
        updateColourLooks();
        for (DspGridModel* m : Models)
            m->reset();
    } else {
        for (DspGridModel* m : Models)
            m->rowsChanged(out.changedRows);
    }
    Monitor->setNameColourBlue(Control.NameColour == 1);
    updateSwitchesAndButtons();
    // What the DSP holds may now bear out the history's next undo and redo, or not.
    if (TabWorkbench->isVisible())
        HistoryPanel->dspValuesChanged();
}

bool TfrmDSP::ValuesKnown() const {
    return Control.Route == DspRoute::Serial || ctx_.linkUp();
}

void TfrmDSP::followLink() {
    const bool known = ValuesKnown();
    if (known == valuesKnown_)
        return;
    valuesKnown_ = known;
    if (!known) {
        // What the rows showed is not the DSP's state any more; the next status writes every row.
        Control.LastValue.fill(DspUnknown);
        if (editor_)
            editor_->setEnabled(false);
    }
    RzLabel_NoLink->setText(known ? QString() : QString(NoLinkText));
    RzLabel_NoLink->setVisible(!known);
    for (DspGridModel* m : Models)
        m->setValuesKnown(known);
}

bool TfrmDSP::rowEditable(int row) const {
    const DspGridRecord& r = Control.record(row);
    if (!ValuesKnown())
        return false;
    // Through the controller a value is edited from what the DSP holds, so only once a status has
    // said it; over the serial port nothing is ever read back.
    if (Control.Route == DspRoute::Usb && Control.LastValue[static_cast<size_t>(row - 1)] == DspUnknown)
        return false;
    return DspEditorFor(r.PARAMNO, r.MULTIPLIER, r.MAX, r.MIN, r.VALUE, RzChBox_LockXparams->isChecked())
        .enabled;
}

void TfrmDSP::updateSwitchesAndButtons() {
    Control.UpdateSwitches();
    const auto sw = Switches();
    for (size_t k = 0; k < sw.size(); ++k)
        sw[k]->setChecked(Control.SwitchChecked[k]);
    RzBitBtn_Width->setText(dspWidthCaption(Control.CurWidth));
    if (const char* mode = dspModeName(Control.CurMode))
        RzBitBtn_Mode->setText(mode);
}

void TfrmDSP::updateColourLooks() {
    const DspColourSetLook look = DspLookOfColourSet(Control.CurColour);
    for (int g = 0; g < DspGridCount; ++g) {
        const size_t i = static_cast<size_t>(g);
        MI_Set254[i]->setVisible(look.set254Visible);
        MI_Set254[i]->setText(QString::fromStdString(look.set254Caption));
        MI_SetBackup[i]->setText(QString::fromStdString(look.backupCaption));
    }
    if (editor_)
        editor_->setToolTip(QString::fromStdString(look.editorHint));
    const auto buttons = DspColourButtons(Control.CurColour);
    QPushButton* const b[3] = {RzBitBtn_Green, RzBitBtn_Yellow, RzBitBtn_Red};
    for (int k = 0; k < 3; ++k) {
        const DspColourButtonLook& l = buttons[static_cast<size_t>(k)];
        b[k]->setStyleSheet(QString("QPushButton { background-color: %1; color: black; font-weight: %2; }")
                                .arg(rgb(l.colour).name(), l.bold ? "bold" : "normal"));
        QFont f = b[k]->font();
        f.setBold(l.bold);
        b[k]->setFont(f);
    }
}

void TfrmDSP::refreshParam(int param) {
    for (int g = 0; g < DspGridCount; ++g) {
        std::vector<int> rows;
        for (const DspGridRecord& r : Control.Tables[static_cast<size_t>(g)])
            if (r.PARAMNO == param)
                rows.push_back(r.ID);
        Models[static_cast<size_t>(g)]->rowsChanged(rows);
    }
}

void TfrmDSP::showSerialResult(bool sent) {
    // The route label turns red and struck out while changes do not reach the DSP; its hint says why.
    if (sent == serialSent_)
        return;
    serialSent_ = sent;
    QFont f = RzLabel_Telem->font();
    f.setStrikeOut(!sent);
    RzLabel_Telem->setFont(f);
    RzLabel_Telem->setStyleSheet(sent ? QString() : QString("color: red;"));
    QString why = ctx_.serialPort().error();
    if (why.isEmpty())
        why = "the serial port is not open";
    RzLabel_Telem->setToolTip(sent ? QString() : "Not sent to the DSP: " + why);
}

// --- value editor ------------------------------------------------------------------------------------

void TfrmDSP::editorOpened(QDoubleSpinBox* e, int grid, int row) {
    editor_ = e;
    editorGrid_ = grid;
    const bool editable = rowEditable(row);
    const DspEditorSetup s = Control.OpenEditor(row, RzChBox_LockXparams->isChecked());
    const QSignalBlocker block(e);
    e->setEnabled(s.enabled && editable);
    e->setDecimals(s.decimals);
    e->setSingleStep(s.step);
    e->setRange(s.minimum, s.maximum);
    e->setValue(s.value);
    // An editor that cannot be used for a value nobody knows shows no number either.
    const int g = dspGridOfRow(row);
    if (!e->isEnabled() && !Models[static_cast<size_t>(g)]->valueKnown(row - dspFirstRowOfGrid(g))) {
        e->setSpecialValueText(" ");
        e->setValue(e->minimum());
    }
    e->setToolTip(QString::fromStdString(DspLookOfColourSet(Control.CurColour).editorHint));
    connect(e, &QDoubleSpinBox::valueChanged, this, [this, e](double v) {
        if (editor_ == e)
            editorChanged(v);
    });
    if (auto* d = dynamic_cast<DspValueEditor*>(e))
        d->acceptTyped = [this](const QString& text) { return typedValueTaken(text); };
}

bool TfrmDSP::typedValueTaken(const QString& text) {
    const DspTypedValue v = Control.TypedValue(text.toStdString());
    if (v.value)
        return true;
    const QString why = QString::fromStdString(v.refusal);
    showWorkbenchText(why, true);
    if (editor_)
        QToolTip::showText(editor_->mapToGlobal(QPoint(0, editor_->height())), why, editor_);
    return false;
}

void TfrmDSP::ChangeValue(int row, double editorValue) {
    Control.OpenEditor(row, false);
    const std::vector<int> rows = Control.ChangeFromEditor(editorValue);
    for (DspGridModel* m : Models)
        m->rowsChanged(rows);
}

void TfrmDSP::editorChanged(double value) {
    // The rows of the edited parameter show the new value at once.
    const std::vector<int> rows = Control.ChangeFromEditor(value);
    for (DspGridModel* m : Models)
        m->rowsChanged(rows);
}

bool TfrmDSP::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        for (QTableView* view : Grids)
            if (view && watched == view->viewport()) {
                const QModelIndex at = view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
                if (at.isValid() ? at.column() == DspColValue : view->currentIndex().column() == DspColValue)
                    Control.StartHoldOff();
            }
    }
    return QWidget::eventFilter(watched, event);
}

// --- clicks ------------------------------------------------------------------------------------------

void TfrmDSP::switchClicked(int i, bool checked) {
    Control.SwitchClick(i, checked);
    Switches()[static_cast<size_t>(i)]->setChecked(Control.SwitchChecked[static_cast<size_t>(i)]);
}

void TfrmDSP::RzBitBtn_WidthClick() {
    Control.WidthClick();
    updateSwitchesAndButtons();
}

void TfrmDSP::RzBitBtn_ModeClick() {
    Control.ModeClick([this] { updateSwitchesAndButtons(); });
}

void TfrmDSP::colourClicked(uint8_t colour) {
    Control.ColourClick(colour);
}

void TfrmDSP::RzBitBtn_BkpClick() {
    Control.CopyToBackup();
}

void TfrmDSP::RzBitBtn_CloseClick() {
    close();
}

// --- slots that send ---------------------------------------------------------------------------------

void TfrmDSP::RestoreParam() {
    Control.RunRestoreParam(ctx_.usb());
}

void TfrmDSP::CopyToBackup() {
    Control.RunCopyToBackup(ctx_.usb());
}

void TfrmDSP::SelectColourSet() {
    Control.RunSelectColourSet(ctx_.usb());
}

void TfrmDSP::SendParamValue() {
    Control.RunSendParamValue(ctx_.usb());
}

bool TfrmDSP::SendSerialParam(uint8_t param, uint8_t value) {
    return Control.SendSerialParam(param, value);
}

// --- monitor -----------------------------------------------------------------------------------------

void TfrmDSP::Timer_TelemTimer() {
    if (!closing_ && Control.TelemetryWanted(ctx_.linkUp(), RzChBox_Lock->isChecked()))
        ctx_.request(SlotReadTelemetry);
}

void TfrmDSP::ReadTelemetry() {
    QPointer<TfrmDSP> self(this);
    // A serial line that went away is looked for again at each poll, so the telemetry comes back with
    // the DSP; a port closed on purpose (after a direct load) stays closed.
    TelemetryByteSource* line = nullptr;
    if (Control.Route == DspRoute::Serial && (ctx_.serialPort().isOpen() || ctx_.reopenLostComPort()))
        line = &ctx_.serialPort();
    DspTelemetry t = Telemetry;
    const DspTelemetryPoll poll = PollDspTelemetry(Control.Route, ctx_.usb(), line, t);
    if (!self || poll == DspTelemetryPoll::NotRead)
        return;
    if (poll == DspTelemetryPoll::Unchanged) {
        Monitor->showTelemetry(Telemetry); // the previous record, drawn again
        return;
    }
    Telemetry = t;
    Monitor->showTelemetry(Telemetry);
    Meters.add(wallClockMs(), DspMeterSample(Telemetry, ctx_.params().AD603Table));
    if (chart_)
        chart_->logChanged();
}

void TfrmDSP::ReadPowerScale() {
    QPointer<TfrmDSP> self(this);
    const PowerScale scale = ReadPowerScaleUsb(ctx_.usb());
    if (!self)
        return;
    Monitor->setPowerScale(scale);
    Meters.setBandRange(DspBandPower, 0, std::max(1.0, scale.FwdFullScale / 10.0));
}

// --- workbench ---------------------------------------------------------------------------------------

DspUndoState TfrmDSP::UndoState() const {
    DspUndoState s;
    s.route = Control.Route;
    // A serial port closed meanwhile is opened again, as a change would.
    s.linkUp =
        Control.Route == DspRoute::Usb ? ctx_.linkUp() : ctx_.serialPort().isOpen() || ctx_.openComPort();
    s.lockXparams = RzChBox_LockXparams->isChecked();
    s.changeOnItsWay = Control.Route == DspRoute::Usb && ctx_.scheduler().requested(SlotSendParamValue);
    s.statusKnown = Control.StatusSeen;
    s.colour = Control.CurColour;
    s.modeGroup = Control.ModeGroup;
    return s;
}

std::optional<std::string> TfrmDSP::UndoClick() {
    return undoStep(DspChangeKind::Undo);
}

std::optional<std::string> TfrmDSP::RedoClick() {
    return undoStep(DspChangeKind::Redo);
}

std::optional<std::string> TfrmDSP::undoStep(DspChangeKind kind) {
    if (undoQuestion_)
        return std::string("An undo or redo still waits for its answer.");
    const DspUndoOutcome first = Workbench.Step(kind, UndoState());
    if (first.what != DspUndoOutcome::What::Ask)
        return showUndoOutcome(kind, first);
    // The history and the DSP disagree: the operator says what goes out. Until then the finding stands
    // in the panel.
    const std::string& q = first.text;
    const size_t nl = q.find('\n');
    showWorkbenchText(QString::fromStdString(q.substr(0, nl)), true);
    Message m{MsgIcon::Confirmation, q.substr(0, nl), MsgButtons::YesNoCancel,
              kind == DspChangeKind::Redo ? "Redo" : "Undo"};
    if (nl != std::string::npos)
        m.details = q.substr(nl + 1);
    auto result = std::make_shared<std::optional<std::string>>(q);
    QPointer<TfrmDSP> self(this);
    auto answered = [self, kind, now = first.now, result](MsgResult a) {
        if (!self)
            return;
        self->undoQuestion_ = nullptr;
        if (a == MsgResult::Cancel) {
            *result = std::string(kind == DspChangeKind::Redo ? "Not redone" : "Not undone") +
                      ": cancelled, nothing sent.";
            self->showWorkbenchText(QString::fromStdString(**result), false);
            return;
        }
        const DspUndoAnswer answer{a == MsgResult::Yes ? DspUndoChoice::Send : DspUndoChoice::Keep, now};
        *result = self->showUndoOutcome(kind, self->Workbench.Step(kind, self->UndoState(), answer));
    };
    Messages::Withdraw withdraw = messages().ask(m, answered);
    // Recorded answers come at once; a box stays open until answered.
    if (*result == q)
        undoQuestion_ = std::move(withdraw);
    return *result;
}

std::optional<std::string> TfrmDSP::showUndoOutcome(DspChangeKind kind, const DspUndoOutcome& o) {
    switch (o.what) {
    case DspUndoOutcome::What::Sent:
        for (DspGridModel* m : Models)
            m->rowsChanged(o.rows);
        updateSwitchesAndButtons();
        return std::nullopt;
    case DspUndoOutcome::What::Kept:
        showWorkbenchText(QString::fromStdString(o.text), false);
        HistoryPanel->reload();
        updateUndoButtons();
        return o.text;
    default:
        showWorkbenchText((kind == DspChangeKind::Redo ? "Not redone: " : "Not undone: ") +
                              QString::fromStdString(o.text),
                          true);
        return o.text;
    }
}

void TfrmDSP::changeRecorded(const DspChangeRecord& r) {
    // A run of changes of one parameter (an arrow clicked again and again) is one mark.
    const DspChangeMarks::Mark mark = MarkRuns.add(r);
    if (!mark.continues || !Meters.relabel(mark.timeMs, mark.previous, mark.label))
        Meters.mark(mark.timeMs, mark.label);
    if (chart_)
        chart_->logChanged();
    HistoryPanel->recorded(r);
    if (!Workbench.writeError().empty())
        showWorkbenchText(QString::fromStdString(DspChangeLabel(r)) +
                              " - not in the history file: " + QString::fromStdString(Workbench.writeError()),
                          true);
    else
        showWorkbenchText(QString::fromStdString(DspChangeLabel(r)), !r.sent);
    updateUndoButtons();
    if (TabWorkbench->isVisible() && TabWorkbench->currentWidget() == DifferencesPanel)
        RefreshDifferences();
}

void TfrmDSP::showWorkbenchText(const QString& text, bool refused) {
    RzLabel_Workbench->setStyleSheet(refused ? QString("color: red;") : QString());
    RzLabel_Workbench->setText(text);
    RzLabel_Workbench->setToolTip(text);
    HistoryPanel->showRefusal(refused ? text : QString());
}

void TfrmDSP::updateUndoButtons() {
    const DspUndoStack& s = Workbench.stack();
    RzBitBtn_Undo->setToolTip(s.nextUndo() ? "Undo " + QString::fromStdString(DspChangeLabel(*s.nextUndo())) +
                                                 " (Ctrl+Z)"
                                           : QString("Nothing to undo"));
    RzBitBtn_Redo->setToolTip(s.nextRedo() ? "Redo " + QString::fromStdString(DspChangeLabel(*s.nextRedo())) +
                                                 " (Ctrl+Shift+Z)"
                                           : QString("Nothing to redo"));
}

void TfrmDSP::showPanel() {
    if (TabWorkbench->isVisible())
        return;
    TabWorkbench->show();
    // Room for the panel's columns, the rest for the grids.
    const int total = Splitter->width();
    const int panel = std::min(total / 2, 560);
    Splitter->setSizes({total - panel, panel});
}

void TfrmDSP::ShowHistory() {
    showPanel();
    TabWorkbench->setCurrentWidget(HistoryPanel);
}

void TfrmDSP::ShowDifferences() {
    showPanel();
    if (TabWorkbench->currentWidget() != DifferencesPanel) {
        TabWorkbench->setCurrentWidget(DifferencesPanel); // comes back here through currentChanged
        return;
    }
    // The stored set is read again with the next status.
    Control.ReadStoredNext = true;
    RefreshDifferences();
}

void TfrmDSP::RefreshDifferences() {
    if (Control.Route == DspRoute::Serial) {
        DifferencesPanel->setDifferences({}, "Nothing is read back from the DSP over the serial port, so its "
                                             "sets cannot be compared with the parameter files.");
        return;
    }
    TParams files = ctx_.params();
    Diagnostics found;
    if (!files.LoadParameterFiles(found)) {
        DifferencesPanel->setDifferences(
            {}, "The parameter files cannot be read: " +
                    QString::fromStdString(found.empty() ? std::string() : found.front().text));
        return;
    }
    QStringList sets;
    for (int group = 1; group <= 2; ++group)
        for (int colour = 1; colour <= 3; ++colour)
            if (Control.SeenSets[static_cast<size_t>(SetIndex(colour, group))])
                sets << QString("%1 %2").arg(DspColourName(colour), DspModeGroupName(group));
    auto name = [](const std::string& path) {
        return QString::fromStdString(path.substr(path.rfind('/') + 1));
    };
    QString compared =
        "The DSP against " + name(files.UserParamFile) + " and " + name(files.ExtraParamFile) + ": ";
    compared += sets.isEmpty() ? QString("its stored set has not been read yet.")
                               : sets.join(", ") + ". Other sets are read when the DSP runs them.";
    DifferencesPanel->setDifferences(DiffDspAgainstFiles(Control.SeenSets, files), compared);
}

void TfrmDSP::sendFileValue() {
    const DspFileDifference* d = DifferencesPanel->selected();
    if (!d) {
        DifferencesPanel->showResult("Choose the row whose file value is to go to the DSP.", true);
        return;
    }
    std::vector<int> rows;
    const auto why = Workbench.SendFileValue(*d, UndoState(), &rows);
    if (why) {
        DifferencesPanel->showResult("Not sent: " + QString::fromStdString(*why), true);
        return;
    }
    for (DspGridModel* m : Models)
        m->rowsChanged(rows);
    DifferencesPanel->showResult(QString("Parameter %1 goes back to the file's value %2.")
                                     .arg(d->param)
                                     .arg(QString::fromStdString(d->fileText)),
                                 false);
}

void TfrmDSP::writeIntoFiles() {
    const std::vector<DspFileDifference> diffs = DifferencesPanel->Model->differences();
    if (diffs.empty())
        return;
    TParams& params = ctx_.params();
    const std::string question = "Write the DSP's values of " + std::to_string(diffs.size()) +
                                 " difference(s) into " + params.UserParamFile + " and " +
                                 params.ExtraParamFile +
                                 "?\nThe files as they are now are kept as their .BAK twins.";
    if (!messages().confirm(question, "Differences from the parameter files"))
        return;
    std::string error;
    std::vector<std::string> backups;
    if (WriteDspValuesIntoFiles(params, diffs, &error, &backups)) {
        QString done = QString("Written into the parameter files: %1 value(s). The old files are kept as ")
                           .arg(diffs.size());
        QStringList b;
        for (const std::string& path : backups)
            b << QString::fromStdString(path);
        DifferencesPanel->showResult(done + b.join(" and ") + ".", false);
    } else {
        DifferencesPanel->showResult("Not written: " + QString::fromStdString(error), true);
    }
    RefreshDifferences();
}

TfrmDspChart* TfrmDSP::Chart() const {
    return chart_;
}

TfrmDspChart* TfrmDSP::OpenChart() {
    if (!chart_)
        chart_ = new TfrmDspChart(Meters, this);
    chart_->show();
    chart_->raise();
    chart_->activateWindow();
    return chart_;
}

// --- closing -----------------------------------------------------------------------------------------

void TfrmDSP::closeEvent(QCloseEvent* e) {
    if (final_) {
        e->accept();
        return;
    }
    // The close waits until transactions already on their way are done.
    e->ignore();
    if (closing_)
        return;
    closing_ = true;
    Timer_DSP->stop();
    Timer_Telem->stop();
    RzChBox_Lock->setChecked(true);
    Timer_Close->start();
}

void TfrmDSP::Timer_CloseTimer() {
    Timer_Close->stop();
    pacer().pause(1200);
    CloseNow();
}

void TfrmDSP::CloseNow() {
    Timer_DSP->stop();
    Timer_Telem->stop();
    Timer_Close->stop();
    closing_ = true;
    final_ = true;
    if (frmDSP == this)
        frmDSP = nullptr;
    if (SubWindow) {
        SubWindow->close(); // deletes itself and this window
    } else {
        deleteLater();
    }
}

} // namespace tarnix
