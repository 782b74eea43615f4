/*
 * Runs the modal calibration dialog for one SWR channel: a three-column grid of numbered points,
 * the full-scale and mismatch settings, a comment, a live ADC display and a curve. Working holds
 * the record as entered, and Normalised holds the table that Normalise builds from it.
 * GridToRecord and RecordToGrid copy between the grid and these records, and ShowingNormalised
 * says which one the grid shows, so the grid is read back into Working only while it shows the
 * entered points. ADC values come from a poller window reached through frmCalswr and are copied
 * every 200 ms by TimerAdc. A caller sets Channel and calls PrepareWindow before exec; the first
 * show starts a new calibration, and closing stops the timers and keeps the window's place.
 */
#include "calibration/UfrmCal.h"

#include "base/Files.h"
#include "base/Messages.h"
#include "base/Pacer.h"
#include "calibration/CalDataset.h"
#include "calibration/CalGridDelegate.h"
#include "calibration/SwrCurve.h"
#include "calibration/SwrLink.h"
#include "calibration/UfrmCalswr.h"
#include "link/UUsb.h"
#include "shell/AppContext.h"
#include "shell/HelpLink.h"
#include "shell/UIniData.h"
#include "shell/UfrmMain.h"
#include "shell/WindowPlace.h"
#include "shell/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLCDNumber>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStringDecoder>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tarnix {

// Points at the open dialog, or is null; the registry's slot operations reach the dialog through
// it.
TfrmCal* frmCal = nullptr;

namespace {

// Every cell keeps its value in the display role, which is where every read in this file looks.
QStandardItem* cell(const QVariant& v, bool editable) {
    auto* item = new QStandardItem;
    item->setData(v, Qt::DisplayRole);
    item->setEditable(editable);
    return item;
}

// The memo's text for the record: at most 255 characters, and whole characters within the record's 255
// bytes.
std::string commentBytes(QString text) {
    // The text is first cut to 255 characters, then characters are dropped one at a time until the
    // UTF-8 bytes fit, so a multibyte character is never split. For example, 200 two-byte
    // characters end as 127 characters, or 254 bytes.
    text.truncate(static_cast<int>(SwrCommentMax));
    std::string bytes = text.toStdString();
    while (bytes.size() > SwrCommentMax) {
        text.chop(1);
        bytes = text.toStdString();
    }
    return bytes;
}

// A record's comment as text; files written on Windows hold their own code page rather than UTF-8.
QString commentText(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(QByteArray::fromStdString(bytes));
    // One invalid UTF-8 sequence makes the whole comment read as Latin-1, one character per byte.
    return utf8.hasError() ? QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())) : text;
}

// Round to nearest, halves to even.
int32_t roundEven(double v) {
    // nearbyint rounds in the current floating-point rounding mode, which is to nearest with
    // halves to even unless changed.
    return static_cast<int32_t>(std::nearbyint(v));
}

} // namespace

