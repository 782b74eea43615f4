/*
 * Reads and sets the controller's real-time clock chip. Prepare requests the chip kind;
 * ReadRtcKind shows only the panels that fit that chip and queues the reads it supports. Button
 * handlers check or encode the user's values into RtcOut and request a send slot. The send slots
 * write RtcOut and at once read the same data back, so each control ends up showing what the chip
 * holds. The date and time fields are stepped through RtcSpinButtons and stepDateTime, and the
 * handlers below correct values the fields cannot hold.
 */
#include "diagnostics/UfrmRTC.h"

#include "base/Messages.h"
#include "shell/AppContext.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <ctime>

namespace tarnix {

TfrmRTC* frmRTC = nullptr;

// Holds no value: the two arrows only emit stepped with +1 or -1, which the form turns into a
// date-time step for its unit.
RtcSpinButtons::RtcSpinButtons(const QString& name, QWidget* parent)
    : QWidget(parent), Up(new QToolButton(this)), Down(new QToolButton(this)) {
    setObjectName(name);
    Up->setObjectName("Up");
    Down->setObjectName("Down");
    Up->setArrowType(Qt::UpArrow);
    Down->setArrowType(Qt::DownArrow);
    // "RzSpinButtons_Year": "Year up", "Year down".
    const QString field = QString(name).remove("RzSpinButtons_");
    Up->setAccessibleName(field + " up");
    Down->setAccessibleName(field + " down");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    for (QToolButton* b : {Up, Down}) {
        b->setFixedSize(18, 12);
        l->addWidget(b);
    }
    connect(Up, &QToolButton::clicked, this, [this] { emit stepped(1); });
    connect(Down, &QToolButton::clicked, this, [this] { emit stepped(-1); });
}

// The menu is swallowed and turned into a signal; the form connects it only for the year buttons.
void RtcSpinButtons::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    emit contextMenuAsked();
}

namespace {

// Has no arrows of its own because RtcSpinButtons does the stepping. The range 0..max allows a day
// of 45, which the form's change handlers then reset. With keyboard tracking off, valueChanged
// fires only when the entry is finished, so typing 31 is not reset after its first digit.
QSpinBox* field(QWidget* parent, const char* name, int max, int initial) {
    auto* e = new QSpinBox(parent);
    e->setObjectName(name);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    e->setRange(0, max);
    e->setValue(initial);
    e->setKeyboardTracking(false);
    e->setAlignment(Qt::AlignRight);
    return e;
}

// The value is set last, so it is clamped to the range just given.
QDoubleSpinBox* spinEdit(QWidget* parent, const char* name, double lo, double hi, double step, int decimals,
                         double initial) {
    auto* e = new QDoubleSpinBox(parent);
    e->setObjectName(name);
    e->setRange(lo, hi);
    e->setSingleStep(step);
    e->setDecimals(decimals);
    e->setValue(initial);
    return e;
}

// Not auto-default, so Enter in an edit presses no Send.
QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QGroupBox* panel(QWidget* parent, const char* name, const QString& caption) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    return g;
}

// A panel's row: the editor, its unit and its "Send".
void panelRow(QGroupBox* g, QWidget* editor, const QString& unit, QPushButton* send) {
    auto* l = new QHBoxLayout(g);
    l->addWidget(editor, 1);
    if (!unit.isEmpty())
        l->addWidget(new QLabel(unit, g));
    l->addWidget(send);
}

} // namespace

