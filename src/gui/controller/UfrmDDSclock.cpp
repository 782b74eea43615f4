/*
 * Edits the DDS clock frequency and the LSB, USB and CW IF offsets, sends each one to the
 * controller, and saves them to the ini file. A DdsClockForm (form_) holds the values and their
 * rules, and the dialog loads it from ctx_.eemem(). Before each action, Form() builds a fresh copy
 * from the widgets, so a typed value counts even before its edit is finished. A send button only
 * checks its values with ToWire and requests a scheduler slot; that slot, run later through the
 * WindowEntry's slotOps, checks again and writes over ctx_.usb(). The global frmDDSclock points at
 * the live window and is how those slot closures find it.
 */
#include "controller/UfrmDDSclock.h"

#include "base/Messages.h"
#include "base/Pacer.h"
#include "config/UEememIni.h"
#include "shell/AppContext.h"
#include "shell/HelpLink.h"
#include "shell/UfrmMain.h"
#include "shell/WindowRegistry.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tarnix {

// Set by the constructor and cleared by the destructor only while it still points at that window;
// the registry's closures reach the window through it and do nothing while it is null.
TfrmDDSclock* frmDDSclock = nullptr;

namespace {

// Numbers are shown the same way whatever the desktop's language: "," between thousands.
QLocale numberLocale() {
    // Used for formatting and for the spin box; ClockNumEdit::parse instead strips the separators
    // and reads the rest with the C locale.
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QLabel* label(const char* name, const QString& text, QWidget* parent, bool wrap = false) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setWordWrap(wrap);
    return l;
}

QPushButton* button(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // In a QDialog an autoDefault push button takes Enter; turning it off keeps Enter in an edit
    // from pressing a send, Save or Exit button.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// --- numeric edit ---------------------------------------------------------------------------------

ClockNumEdit::ClockNumEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight);
    // Keys that cannot be part of a number are not taken.
    setValidator(new QRegularExpressionValidator(QRegularExpression(R"([0-9,.() \-]*)"), this));
    // The text starts as "0"; value() reads the text first, so an untouched edit returns 0.
    setText(format(0));
    // A finished edit shows its number in the edit's own form; text that is no number gives way to
    // the value it held.
    connect(this, &QLineEdit::editingFinished, this, [this] { setValue(value()); });
}

double ClockNumEdit::value() const {
    // The text decides, and empty text reads as 0; only text that parse refuses, such as "1.2.3"
    // or "(-5)", falls back to the value last given to setValue.
    return parse(text()).value_or(value_);
}

void ClockNumEdit::setValue(double v) {
    // value_ is the fallback for value(); it is stored along with the text, so the two stay in
    // step.
    value_ = v;
    setText(format(v));
}

QString ClockNumEdit::format(double v) {
    const QLocale l = numberLocale();
    const double a = std::fabs(v);
    QString digits;
    // Whole numbers below 9e15 go through qlonglong, so they get thousands separators and no
    // decimals: 1234567 becomes "1,234,567".
    if (std::trunc(a) == a && a < 9e15) {
        digits = l.toString(static_cast<qlonglong>(a));
    } else {
        // Other values get six decimals, then the trailing zeros and a bare point are dropped:
        // 12.5 gives "12.500000", then "12.5".
        digits = l.toString(a, 'f', 6);
        while (digits.endsWith('0'))
            digits.chop(1);
        if (digits.endsWith('.'))
            digits.chop(1);
    }
    // A negative number shows as its magnitude in parentheses: -1234.5 becomes "(1,234.5)", which
    // parse reads back as -1234.5.
    return v < 0 ? "(" + digits + ")" : digits;
}

std::optional<double> ClockNumEdit::parse(const QString& text) {
    QString t = text.trimmed();
    // The separators go before reading, so "1,234.5" and "1 234.5" both give 1234.5.
    t.remove(',');
    t.remove(' ');
    bool negative = false;
    if (t.startsWith('(') && t.endsWith(')')) {
        negative = true;
        t = t.mid(1, t.size() - 2);
    }
    // Empty text, and also "()", counts as zero rather than as no number.
    if (t.isEmpty())
        return 0.0;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // A failed read, such as "1.2.3" or a lone "-", or a result that is not finite is no number,
    // and the caller keeps its previous value.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    if (negative && v < 0)
        return std::nullopt; // "(-5)" is no number
    // A leading minus also works without parentheses: "-5" reads as -5.
    return negative ? -v : v;
}