TfrmCal::TfrmCal(AppContext& ctx, QWidget* parent)
    : QDialog(parent), Dataset(new CalDataset(0, 3, this)), dxDBGridCal(new QTableView(this)),
      RzLabel_Heading(new QLabel(this)), RzSpinEdit_FsWatts(new QSpinBox(this)),
      RzSpinEdit_MismatchWatts(new QDoubleSpinBox(this)), RzSpinEdit_MismatchSeconds(new QSpinBox(this)),
      RzLabel_MismatchWatts(new QLabel("Mismatch watts", this)),
      RzLabel_MismatchSeconds(new QLabel("Mismatch seconds", this)), RzMemo_Comment(new QPlainTextEdit(this)),
      RzLEDDisplay(new QLCDNumber(4, this)), RzRadioGroup_CalAB(new QGroupBox("Displayed calibration", this)),
      RzRadioGroup_CalAB_Items(new QButtonGroup(this)), RzBitBtn_New(new QPushButton("New cal.", this)),
      RzBitBtn_Open(new QPushButton("Open from file", this)),
      RzBitBtn_Save(new QPushButton("Save to file", this)),
      RzBitBtn_Cal(new QPushButton(" ADC cal. 32*n", this)),
      RzBitBtn_Vantor(new QPushButton("Send to Vantor", this)), RzBitBtn_Help(new QPushButton("Help", this)),
      RzBitBtn_Exit(new QPushButton("Close and exit", this)), SaveDialog1(new QFileDialog(this)),
      OpenDialog1(new QFileDialog(this)), TimerAdc(new QTimer(this)), Curve(new SwrCurve(this)), ctx_(ctx) {
    // This is set first, so registry operations can find the window as soon as it exists.
    frmCal = this;
    setObjectName("frmCal");
    setModal(true);

    Dataset->setHorizontalHeaderLabels({"Id", "ADC output", "Power (W)"});
    dxDBGridCal->setObjectName("dxDBGridCal");
    dxDBGridCal->setModel(Dataset);
    // The delegate is parented to the view and goes with it.
    dxDBGridCal->setItemDelegate(new CalGridDelegate(dxDBGridCal));
    dxDBGridCal->verticalHeader()->hide();
    dxDBGridCal->verticalHeader()->setDefaultSectionSize(dxDBGridCal->fontMetrics().height() + 4);
    dxDBGridCal->setSelectionMode(QAbstractItemView::SingleSelection);
    dxDBGridCal->setSelectionBehavior(QAbstractItemView::SelectItems);
    dxDBGridCal->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed |
                                 QAbstractItemView::EditKeyPressed);
    // The columns as wide as their headings need at the font in use.
    QHeaderView* header = dxDBGridCal->horizontalHeader();
    dxDBGridCal->setColumnWidth(Col_Id, std::max(40, header->sectionSizeHint(Col_Id)));
    dxDBGridCal->setColumnWidth(Col_ADC, std::max(90, header->sectionSizeHint(Col_ADC)));
    header->setStretchLastSection(true);
    // The minimum width is the id and ADC columns, the watts heading, a vertical scroll bar and
    // both frame edges, or 250 if that is more.
    dxDBGridCal->setMinimumWidth(std::max(
        250, dxDBGridCal->columnWidth(Col_Id) + dxDBGridCal->columnWidth(Col_ADC) +
                 header->sectionSizeHint(Col_Watts) + dxDBGridCal->verticalScrollBar()->sizeHint().width() +
                 2 * dxDBGridCal->frameWidth()));
    // Arrows move inside the grid; Tab leaves it for the buttons.
    dxDBGridCal->setTabKeyNavigation(false);
    dxDBGridCal->setAccessibleName("Calibration points");
    RzSpinEdit_FsWatts->setAccessibleName("Power meter full scale range (watts)");
    RzLabel_MismatchWatts->setBuddy(RzSpinEdit_MismatchWatts);
    RzLabel_MismatchSeconds->setBuddy(RzSpinEdit_MismatchSeconds);

    RzLabel_Heading->setObjectName("RzLabel_Heading");
    QFont headingFont = RzLabel_Heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    RzLabel_Heading->setFont(headingFont);

    RzSpinEdit_FsWatts->setObjectName("RzSpinEdit_FsWatts");
    RzSpinEdit_FsWatts->setRange(0, 1000);
    RzSpinEdit_MismatchWatts->setObjectName("RzSpinEdit_MismatchWatts");
    RzSpinEdit_MismatchWatts->setRange(0, 500);
    RzSpinEdit_MismatchWatts->setDecimals(1);
    RzSpinEdit_MismatchWatts->setSingleStep(0.1);
    RzSpinEdit_MismatchSeconds->setObjectName("RzSpinEdit_MismatchSeconds");
    RzSpinEdit_MismatchSeconds->setRange(0, 20);
    RzLabel_MismatchWatts->setObjectName("RzLabel_MismatchWatts");
    RzLabel_MismatchSeconds->setObjectName("RzLabel_MismatchSeconds");
    RzMemo_Comment->setObjectName("RzMemo_Comment");
    RzMemo_Comment->setMaximumHeight(70);
    RzMemo_Comment->setPlaceholderText("Comment");
    RzMemo_Comment->setAccessibleName("Comment");
    RzMemo_Comment->setTabChangesFocus(true); // a one-line note: Tab goes on to the next control
    // setPlainText puts the cursor at the start, so it is moved back to the end. The cut text
    // emits textChanged again, and is then short enough to stop.
    connect(RzMemo_Comment, &QPlainTextEdit::textChanged, this, [this] {
        // At most 255 characters, as the file keeps them.
        const QString text = RzMemo_Comment->toPlainText();
        if (text.size() > static_cast<int>(SwrCommentMax)) {
            RzMemo_Comment->setPlainText(text.left(static_cast<int>(SwrCommentMax)));
            RzMemo_Comment->moveCursor(QTextCursor::End);
        }
    });

    RzLEDDisplay->setObjectName("RzLEDDisplay");
    RzLEDDisplay->setSegmentStyle(QLCDNumber::Flat);
    RzLEDDisplay->setMinimumSize(110, 40);
    RzLEDDisplay->setStyleSheet("QLCDNumber { background: black; color: #00ff00; }");
    RzLEDDisplay->display(ledText_);

    RzRadioGroup_CalAB->setObjectName("RzRadioGroup_CalAB");
    auto* radios = new QVBoxLayout(RzRadioGroup_CalAB);
    const char* items[] = {"Data as entered", "Data normalised"};
    // The ids 0 and 1 are what itemIndex_ holds and what button() looks up with DataAsEntered and
    // DataNormalised.
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(items[i], RzRadioGroup_CalAB);
        b->setObjectName(QString("RzRadioGroup_CalAB_%1").arg(i));
        RzRadioGroup_CalAB_Items->addButton(b, i);
        radios->addWidget(b);
    }
    RzRadioGroup_CalAB_Items->button(DataAsEntered)->setChecked(true);

    for (auto [b, name] : {std::pair{RzBitBtn_New, "RzBitBtn_New"},
                           {RzBitBtn_Open, "RzBitBtn_Open"},
                           {RzBitBtn_Save, "RzBitBtn_Save"},
                           {RzBitBtn_Cal, "RzBitBtn_Cal"},
                           {RzBitBtn_Vantor, "RzBitBtn_Vantor"},
                           {RzBitBtn_Help, "RzBitBtn_Help"},
                           {RzBitBtn_Exit, "RzBitBtn_Exit"}}) {
        b->setObjectName(name);
        // With autoDefault off, no button becomes the dialog's default, so Enter in the grid or a
        // field presses none of them.
        b->setAutoDefault(false);
    }
    for (QFileDialog* d : {SaveDialog1, OpenDialog1}) {
        d->setOption(QFileDialog::DontUseNativeDialog);
        d->setModal(true);
    }
    SaveDialog1->setObjectName("SaveDialog1");
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    OpenDialog1->setObjectName("OpenDialog1");
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);

    TimerAdc->setObjectName("TimerAdc");
    // TimerAdcTimer only copies the values the poller already holds; it does not poll.
    TimerAdc->setInterval(200);
    Curve->setObjectName("SwrCurve");

    // Layout: the grid, the curve beside it, the settings and buttons on the right.
    auto* left = new QVBoxLayout;
    left->addWidget(RzLabel_Heading);
    left->addWidget(dxDBGridCal, 1);

    auto* settings = new QVBoxLayout;
    auto* led = new QHBoxLayout;
    led->addWidget(new QLabel("ADC", this));
    led->addWidget(RzLEDDisplay);
    led->addStretch(1);
    settings->addLayout(led);
    settings->addWidget(new QLabel("Power meter full scale range (watts)", this));
    settings->addWidget(RzSpinEdit_FsWatts);
    settings->addWidget(RzLabel_MismatchWatts);
    settings->addWidget(RzSpinEdit_MismatchWatts);
    settings->addWidget(RzLabel_MismatchSeconds);
    settings->addWidget(RzSpinEdit_MismatchSeconds);
    settings->addWidget(RzRadioGroup_CalAB);
    settings->addWidget(RzMemo_Comment);
    for (QPushButton* b : {RzBitBtn_New, RzBitBtn_Open, RzBitBtn_Save, RzBitBtn_Cal, RzBitBtn_Vantor})
        settings->addWidget(b);
    settings->addStretch(1);
    settings->addWidget(RzBitBtn_Help);
    settings->addWidget(RzBitBtn_Exit);

    auto* main = new QHBoxLayout(this);
    main->addLayout(left, 0);
    main->addWidget(Curve, 1);
    main->addLayout(settings, 0);
    resize(1000, 640);

    connect(TimerAdc, &QTimer::timeout, this, &TfrmCal::TimerAdcTimer);
    connect(dxDBGridCal, &QTableView::doubleClicked, this, &TfrmCal::dxDBGridCalDblClick);
    connect(RzBitBtn_New, &QPushButton::clicked, this, &TfrmCal::RzBitBtn_NewClick);
    connect(RzBitBtn_Open, &QPushButton::clicked, this, &TfrmCal::RzBitBtn_OpenClick);
    connect(RzBitBtn_Save, &QPushButton::clicked, this, &TfrmCal::RzBitBtn_SaveClick);
    connect(RzBitBtn_Cal, &QPushButton::clicked, this, &TfrmCal::RzBitBtn_CalClick);
    connect(RzBitBtn_Vantor, &QPushButton::clicked, this, &TfrmCal::RzBitBtn_VantorClick);
    connect(RzBitBtn_Help, &QPushButton::clicked, this, &TfrmCal::RzBitBtn_HelpClick);
    connect(RzBitBtn_Exit, &QPushButton::clicked, this, &TfrmCal::RzBitBtn_ExitClick);
    // A click on the radio already in force is ignored, so the grid is not read back and reloaded.
    connect(RzRadioGroup_CalAB_Items, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == itemIndex_)
            return;
        itemIndex_ = id;
        RzRadioGroup_CalABClick();
    });
    // Refills done by NewCalibration and RecordToGrid set fillingGrid_ to skip the per-cell
    // redraw, and both redraw once at their end. noteEdit still runs, and those refills happen
    // under a QuietEdits guard.
    connect(Dataset, &QStandardItemModel::itemChanged, this, [this] {
        if (!fillingGrid_)
            redrawCurve();
        noteEdit();
    });
    // Edits since the last new, open or save: opening another file over them asks first.
    connect(RzSpinEdit_FsWatts, &QSpinBox::valueChanged, this, [this] { noteEdit(); });
    connect(RzSpinEdit_MismatchWatts, &QDoubleSpinBox::valueChanged, this, [this] { noteEdit(); });
    connect(RzSpinEdit_MismatchSeconds, &QSpinBox::valueChanged, this, [this] { noteEdit(); });
    connect(RzMemo_Comment, &QPlainTextEdit::textChanged, this, [this] { noteEdit(); });
    // The live reading into the current row from the keyboard, as a double click on its ADC cell does.
    auto* take = new QAction("Take the live ADC reading", dxDBGridCal);
    take->setObjectName("TakeReading");
    take->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // Ctrl+R works only while focus is in the grid or in its cell editor.
    take->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    dxDBGridCal->addAction(take);
    connect(take, &QAction::triggered, this, [this] { TakeReading(); });

    // FormCreate: where the window was last.
    placeWindow(*this, ctx_.settings(), WindowPlace::Calibration);
}