// Until ReadRtcKind knows the chip, the chip-specific panels stay hidden and the date-time panel
// and PC button stay disabled.
TfrmRTC::TfrmRTC(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    frmRTC = this;
    setObjectName("frmRTC");
    setWindowTitle(RtcCaption);
    setModal(true);

    RzLabel_RtcKind = new QLabel("RtcKind", this);
    RzLabel_RtcKind->setObjectName("RzLabel_RtcKind");
    QFont bold = RzLabel_RtcKind->font();
    bold.setBold(true);
    RzLabel_RtcKind->setFont(bold);

    RzPanel_RTC = panel(this, "RzPanel_RTC", "Date and time (UTC)");
    RzNumericEdit_Year = field(RzPanel_RTC, "RzNumericEdit_Year", 9999, 0);
    RzNumericEdit_Month = field(RzPanel_RTC, "RzNumericEdit_Month", 99, 1);
    RzNumericEdit_Day = field(RzPanel_RTC, "RzNumericEdit_Day", 99, 1);
    RzNumericEdit_Hour = field(RzPanel_RTC, "RzNumericEdit_Hour", 99, 0);
    RzNumericEdit_Minute = field(RzPanel_RTC, "RzNumericEdit_Minute", 99, 0);
    RzNumericEdit_Second = field(RzPanel_RTC, "RzNumericEdit_Second", 99, 0);
    RzSpinButtons_Year = new RtcSpinButtons("RzSpinButtons_Year", RzPanel_RTC);
    RzSpinButtons_Month = new RtcSpinButtons("RzSpinButtons_Month", RzPanel_RTC);
    RzSpinButtons_Day = new RtcSpinButtons("RzSpinButtons_Day", RzPanel_RTC);
    RzSpinButtons_Hour = new RtcSpinButtons("RzSpinButtons_Hour", RzPanel_RTC);
    RzSpinButtons_Minute = new RtcSpinButtons("RzSpinButtons_Minute", RzPanel_RTC);
    RzSpinButtons_Second = new RtcSpinButtons("RzSpinButtons_Second", RzPanel_RTC);
    RzBitBtn_SendDateTime = button(RzPanel_RTC, "RzBitBtn_SendDateTime", "Send");
    {
        auto* g = new QGridLayout(RzPanel_RTC);
        struct Column {
            const char* caption;
            QSpinBox* edit;
            RtcSpinButtons* spin;
            RtcUnit unit;
        } columns[] = {{"Year", RzNumericEdit_Year, RzSpinButtons_Year, RtcUnit::Year},
                       {"Month", RzNumericEdit_Month, RzSpinButtons_Month, RtcUnit::Month},
                       {"Day", RzNumericEdit_Day, RzSpinButtons_Day, RtcUnit::Day},
                       {"Hour", RzNumericEdit_Hour, RzSpinButtons_Hour, RtcUnit::Hour},
                       {"Minute", RzNumericEdit_Minute, RzSpinButtons_Minute, RtcUnit::Minute},
                       {"Second", RzNumericEdit_Second, RzSpinButtons_Second, RtcUnit::Second}};
        // Each unit takes two grid columns, its edit then its arrows, with the caption spanning
        // both; after six units Send lands in column 12. The unit is captured by value, once per
        // lambda.
        int col = 0;
        for (const Column& c : columns) {
            g->addWidget(new QLabel(c.caption, RzPanel_RTC), 0, col, 1, 2);
            c.edit->setMinimumWidth(c.edit == RzNumericEdit_Year ? 56 : 36);
            g->addWidget(c.edit, 1, col);
            g->addWidget(c.spin, 1, col + 1);
            const RtcUnit unit = c.unit;
            connect(c.spin, &RtcSpinButtons::stepped, this, [this, unit](int d) { StepField(unit, d); });
            col += 2;
        }
        g->addWidget(RzBitBtn_SendDateTime, 1, col);
    }
    // A right-click on the year arrows steps the year up by one, as the up arrow does.
    connect(RzSpinButtons_Year, &RtcSpinButtons::contextMenuAsked, this,
            [this] { StepField(RtcUnit::Year, 1); });
    // Values the fields cannot hold are put right as they are entered.
    connect(RzNumericEdit_Second, &QSpinBox::valueChanged, this, [this](int v) {
        if (v > 59)
            RzNumericEdit_Second->setValue(0);
    });
    connect(RzNumericEdit_Month, &QSpinBox::valueChanged, this, [this](int v) {
        if (v == 0 || v > 12)
            RzNumericEdit_Month->setValue(1);
    });
    connect(RzNumericEdit_Day, &QSpinBox::valueChanged, this, [this](int v) {
        if (v == 0 || v > 31)
            RzNumericEdit_Day->setValue(1);
    });

    RzBitBtn_PCUTC = button(this, "RzBitBtn_PCUTC", "Set RTC to UTC from PC clock");

    auto* offsetPanel = panel(this, "RzPanel_Offset", "Local time offset from UTC");
    RzSpinEdit_Offset = spinEdit(offsetPanel, "RzSpinEdit_Offset", OffsetMin, OffsetMax, 0.5, 1, 0);
    RzBitBtn_SendOffs = button(offsetPanel, "RzBitBtn_SendOffs", "Send");
    panelRow(offsetPanel, RzSpinEdit_Offset, "hours", RzBitBtn_SendOffs);

    RzPanel_ATR = panel(this, "RzPanel_ATR", "ISL1220 Analogue trimming adjust");
    RzSpinEdit_ATR = spinEdit(RzPanel_ATR, "RzSpinEdit_ATR", AtrMin, AtrMax, 0.25, 2, AtrMin);
    RzBitBtn_Send_ATR = button(RzPanel_ATR, "RzBitBtn_Send_ATR", "Send");
    panelRow(RzPanel_ATR, RzSpinEdit_ATR, "pF", RzBitBtn_Send_ATR);

    RzPanel_Aging = panel(this, "RzPanel_Aging", "DS3231/DS3232 aging register   (= trimming)");
    RzSpinEdit_Aging = spinEdit(RzPanel_Aging, "RzSpinEdit_Aging", AgingMin, AgingMax, 0.1, 1, 0);
    RzBitBtn_Aging = button(RzPanel_Aging, "RzBitBtn_Aging", "Send");
    panelRow(RzPanel_Aging, RzSpinEdit_Aging, "ppm", RzBitBtn_Aging);

    struct Fout {
        QGroupBox** panel;
        QComboBox** box;
        QPushButton** send;
        const char *panelName, *boxName, *sendName, *caption;
        tarnix::RtcKind kind;
    } fouts[] = {
        {&RzPanel_Fout_ISL1220, &RzComboBox_Fout_ISL1220, &RzBitBtn_Send_Fout_ISL1220, "RzPanel_Fout_ISL1220",
         "RzComboBox_Fout_ISL1220", "RzBitBtn_Send_Fout_ISL1220", "ISL1220 output frequency (Hz)",
         RtcIsl1220},
        {&RzPanel_Fout_PCF8563, &RzComboBox_Fout_PCF8563, &RzBitBtn_Send_Fout_PCF8563, "RzPanel_Fout_PCF8563",
         "RzComboBox_Fout_PCF8563", "RzBitBtn_Send_Fout_PCF8563", "PCF8563 / RTC-8564 output frequency",
         RtcPcf8563},
        {&RzPanel_Fout_DS3231, &RzComboBox_Fout_DS3231, &RzBitBtn_Send_Fout_DS3231, "RzPanel_Fout_DS3231",
         "RzComboBox_Fout_DS3231", "RzBitBtn_Send_Fout_DS3231", "DS3231 / DS3232 output frequency",
         RtcDs3231},
    };
    // Each combo starts with no line chosen, and its Send is enabled only while the index is 0 or
    // more. When ReadFout sets -1 for a byte it has no line for, Send is disabled again.
    for (const Fout& f : fouts) {
        *f.panel = panel(this, f.panelName, f.caption);
        auto* box = new QComboBox(*f.panel);
        box->setObjectName(f.boxName);
        for (std::string_view line : rtcFoutLines(f.kind))
            box->addItem(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        box->setCurrentIndex(-1);
        *f.box = box;
        QPushButton* send = button(*f.panel, f.sendName, "Send");
        *f.send = send;
        // Without a chosen line there is nothing to send.
        send->setEnabled(false);
        connect(box, &QComboBox::currentIndexChanged, send, [send](int i) { send->setEnabled(i >= 0); });
        const tarnix::RtcKind kind = f.kind;
        connect(send, &QPushButton::clicked, this, [this, kind] { SendFoutClick(kind); });
        panelRow(*f.panel, box, {}, send);
        (*f.panel)->hide();
    }
    RzPanel_ATR->hide();
    RzPanel_Aging->hide();
    RzPanel_RTC->setEnabled(false);
    RzBitBtn_PCUTC->setEnabled(false);

    RzBitBtn_Exit = button(this, "RzBitBtn_Exit", "Exit");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RzLabel_RtcKind);
    layout->addWidget(RzPanel_RTC);
    auto* pc = new QHBoxLayout;
    pc->addWidget(RzBitBtn_PCUTC);
    pc->addStretch(1);
    layout->addLayout(pc);
    layout->addWidget(offsetPanel);
    for (QGroupBox* g :
         {RzPanel_ATR, RzPanel_Aging, RzPanel_Fout_ISL1220, RzPanel_Fout_PCF8563, RzPanel_Fout_DS3231})
        layout->addWidget(g);
    layout->addStretch(1);
    auto* exit = new QHBoxLayout;
    exit->addStretch(1);
    exit->addWidget(RzBitBtn_Exit);
    layout->addLayout(exit);

    connect(RzBitBtn_SendDateTime, &QPushButton::clicked, this, &TfrmRTC::RzBitBtn_SendDateTimeClick);
    connect(RzBitBtn_PCUTC, &QPushButton::clicked, this, &TfrmRTC::RzBitBtn_PCUTCClick);
    connect(RzBitBtn_Send_ATR, &QPushButton::clicked, this, &TfrmRTC::RzBitBtn_Send_ATRClick);
    connect(RzBitBtn_Aging, &QPushButton::clicked, this, &TfrmRTC::RzBitBtn_AgingClick);
    connect(RzBitBtn_SendOffs, &QPushButton::clicked, this, &TfrmRTC::RzBitBtn_SendOffsClick);
    connect(RzBitBtn_Exit, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmRTC::~TfrmRTC() {
    if (frmRTC == this)
        frmRTC = nullptr;
}

// Only the kind is requested here; ReadRtcKind queues the other reads once the chip is known.
void TfrmRTC::Prepare() {
    ctx_.request(SlotReadRtcKind);
}

// Any kind without a frequency combo gives nullptr, which ReadFout and SendFoutClick treat as
// nothing to do.
QComboBox* TfrmRTC::foutBox(uint8_t kind) const {
    switch (kind) {
    case RtcIsl1220:
        return RzComboBox_Fout_ISL1220;
    case RtcPcf8563:
        return RzComboBox_Fout_PCF8563;
    case RtcDs3231:
        return RzComboBox_Fout_DS3231;
    default:
        return nullptr;
    }
}

RtcDateTime TfrmRTC::Fields() const {
    return {RzNumericEdit_Year->value(), RzNumericEdit_Month->value(),  RzNumericEdit_Day->value(),
            RzNumericEdit_Hour->value(), RzNumericEdit_Minute->value(), RzNumericEdit_Second->value()};
}

// Each setValue here may pass through the correction handlers set up in the constructor.
void TfrmRTC::ShowFields(const RtcDateTime& t) {
    RzNumericEdit_Second->setValue(t.second);
    RzNumericEdit_Minute->setValue(t.minute);
    RzNumericEdit_Hour->setValue(t.hour);
    RzNumericEdit_Day->setValue(t.day);
    RzNumericEdit_Month->setValue(t.month);
    RzNumericEdit_Year->setValue(t.year);
}

// --- slots ------------------------------------------------------------------------------------------

void TfrmRTC::ReadRtcKind() {
    // The kind is reset before the read, so a failed read leaves it unknown and leaves the label
    // and panels as they were. On success the kind chooses the visible panels and the reads to
    // queue: ATR only for ISL1220, aging only for DS3231, output frequency only when rtcHasClock
    // holds, and date-time and UTC offset always.
    RtcKind = RtcUnknown;
    if (ReadRtcHardware(ctx_.usb(), HardwareBlock) != DiagStep::Ok)
        return;
    const tarnix::RtcKind kind = rtcKindOfHardware(HardwareBlock[RtcHardwareByte]);
    RtcKind = kind;
    RzLabel_RtcKind->setText(rtcKindText(kind));
    RzPanel_RTC->setEnabled(rtcHasClock(kind));
    RzBitBtn_PCUTC->setEnabled(rtcHasClock(kind));
    RzPanel_ATR->setVisible(kind == RtcIsl1220);
    RzPanel_Fout_ISL1220->setVisible(kind == RtcIsl1220);
    RzPanel_Fout_PCF8563->setVisible(kind == RtcPcf8563);
    RzPanel_Aging->setVisible(kind == RtcDs3231);
    RzPanel_Fout_DS3231->setVisible(kind == RtcDs3231);
    if (kind == RtcIsl1220)
        ctx_.request(SlotReadAtr);
    if (kind == RtcDs3231)
        ctx_.request(SlotReadAging);
    ctx_.request(SlotReadDateTime);
    if (rtcHasClock(kind))
        ctx_.request(SlotReadFout);
    ctx_.request(SlotReadUtcOffset);
}

void TfrmRTC::ReadDateTime() {
    // RtcIn changes only on a successful read; otherwise the fields keep what they show.
    RtcBlock b{};
    if (ReadRtcDateTime(ctx_.usb(), b) != DiagStep::Ok)
        return;
    RtcIn = b;
    ShowFields(dateTimeOfBlock(RtcIn));
}

void TfrmRTC::SendDateTime() {
    // A data failure is reported but still followed by the read-back; only a command failure skips
    // it.
    const DiagStep step = SendRtcDateTime(ctx_.usb(), RtcOut);
    if (step == DiagStep::DataFailed)
        messages().error(RtcSendTimeFailedText);
    // The fields then show the clock as it reads now, not the values typed or the PC's: the read-back
    // runs in the same tick, as the registers' do.
    if (step != DiagStep::CommandFailed)
        ReadDateTime();
}

// Only a data failure gets a message; a command failure returns empty without one. In either case
// the caller leaves its control unchanged.
std::optional<uint8_t> TfrmRTC::readRegister(RtcRegister r) {
    uint8_t byte = 0;
    const DiagStep step = ReadRtcRegister(ctx_.usb(), r, byte);
    if (step == DiagStep::DataFailed)
        messages().error(rtcRegister(r).readFailedText);
    if (step != DiagStep::Ok)
        return std::nullopt;
    return byte;
}

// Sends the single byte that the button handler left in RtcOut[0]. Only after a send with no
// failure is the register read back into its control.
void TfrmRTC::sendRegister(RtcRegister r) {
    const DiagStep step = SendRtcRegister(ctx_.usb(), r, RtcOut[0]);
    if (step == DiagStep::DataFailed)
        messages().error(rtcRegister(r).setFailedText);
    if (step != DiagStep::Ok)
        return;
    // The read-back runs in the same tick.
    switch (r) {
    case RtcRegister::Fout:
        ReadFout();
        break;
    case RtcRegister::Atr:
        ReadAtr();
        break;
    case RtcRegister::Aging:
        ReadAging();
        break;
    case RtcRegister::Offset:
        ReadUtcOffset();
        break;
    }
}

void TfrmRTC::ReadFout() {
    // The byte is taken as the line index: with four lines, 2 selects the third line and 6 selects
    // none.
    if (auto b = readRegister(RtcRegister::Fout))
        if (QComboBox* box = foutBox(RtcKind))
            box->setCurrentIndex(*b < box->count() ? *b : -1);
}

void TfrmRTC::SendFout() {
    sendRegister(RtcRegister::Fout);
}

void TfrmRTC::ReadAtr() {
    // The edit's range clamps the decoded value when it is shown; the same holds for aging and
    // offset.
    if (auto b = readRegister(RtcRegister::Atr))
        RzSpinEdit_ATR->setValue(decodeAtr(*b));
}

void TfrmRTC::SendAtr() {
    sendRegister(RtcRegister::Atr);
}

void TfrmRTC::ReadAging() {
    if (auto b = readRegister(RtcRegister::Aging))
        RzSpinEdit_Aging->setValue(decodeAging(*b));
}

void TfrmRTC::SendAging() {
    sendRegister(RtcRegister::Aging);
}

void TfrmRTC::ReadUtcOffset() {
    if (auto b = readRegister(RtcRegister::Offset))
        RzSpinEdit_Offset->setValue(decodeOffset(*b));
}

void TfrmRTC::SendUtcOffset() {
    sendRegister(RtcRegister::Offset);
}

// --- buttons ----------------------------------------------------------------------------------------

void TfrmRTC::RzBitBtn_SendDateTimeClick() {
    // A refused date-time leaves RtcOut untouched and requests nothing.
    const RtcDateTime t = Fields();
    switch (checkForSend(t)) {
    case RtcSendCheck::YearOutOfRange:
        messages().error(RtcYearRangeText);
        return;
    case RtcSendCheck::InvalidDate:
        messages().error(RtcInvalidDateText);
        return;
    case RtcSendCheck::Ok:
        break;
    }
    RtcOut = rtcBlockOf(t);
    ctx_.request(SlotSendDateTime);
}

void TfrmRTC::RzBitBtn_PCUTCClick() {
    // The PC time is sent without the field checks and without touching the fields. The fields
    // show the chip's clock after the send's read-back.
    RtcOut = rtcBlockOf(pcClockAsUtc(std::time(nullptr)));
    ctx_.request(SlotSendDateTime);
}

void TfrmRTC::StepField(RtcUnit unit, int delta) {
    // stepDateTime may give no result, and then the fields stay as they are.
    if (auto t = stepDateTime(Fields(), unit, delta))
        ShowFields(*t);
}

void TfrmRTC::SendFoutClick(tarnix::RtcKind kind) {
    // When a line is chosen, its index is the byte that is sent.
    QComboBox* box = foutBox(kind);
    if (!box || box->currentIndex() < 0)
        return;
    RtcOut[0] = static_cast<uint8_t>(box->currentIndex());
    ctx_.request(SlotSendFout);
}

void TfrmRTC::RzBitBtn_Send_ATRClick() {
    // Each of these three handlers encodes its edit's value into the one byte that sendRegister
    // sends.
    RtcOut[0] = encodeAtr(RzSpinEdit_ATR->value());
    ctx_.request(SlotSendAtr);
}

void TfrmRTC::RzBitBtn_AgingClick() {
    RtcOut[0] = encodeAging(RzSpinEdit_Aging->value());
    ctx_.request(SlotSendAging);
}

void TfrmRTC::RzBitBtn_SendOffsClick() {
    RtcOut[0] = encodeOffset(RzSpinEdit_Offset->value());
    ctx_.request(SlotSendUtcOffset);
}

} // namespace tarnix