// --- spin buttons ---------------------------------------------------------------------------------

ClockSpinButtons::ClockSpinButtons(QWidget* parent)
    : QWidget(parent), DownLeft(new QToolButton(this)), UpRight(new QToolButton(this)) {
    DownLeft->setObjectName("DownLeft");
    UpRight->setObjectName("UpRight");
    DownLeft->setArrowType(Qt::DownArrow);
    UpRight->setArrowType(Qt::UpArrow);
    // While held down, each button repeats its click, so the step is applied again and again.
    for (QToolButton* b : {DownLeft, UpRight})
        b->setAutoRepeat(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    row->addWidget(DownLeft);
    row->addWidget(UpRight);
    connect(DownLeft, &QToolButton::clicked, this, &ClockSpinButtons::downLeftClicked);
    connect(UpRight, &QToolButton::clicked, this, &ClockSpinButtons::upRightClicked);
}

// --- the window -----------------------------------------------------------------------------------

TfrmDDSclock::TfrmDDSclock(AppContext& ctx, QWidget* parent)
    : QDialog(parent), RzSpinEdit_DDSclock(new QSpinBox(this)), RzNumEdit_LSBoffset(new ClockNumEdit(this)),
      RzNumEdit_USBoffset(new ClockNumEdit(this)), RzSpinButtons_offsets(new ClockSpinButtons(this)),
      RzNumEdit_CWoffset(new ClockNumEdit(this)), RzSpinButtons_CWoffset(new ClockSpinButtons(this)),
      RzLabel_CWoffset(label("RzLabel_CWoffset", CwOffsetField, this)),
      RzChBox_EnableCWoffset(new QCheckBox("Enable", this)), RzRG_Step(new QGroupBox("Increment", this)),
      StepItems(new QButtonGroup(this)), RzBitBtn_SendDDS(button("RzBitBtn_SendDDS", "send", this)),
      RzBitBtn_SendOffsets(button("RzBitBtn_SendOffsets", "send", this)),
      RzBitBtn_SendCWoffset(button("RzBitBtn_SendCWoffset", "send", this)),
      RzBitBtn_Save(button("RzBitBtn_Save", "&Save", this)),
      RzBitBtn_Exit(button("RzBitBtn_Exit", "&Exit", this)),
      RzBitBtn_Help(button("RzBitBtn_Help", "&Help", this)), ctx_(ctx) {
    // The global is taken at once, so a window that Open creates replaces any older one still
    // waiting for deletion.
    frmDDSclock = this;
    setObjectName("frmDDSclock");
    setWindowTitle("DDS clock, IF offsets");
    setModal(false);

    RzSpinEdit_DDSclock->setObjectName("RzSpinEdit_DDSclock");
    RzSpinEdit_DDSclock->setLocale(numberLocale());
    // The spin box accepts only DdsClockMinHz to DdsClockMaxHz; its step is set later by
    // ApplyIncrement.
    RzSpinEdit_DDSclock->setRange(DdsClockMinHz, DdsClockMaxHz);
    RzSpinEdit_DDSclock->setGroupSeparatorShown(true);
    RzSpinEdit_DDSclock->setAlignment(Qt::AlignRight);
    // The edits and the send buttons line up across the three groups.
    for (QWidget* edit : std::initializer_list<QWidget*>{RzSpinEdit_DDSclock, RzNumEdit_LSBoffset,
                                                         RzNumEdit_USBoffset, RzNumEdit_CWoffset})
        edit->setFixedWidth(140);
    for (QPushButton* send : {RzBitBtn_SendDDS, RzBitBtn_SendOffsets, RzBitBtn_SendCWoffset})
        send->setFixedWidth(80);
    RzNumEdit_LSBoffset->setObjectName("RzNumEdit_LSBoffset");
    RzNumEdit_USBoffset->setObjectName("RzNumEdit_USBoffset");
    RzNumEdit_CWoffset->setObjectName("RzNumEdit_CWoffset");
    RzSpinButtons_offsets->setObjectName("RzSpinButtons_offsets");
    RzSpinButtons_CWoffset->setObjectName("RzSpinButtons_CWoffset");
    // The left button adds the step, the right one takes it away.
    RzSpinButtons_offsets->DownLeft->setAccessibleName("LSB and USB offsets plus the increment");
    RzSpinButtons_offsets->UpRight->setAccessibleName("LSB and USB offsets minus the increment");
    RzSpinButtons_CWoffset->DownLeft->setAccessibleName("CW offset plus the increment");
    RzSpinButtons_CWoffset->UpRight->setAccessibleName("CW offset minus the increment");
    RzChBox_EnableCWoffset->setObjectName("RzChBox_EnableCWoffset");
    RzRG_Step->setObjectName("RzRG_Step");
    // Names for a screen reader: the three "send" buttons say what they send, the edits their field.
    RzBitBtn_SendDDS->setAccessibleName("Send the DDS clock");
    RzBitBtn_SendOffsets->setAccessibleName("Send the LSB and USB offsets");
    RzBitBtn_SendCWoffset->setAccessibleName("Send the CW offset");
    RzSpinEdit_DDSclock->setAccessibleName(DdsClockField);
    RzNumEdit_LSBoffset->setAccessibleName(LsbOffsetField);
    RzNumEdit_USBoffset->setAccessibleName(UsbOffsetField);
    RzNumEdit_CWoffset->setAccessibleName(CwOffsetField);

    // DDS clock.
    auto* clock = new QGroupBox("DDS clock", this);
    clock->setObjectName("RzGroupBox_DDSclock");
    auto* clockGrid = new QGridLayout(clock);
    // The caption uses the same field text as the edit's accessible name and the ToWire field
    // name.
    clockGrid->addWidget(label("RzLabel_DDSclock", DdsClockField, clock), 0, 0);
    clockGrid->addWidget(RzSpinEdit_DDSclock, 0, 1);
    clockGrid->addWidget(RzBitBtn_SendDDS, 0, 3);
    clockGrid->addWidget(label("RzLabel_Multiplier",
                               "If you are using the multiplier, then please enter your DDS clock frequency "
                               "(= Xtal  x  multiplier) and NOT the Xtal frequency!",
                               clock, true),
                         1, 0, 1, 5);

    // IF offsets.
    auto* offsets = new QGroupBox("LSBand USB offsets", this);
    offsets->setObjectName("RzGroupBox_Offsets");
    auto* offsetGrid = new QGridLayout(offsets);
    offsetGrid->addWidget(label("RzLabel_LSBoffset", LsbOffsetField, offsets), 0, 0);
    offsetGrid->addWidget(RzNumEdit_LSBoffset, 0, 1);
    offsetGrid->addWidget(label("RzLabel_USBoffset", UsbOffsetField, offsets), 1, 0);
    offsetGrid->addWidget(RzNumEdit_USBoffset, 1, 1);
    // One pair of spin buttons changes both offsets, so it spans both rows, and so does the send
    // button.
    offsetGrid->addWidget(RzSpinButtons_offsets, 0, 2, 2, 1, Qt::AlignVCenter);
    offsetGrid->addWidget(RzBitBtn_SendOffsets, 0, 3, 2, 1, Qt::AlignVCenter);

    // CW offset.
    auto* cw = new QGroupBox("CW offset with narrow CW roofer", this);
    cw->setObjectName("RzGroupBox_CWoffset");
    auto* cwGrid = new QGridLayout(cw);
    cwGrid->addWidget(RzChBox_EnableCWoffset, 0, 0);
    cwGrid->addWidget(RzLabel_CWoffset, 1, 0);
    cwGrid->addWidget(RzNumEdit_CWoffset, 1, 1);
    cwGrid->addWidget(RzSpinButtons_CWoffset, 1, 2);
    cwGrid->addWidget(RzBitBtn_SendCWoffset, 1, 3);
    cwGrid->addWidget(
        label("RzLabel_CWexplain",
              "If enabled, this sets the CWL and CWU  CW offsets. It is for use with a narrow CW "
              "roofing filter which needs to align with the DSP narrow CW filter centre.           "
              "It must be used with appropriately modified DSP code - see web site.",
              cw, true),
        2, 0, 1, 4);

    // The same columns in the three groups: label, edit, spin buttons, send.
    int labelWidth = 0;
    // The widest of the four field captions, plus 8 pixels, sets column 0 in all three grids, so
    // the edits start at the same place.
    for (const char* field : {DdsClockField, LsbOffsetField, UsbOffsetField, CwOffsetField})
        labelWidth = std::max(labelWidth, fontMetrics().horizontalAdvance(field) + 8);
    for (QGridLayout* grid : {clockGrid, offsetGrid, cwGrid}) {
        grid->setColumnMinimumWidth(0, labelWidth);
        // Column 2 keeps room for spin buttons even in the clock group, which has none, so the
        // send column lines up across the groups; column 4 takes the spare width.
        grid->setColumnMinimumWidth(2, 56);
        grid->setColumnStretch(4, 1);
    }

    // Increment.
    auto* steps = new QVBoxLayout(RzRG_Step);
    // Each radio button's id is its index in DdsClockSteps; form_.stepItem selects a button by
    // this id, and checkedId() passes it back to form_.ApplyIncrement.
    for (int i = 0; i < static_cast<int>(DdsClockSteps.size()); ++i) {
        auto* item = new QRadioButton(QString::number(DdsClockSteps[static_cast<size_t>(i)]), RzRG_Step);
        item->setObjectName(QString("RzRG_Step_%1").arg(i));
        StepItems->addButton(item, i);
        steps->addWidget(item);
    }
    steps->addStretch(1);

    auto* top = new QHBoxLayout;
    auto* groups = new QVBoxLayout;
    groups->addWidget(clock);
    groups->addWidget(offsets);
    groups->addWidget(cw);
    top->addLayout(groups, 1);
    top->addWidget(RzRG_Step);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(RzBitBtn_Help);
    buttons->addStretch(1);
    buttons->addWidget(RzBitBtn_Save);
    buttons->addWidget(RzBitBtn_Exit);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(
        label("RzLabel_Save",
              "Click Save to save these frequencies to KelvoxEemem.ini. Clicking Exit will exit "
              "without saving.",
              this, true));
    layout->addWidget(label("RzLabel_Send",
                            "Clicking the corresponding 'send' button will transmit the frequency to Kelvox "
                            "where it will be stored in EEPROM.",
                            this, true));
    layout->addLayout(buttons);
    setMinimumWidth(640);

    // idClicked fires only on a user's click, not on the setChecked in LoadDdsClockWindow, which
    // therefore calls ApplyIncrement itself.
    connect(StepItems, &QButtonGroup::idClicked, this, [this](int) { RzRG_StepClick(); });
    // clicked, not toggled: loading sets the box without this slot and calls
    // UpdateCwOffsetControls directly.
    connect(RzChBox_EnableCWoffset, &QCheckBox::clicked, this, &TfrmDDSclock::RzChBox_EnableCWoffsetClick);
    connect(RzSpinButtons_offsets, &ClockSpinButtons::downLeftClicked, this,
            &TfrmDDSclock::RzSpinButtons_offsetsDownLeftClick);
    connect(RzSpinButtons_offsets, &ClockSpinButtons::upRightClicked, this,
            &TfrmDDSclock::RzSpinButtons_offsetsUpRightClick);
    connect(RzSpinButtons_CWoffset, &ClockSpinButtons::downLeftClicked, this,
            &TfrmDDSclock::RzSpinButtons_CWoffsetDownLeftClick);
    connect(RzSpinButtons_CWoffset, &ClockSpinButtons::upRightClicked, this,
            &TfrmDDSclock::RzSpinButtons_CWoffsetUpRightClick);
    connect(RzBitBtn_SendDDS, &QPushButton::clicked, this, &TfrmDDSclock::RzBitBtn_SendDDSClick);
    connect(RzBitBtn_SendOffsets, &QPushButton::clicked, this, &TfrmDDSclock::RzBitBtn_SendOffsetsClick);
    connect(RzBitBtn_SendCWoffset, &QPushButton::clicked, this, &TfrmDDSclock::RzBitBtn_SendCWoffsetClick);
    connect(RzBitBtn_Save, &QPushButton::clicked, this, &TfrmDDSclock::RzBitBtn_SaveClick);
    connect(RzBitBtn_Exit, &QPushButton::clicked, this, &TfrmDDSclock::RzBitBtn_ExitClick);
    connect(RzBitBtn_Help, &QPushButton::clicked, this, &TfrmDDSclock::RzBitBtn_HelpClick);
}

TfrmDDSclock::~TfrmDDSclock() {
    // This runs only while the global still points here: Open may already have made a new window
    // while this one waited for deletion, and that newer window must stay reachable.
    if (frmDDSclock == this)
        frmDDSclock = nullptr;
}

TfrmDDSclock* TfrmDDSclock::Open(AppContext& ctx) {
    // A window that was closed may wait for its deletion a moment longer: it does not count.
    if (frmDDSclock && frmDDSclock->isVisible()) {
        frmDDSclock->raise();
        frmDDSclock->activateWindow();
        return frmDDSclock;
    }
    QWidget* main = ctx.mainWindow();
    // The main window is the parent, so the dialog stays over it; WA_DeleteOnClose makes every
    // close, whether Exit, Save or the registry's requestClose, delete the window.
    auto* w = new TfrmDDSclock(ctx, main);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // The values are loaded before adjustSize, so the first size fits the filled widgets.
    w->LoadDdsClockWindow();
    w->adjustSize();
    // The window is centred over the main window: its own centre is moved onto the main window's
    // centre.
    if (main)
        w->move(main->geometry().center() - w->rect().center());
    w->show();
    return w;
}

void TfrmDDSclock::LoadDdsClockWindow() {
    // form_ is filled first, and the widgets then show its values.
    form_.LoadDdsClockWindow(ctx_.eemem());
    // A stepItem that is no button's id checks nothing, and ApplyIncrement then passes -1, which
    // checkedId() gives when no button is checked.
    if (QAbstractButton* item = StepItems->button(form_.stepItem))
        item->setChecked(true);
    ApplyIncrement();
    // The spin box holds an int, so the clock is shown in whole hertz.
    RzSpinEdit_DDSclock->setValue(static_cast<int>(*form_.ddsClock));
    RzNumEdit_LSBoffset->setValue(form_.lsbOffset);
    RzNumEdit_USBoffset->setValue(form_.usbOffset);
    RzNumEdit_CWoffset->setValue(form_.cwOffset);
    RzChBox_EnableCWoffset->setChecked(form_.cwOffsetEnabled);
    // This reads the checkbox just set, so the CW edit, spin buttons and label start enabled or
    // disabled to match.
    UpdateCwOffsetControls();
}

void TfrmDDSclock::ApplyIncrement() {
    // Runs on load and on each step click; after it, the spin box's own arrows move the clock by
    // form_.step.
    form_.ApplyIncrement(StepItems->checkedId());
    RzSpinEdit_DDSclock->setSingleStep(form_.step);
}

// The window's first size comes from the layout's size hint, which leaves out that the wrapped notes need
// more lines at a larger font: at least the height the layout needs at its width, within the screen.
void TfrmDDSclock::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The height the layout needs at the current width counts the extra lines of the wrapped
    // notes; it is capped at the screen's available height, and the window only ever grows here.
    int need = layout()->totalHeightForWidth(width());
    if (const QScreen* s = screen())
        need = std::min(need, s->availableGeometry().height());
    if (need > height())
        resize(width(), need);
}