TfrmCal::~TfrmCal() {
    // A dialog destroyed without going through done still stops its timers and keeps its place,
    // once.
    if (!closed_)
        FormClose();
    // The pointer is cleared only if no later dialog has taken it.
    if (frmCal == this)
        frmCal = nullptr;
}

std::string& TfrmCal::calFileSetting() const {
    // This returns a reference into the registry, so assigning to the result changes the
    // remembered file for the current channel.
    return Channel == SwrChannel::Forward ? ctx_.reg().FwdCalFile : ctx_.reg().RefCalFile;
}

void TfrmCal::PrepareWindow() {
    // When frmCalswr is null, a poller is created with this dialog as parent, and ownsPoller_ lets
    // FormClose close it later.
    if (!frmCalswr) {
        auto* poller = new TfrmCalswr(ctx_, this);
        ownsPoller_ = true;
        poller->InitPoller();
    }
    placeWindow(*this, ctx_.settings(), WindowPlace::Calibration);
    SaveDialog1->setWindowTitle("Save calibration to disc file");
    OpenDialog1->setWindowTitle("Load calibration from disc file");
    UpdateCaption();
    const bool forward = Channel == SwrChannel::Forward;
    RzLabel_Heading->setText(forward ? "Forward power calibration" : "Relfected power calibration");
    // The mismatch settings are shown only for the reflected channel.
    for (QWidget* w : std::initializer_list<QWidget*>{RzSpinEdit_MismatchWatts, RzSpinEdit_MismatchSeconds,
                                                      RzLabel_MismatchWatts, RzLabel_MismatchSeconds})
        w->setVisible(!forward);
    const QString filter =
        forward ? "Forward calibration files (*.fwd)" : "Reflected calibration files (*.ref)";
    for (QFileDialog* d : {SaveDialog1, OpenDialog1}) {
        d->setNameFilter(filter);
        d->setDefaultSuffix(forward ? "fwd" : "ref");
    }
    // The poller's own timer runs from here until FormClose stops it.
    if (frmCalswr)
        frmCalswr->Timer_ADC->start();
}