void TfrmDDSclock::UpdateCwOffsetControls() {
    // The checkbox is copied into form_ first, because form_.UpdateCwOffsetControls decides
    // cwControlsEnabled from form_, not from the widget.
    form_.cwOffsetEnabled = RzChBox_EnableCWoffset->isChecked();
    form_.UpdateCwOffsetControls();
    RzNumEdit_CWoffset->setEnabled(form_.cwControlsEnabled);
    RzSpinButtons_CWoffset->setEnabled(form_.cwControlsEnabled);
    RzLabel_CWoffset->setEnabled(form_.cwControlsEnabled);
}

DdsClockForm TfrmDDSclock::Form() const {
    // The copy keeps the fields that have no widget, such as step, stepItem and cwControlsEnabled;
    // form_ itself stays unchanged.
    DdsClockForm f = form_;
    // A cleared spin box still has a value(), so the text is checked instead: empty text leaves
    // ddsClock without a value for ToWire to judge.
    if (RzSpinEdit_DDSclock->cleanText().trimmed().isEmpty())
        f.ddsClock.reset();
    else
        f.ddsClock = RzSpinEdit_DDSclock->value();
    f.lsbOffset = RzNumEdit_LSBoffset->value();
    f.usbOffset = RzNumEdit_USBoffset->value();
    f.cwOffset = RzNumEdit_CWoffset->value();
    f.cwOffsetEnabled = RzChBox_EnableCWoffset->isChecked();
    return f;
}