void TfrmCal::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // FormShow runs only on the first show, so hiding and showing the dialog again keeps the grid.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TfrmCal::FormShow() {
    NewCalibration();
    RzBitBtn_Cal->setEnabled(true);
    TimerAdc->start();
    // The first tick runs at once, so the display does not wait 200 ms for its first value.
    TimerAdcTimer();
}

void TfrmCal::done(int r) {
    // closed_ makes FormClose run once, whichever of done and the destructor comes first.
    if (!closed_)
        FormClose();
    QDialog::done(r);
}

void TfrmCal::FormClose() {
    closed_ = true;
    TimerAdc->stop();
    if (frmCalswr) {
        frmCalswr->Timer_ADC->stop();
        // Only a poller this dialog created is closed; one opened elsewhere just has its timer
        // stopped.
        if (ownsPoller_) {
            TfrmCalswr* poller = frmCalswr;
            poller->FormClose();
            poller->setParent(nullptr); // it goes with the next event loop turn, not with this window
        }
    }
    keepWindowPlace(*this, ctx_.settings(), WindowPlace::Calibration);
}

void TfrmCal::TimerAdcTimer() {
    if (!frmCalswr)
        return;
    // The reading comes from the poller's field for this dialog's channel. Until the first reading
    // arrives, the display shows four dashes and the curve hides its line.
    CurrentReading = Channel == SwrChannel::Forward ? frmCalswr->ForwardAdc : frmCalswr->ReflectedAdc;
    ledText_ = frmCalswr->NoReadingYet ? QString("----") : QString::number(CurrentReading);
    RzLEDDisplay->display(ledText_);
    Curve->setReading(frmCalswr->NoReadingYet ? -1 : CurrentReading);
}

void TfrmCal::dxDBGridCalDblClick() {
    // A double click on a watts cell edits the watts, and only them: the reading is taken from the
    // row's id or ADC cell.
    const QModelIndex at = dxDBGridCal->currentIndex();
    if (!at.isValid() || at.column() == Col_Watts)
        return;
    TakeReading();
}

void TfrmCal::TakeReading() {
    const QModelIndex at = dxDBGridCal->currentIndex();
    if (!at.isValid())
        return;
    const int id = Dataset->item(at.row(), Col_Id)->data(Qt::DisplayRole).toInt();
    // Id 1 is the zero point and always gets ADC 0; any other row takes CurrentReading as of the
    // last timer tick. setData emits itemChanged, which redraws the curve and notes the edit.
    Dataset->item(at.row(), Col_ADC)->setData(id == 1 ? 0 : CurrentReading, Qt::DisplayRole);
}

void TfrmCal::noteEdit() {
    // Modified is set only outside a quiet_ period, and is cleared by new, open and a successful
    // save.
    if (!quiet_)
        Modified = true;
}

bool TfrmCal::MayDiscardEdits() {
    if (!Modified)
        return true;
    // Yes discards the edits; any other answer keeps them and makes the caller give up its action.
    return messages().show({MsgIcon::Confirmation, SwrUnsavedEditsText, MsgButtons::YesNo,
                            windowTitle().toStdString()}) == MsgResult::Yes;
}