std::optional<uint32_t> TfrmDDSclock::wireValue(const char* field, std::optional<double> value) const {
    // ToWire gives either hz or a refusal text; a refusal is shown as a warning with the window's
    // title, and the caller sends nothing.
    const WireValue w = ToWire(field, value);
    if (!w.ok()) {
        messages().warning(w.refusal, windowTitle().toStdString());
        return std::nullopt;
    }
    return w.hz;
}

void TfrmDDSclock::RzRG_StepClick() {
    ApplyIncrement();
}

void TfrmDDSclock::RzChBox_EnableCWoffsetClick() {
    pumpMessages();
    UpdateCwOffsetControls();
}

void TfrmDDSclock::showOffsets() {
    // Each edit is rewritten through setValue, so its text shows the new number in the edit's own
    // format and its fallback value follows.
    RzNumEdit_LSBoffset->setValue(form_.lsbOffset);
    RzNumEdit_USBoffset->setValue(form_.usbOffset);
    RzNumEdit_CWoffset->setValue(form_.cwOffset);
}

void TfrmDDSclock::RzSpinButtons_offsetsDownLeftClick() {
    // The edits' current text goes into form_ first, so a value typed but not yet finished is the
    // base for the step; the step then changes form_ and the edits show the result.
    form_ = Form();
    form_.OffsetsDownLeft();
    showOffsets();
}