void TfrmCal::NewCalibration() {
    const QuietEdits quiet(*this);
    ShowingNormalised = false;
    FileName = "untitled";
    UpdateCaption();
    // A new calibration starts from a record of zeros: nothing of a file opened before it (its step
    // tables, its normalised table, its PowerStep) stays behind.
    Working = SwrCalRecord{};
    Normalised = SwrCalRecord{};
    fillingGrid_ = true;
    Dataset->removeRows(0, Dataset->rowCount());
    // There is one row per point, ids 1 to SwrCalPoints, and only the watts cells are editable.
    for (int n = 1; n <= SwrCalPoints; ++n)
        Dataset->appendRow({cell(n, false), cell(0, false), cell(0.0, true)});
    fillingGrid_ = false;
    // The defaults are 150 W full scale, 30.0 W and 6 s mismatch. They are set before
    // GridToRecord, so Working picks them up.
    RzSpinEdit_FsWatts->setValue(150);
    RzSpinEdit_MismatchWatts->setValue(30.0);
    RzSpinEdit_MismatchSeconds->setValue(6);
    RzMemo_Comment->clear();
    // Working is filled from the fresh grid, so it matches what is shown before any switch to the
    // normalised view.
    GridToRecord();
    redrawCurve();
    // This is cleared last, after every change above has fired its signals.
    Modified = false;
}

SwrCalRecord TfrmCal::recordFromGrid() const {
    // Starting from Working keeps every field that the grid and settings do not cover.
    SwrCalRecord r = Working;
    for (int row = 0; row < Dataset->rowCount(); ++row) {
        const int id = Dataset->item(row, Col_Id)->data(Qt::DisplayRole).toInt();
        // Rows with an id outside 1 to SwrCalPoints are skipped, so no row writes past the end of
        // Points.
        if (id < 1 || id > SwrCalPoints)
            continue;
        SwrCalPoint& p = r.Points[static_cast<size_t>(id - 1)];
        p.Adc = Dataset->item(row, Col_ADC)->data(Qt::DisplayRole).toInt();
        // Watts become centiwatts: 12.34 in the cell is stored as 1234.
        p.CentiWatts = roundEven(Dataset->item(row, Col_Watts)->data(Qt::DisplayRole).toDouble() * 100);
    }
    r.FullScaleWatts = roundEven(RzSpinEdit_FsWatts->value());
    // Mismatch watts are stored in tenths: 30.0 becomes 300.
    r.MismatchWattsX10 = roundEven(RzSpinEdit_MismatchWatts->value() * 10);
    r.MismatchSeconds = roundEven(RzSpinEdit_MismatchSeconds->value());
    r.Comment = commentBytes(RzMemo_Comment->toPlainText());
    return r;
}

void TfrmCal::GridToRecord() {
    // Callers read the grid back only while ShowingNormalised is false, since a normalised grid
    // would overwrite the entered points.
    Working = recordFromGrid();
}

void TfrmCal::RecordToGrid(const SwrCalRecord& r) {
    // Any record is written into the grid and fields here; Working and ShowingNormalised are left
    // for the caller to set.
    const QuietEdits quiet(*this);
    fillingGrid_ = true;
    Dataset->removeRows(0, Dataset->rowCount());
    for (int n = 1; n <= SwrCalPoints; ++n) {
        const SwrCalPoint& p = r.Points[static_cast<size_t>(n - 1)];
        // Centiwatts go back to watts: 1234 shows as 12.34.
        Dataset->appendRow({cell(n, false), cell(p.Adc, false), cell(p.CentiWatts / 100.0, true)});
    }
    fillingGrid_ = false;
    RzSpinEdit_FsWatts->setValue(r.FullScaleWatts);
    RzSpinEdit_MismatchWatts->setValue(r.MismatchWattsX10 / 10.0);
    RzSpinEdit_MismatchSeconds->setValue(r.MismatchSeconds);
    RzMemo_Comment->setPlainText(commentText(r.Comment));
    redrawCurve();
}