void TfrmDDSclock::RzSpinButtons_offsetsUpRightClick() {
    form_ = Form();
    form_.OffsetsUpRight();
    showOffsets();
}

void TfrmDDSclock::RzSpinButtons_CWoffsetDownLeftClick() {
    form_ = Form();
    form_.CwOffsetDownLeft();
    showOffsets();
}

void TfrmDDSclock::RzSpinButtons_CWoffsetUpRightClick() {
    form_ = Form();
    form_.CwOffsetUpRight();
    showOffsets();
}

// The sends are checked here, before any slot is raised, so that a refused value sends nothing; the
// slots check again, for an edit made between the click and the slot.
void TfrmDDSclock::RzBitBtn_SendDDSClick() {
    // This only requests the slot; SendDdsClock runs when the scheduler reaches it.
    if (wireValue(DdsClockField, Form().ddsClock))
        ctx_.request(SlotSendDdsClock);
}

void TfrmDDSclock::RzBitBtn_SendOffsetsClick() {
    const DdsClockForm f = Form();
    // Both offsets are checked before either slot is requested, so a single refused value sends
    // neither; the && stops at the first refusal, so at most one warning appears.
    if (wireValue(LsbOffsetField, f.lsbOffset) && wireValue(UsbOffsetField, f.usbOffset)) {
        ctx_.request(SlotSendUsbOffset);
        ctx_.request(SlotSendLsbOffset);
    }
}

void TfrmDDSclock::RzBitBtn_SendCWoffsetClick() {
    if (wireValue(CwOffsetField, Form().cwOffset))
        ctx_.request(SlotSendCwOffset);
}

void TfrmDDSclock::SendDdsClock() {
    // Runs from the slot: the value is read and checked again, then written to the controller over
    // ctx_.usb().
    if (auto hz = wireValue(DdsClockField, Form().ddsClock))
        tarnix::SendDdsClock(ctx_.usb(), *hz);
}

void TfrmDDSclock::SendUsbOffset() {
    if (auto hz = wireValue(UsbOffsetField, Form().usbOffset))
        tarnix::SendUsbOffset(ctx_.usb(), *hz);
}

void TfrmDDSclock::SendLsbOffset() {
    if (auto hz = wireValue(LsbOffsetField, Form().lsbOffset))
        tarnix::SendLsbOffset(ctx_.usb(), *hz);
}

void TfrmDDSclock::SendCwOffset() {
    const DdsClockForm f = Form();
    // The checkbox's state goes along with the CW offset.
    if (auto hz = wireValue(CwOffsetField, f.cwOffset))
        tarnix::SendCwOffset(ctx_.usb(), *hz, f.cwOffsetEnabled);
}

void TfrmDDSclock::RzBitBtn_SaveClick() {
    // StoreDdsClock returns an empty text on success; anything else is a refusal, which is shown
    // while the window stays open and the file is not written.
    const std::string refusal = StoreDdsClock(Form(), ctx_.eemem());
    if (!refusal.empty()) {
        messages().warning(refusal, windowTitle().toStdString());
        return;
    }
    std::string error;
    if (!WriteEememIni(ctx_.eemem(), ctx_.eememIniPath(), &error)) {
        // The image holds the values; the file is as it was. The window stays open to try again.
        messages().error("Cannot write KelvoxEemem.ini:  " + error, windowTitle().toStdString());
        return;
    }
    // The window closes only after both the store and the file write succeed; WA_DeleteOnClose
    // then deletes it.
    close();
}