void TfrmCal::UpdateCaption() {
    const QFontMetrics fm(font());
    // The path is shortened until it fits in 180 pixels at the dialog's font; the lambda is the
    // test for fitting.
    const std::string shown = shortenPath(FileName.toStdString(), [&fm](const std::string& s) {
        return fm.horizontalAdvance(QString::fromStdString(s)) <= 180;
    });
    setWindowTitle("Kelvox SWR meter - calibration  [ " + QString::fromStdString(shown) + " ]");
}

void TfrmCal::setItemIndex(int index) {
    // For changes made in code: this checks the radio itself, since setChecked emits no idClicked,
    // and then runs the click handler.
    if (index == itemIndex_)
        return;
    itemIndex_ = index;
    RzRadioGroup_CalAB_Items->button(index)->setChecked(true);
    RzRadioGroup_CalABClick();
}

void TfrmCal::RzRadioGroup_CalABClick() {
    RzRadioGroup_CalAB_Items->button(itemIndex_)->setChecked(true);
    // While the grid shows the entered points, they are read back into Working first, so switching
    // views keeps the user's edits.
    if (!ShowingNormalised)
        GridToRecord();
    if (itemIndex_ == DataAsEntered) {
        ShowingNormalised = false;
        RecordToGrid(Working);
        RzBitBtn_Cal->setEnabled(true);
        return;
    }
    // On success the grid shows the normalised table and the ADC cal. button is disabled, since
    // all it does is switch to this view.
    const SwrNormaliseResult r = Normalise(Working, Normalised);
    if (r.ok) {
        RecordToGrid(Normalised);
        ShowingNormalised = true;
        RzBitBtn_Cal->setEnabled(false);
    } else {
        reportNormalise(r, messages());
        // This re-enters the handler with DataAsEntered, which reloads the entered points from
        // Working.
        setItemIndex(DataAsEntered);
        ShowingNormalised = false;
    }
}

void TfrmCal::RzBitBtn_NewClick() {
    if (!MayDiscardEdits())
        return;
    NewCalibration();
    RzBitBtn_Cal->setEnabled(true);
    // If the radio said normalised, this switches it back, reading the new empty grid into Working
    // and reloading it.
    setItemIndex(DataAsEntered);
    ShowingNormalised = false;
}

void TfrmCal::RzBitBtn_CalClick() {
    // The button only moves the radio; the normalising happens in the click handler.
    setItemIndex(DataNormalised);
}

void TfrmCal::RzBitBtn_SaveClick() {
    // The tables are normalised before the file dialog opens, even if the user then cancels it.
    NormaliseForSave();
    // The dialog starts at the file last remembered for this channel.
    SaveDialog1->selectFile(QString::fromStdString(toPosixPath(calFileSetting())));
    if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty())
        return;
    SaveFile(SaveDialog1->selectedFiles().first());
}

void TfrmCal::NormaliseForSave() {
    if (!ShowingNormalised)
        GridToRecord();
    // Its messages show; a failure leaves the tables as they were and the points are saved anyway.
    reportNormalise(Normalise(Working, Normalised), messages());
}

void TfrmCal::SaveFile(const QString& path) {
    // The path is remembered and the settings are saved before writing, so both stay even when the
    // write fails.
    calFileSetting() = path.toStdString();
    ctx_.settings().SaveMainSettings();
    // Only Working is passed to the writer. On failure, Modified, FileName and the caption stay as
    // they were.
    if (!writeSwrCalFile(path.toStdString(), Working)) {
        messages().error(SwrSaveFailedText);
        return;
    }
    Modified = false;
    FileName = path;
    UpdateCaption();
}

void TfrmCal::RzBitBtn_OpenClick() {
    // The question comes before the file choice, so cancelling the choice after a yes still leaves
    // the grid as it was.
    if (!MayDiscardEdits())
        return;
    OpenDialog1->selectFile(QString::fromStdString(toPosixPath(calFileSetting())));
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return;
    OpenFile(OpenDialog1->selectedFiles().first());
}

void TfrmCal::OpenFile(const QString& path) {
    calFileSetting() = path.toStdString();
    ctx_.settings().SaveMainSettings();
    const SwrFileRead read = readSwrCalFile(path.toStdString());
    // On any status but Ok, Working keeps its previous points, which are then shown under the
    // chosen path.
    if (read.status == SwrFileStatus::Ok)
        Working = read.record;
    else if (read.status == SwrFileStatus::WrongSize)
        messages().error(swrWrongSizeText(path.toStdString(), read.size));
    else
        messages().error(SwrOpenFailedText);
    // The grid shows the points as entered, so the radio group says so too (quietly: nothing to
    // normalise now), and the next send normalises what is shown.
    ShowingNormalised = false;
    itemIndex_ = DataAsEntered;
    RzRadioGroup_CalAB_Items->button(DataAsEntered)->setChecked(true);
    RecordToGrid(Working);
    RzBitBtn_Cal->setEnabled(true);
    Modified = false;
    FileName = path;
    UpdateCaption();
}

void TfrmCal::RzBitBtn_VantorClick() {
    // Nothing is sent here: the request goes through the context and reaches SendCalibration
    // through the slot operation registered in addSwrWindows.
    ctx_.request(SlotSendCalibration);
}

void TfrmCal::SendCalibration() {
    // Switching to normalised runs Normalise and reloads the grid. If normalising fails, the radio
    // has already gone back, so the call below normally returns at once.
    setItemIndex(DataNormalised);
    pumpMessages();
    if (!ShowingNormalised) {
        setItemIndex(DataAsEntered);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RzBitBtn_Vantor->setEnabled(false);
    // What is sent is always the normalised table, built for this channel. The wait cursor and the
    // disabled button last until the result message is closed.
    const SwrSendResult r = SendSwrCalibration(ctx_.usb(), buildSwrCalPayload(Normalised, Channel));
    messages().info(swrSendText(r));
    QApplication::restoreOverrideCursor();
    RzBitBtn_Vantor->setEnabled(true);
}

void TfrmCal::RzBitBtn_HelpClick() {
    // The help page is looked up by the window's class name.
    OpenHelpAddress(helpPageForWindow("TfrmCal"));
}

void TfrmCal::RzBitBtn_ExitClick() {
    // Closing goes through done, so FormClose runs.
    done(3);
}

void TfrmCal::redrawCurve() {
    // Markers for the points as entered; the line is the table those points normalise to, when they can.
    const SwrCalRecord entered = ShowingNormalised ? Working : recordFromGrid();
    // Normalise runs on copies here, so drawing the line never changes Working or Normalised.
    SwrCalRecord trial = entered, table;
    const bool ok = Normalise(trial, table).ok;
    Curve->setCalibration(entered, ok ? &table : nullptr);
}

namespace {

WindowEntry calEntry(const QString& item, const QString& caption, SwrChannel channel) {
    WindowEntry e;
    e.windowClass = "TfrmCal";
    e.place = "Menu_Swr";
    e.item = item;
    e.caption = caption;
    // Each menu choice builds a dialog on the stack for its channel and blocks in exec; the dialog
    // is destroyed when exec returns.
    e.open = [channel](AppContext& c) {
        TfrmCal w(c, c.mainWindow());
        w.Channel = channel;
        w.PrepareWindow();
        w.exec();
    };
    return e;
}

} // namespace

void addSwrWindows(WindowRegistry& r) {
    WindowEntry fwd = calEntry("MI_FwdCal", "Forward power calibration", SwrChannel::Forward);
    // The slot operations sit only on the forward entry but act through frmCal and frmCalswr, so
    // they reach whichever dialog or poller is open. Each comes with a check that its pointer is
    // set.
    fwd.slotOps = {
        {SlotSendCalibration, [] { frmCal->SendCalibration(); }, [] { return frmCal != nullptr; }},
        {SlotPollSwrAdc, [] { frmCalswr->PollSwrAdc(); }, [] { return frmCalswr != nullptr; }},
    };
    // On shutdown: the window closes, or a poller of its own goes.
    fwd.requestClose = [] {
        if (frmCal)
            frmCal->close();
        else if (frmCalswr)
            frmCalswr->FormClose();
    };
    r.add(fwd);
    r.add(calEntry("MI_RefCal", "Reflected power calibration", SwrChannel::Reflected));
}

} // namespace tarnix