void TfrmDDSclock::RzBitBtn_ExitClick() {
    // Exit stores and writes nothing; values sent to the controller earlier are not undone.
    close();
}

void TfrmDDSclock::RzBitBtn_HelpClick() {
    // Help opens only when the main window is a TfrmMain; otherwise the click does nothing.
    if (auto* main = qobject_cast<TfrmMain*>(ctx_.mainWindow()))
        main->ShowWebPage(QString::fromStdString(helpPageForWindow("TfrmDDSclock")));
}

WindowEntry ddsClockEntry() {
    WindowEntry e;
    e.windowClass = "TfrmDDSclock";
    e.place = "Menu_Setup";
    e.item = "MI_DdsClock";
    e.caption = "&DDS clock, Offsets";
    e.needsLink = true;
    e.open = [](AppContext& c) { TfrmDDSclock::Open(c); };
    // op turns a member function into a closure that calls it on whichever window frmDDSclock
    // points at when the slot runs, and does nothing when no window exists.
    auto op = [](void (TfrmDDSclock::*fn)()) {
        return [fn] {
            if (frmDDSclock)
                (frmDDSclock->*fn)();
        };
    };
    // Checks the same global, so a slot counts as alive only while a window exists.
    auto alive = [] { return frmDDSclock != nullptr; };
    e.slotOps = {
        {SlotSendDdsClock, op(&TfrmDDSclock::SendDdsClock), alive},
        {SlotSendUsbOffset, op(&TfrmDDSclock::SendUsbOffset), alive},
        {SlotSendLsbOffset, op(&TfrmDDSclock::SendLsbOffset), alive},
        {SlotSendCwOffset, op(&TfrmDDSclock::SendCwOffset), alive},
    };
    // The close goes through close(), so the window is deleted as on Exit, with nothing saved.
    e.requestClose = [] {
        if (frmDDSclock)
            frmDDSclock->close();
    };
    return e;
}

} // namespace tarnix
