/*
 * Edits the hardware settings block that lives in the controller's external EEPROM, in a modal
 * dialog. The controls are built from the hardwareChoices() table, one combo box per choice, plus
 * fixed groups for the clock multiplier, meter and texts. Reading and writing go through scheduler
 * slots: ReadHardwareSettings fetches the raw block, keeps it in Block and fills the controls
 * through showSettings; WriteHardwareSettings merges the controls, gathered by collect, into that
 * kept block and sends it back. Writing is refused until one read has succeeded, and the
 * destructor withdraws both slots so no queued slot reaches a deleted window.
 */
#include "controller/UfrmHardware.h"

#include "base/Messages.h"
#include "base/Pacer.h"
#include "shell/AppContext.h"
#include "shell/HelpLink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace tarnix {

// Points at the live window while it exists; the destructor clears it only if it still points at
// that window.
TfrmHardware* frmHardware = nullptr;

namespace {

// The controller's texts are bytes, one character each.
QString fromBytes(const std::string& s) {
    // Latin-1 maps each byte 0..255 to the character with the same code, so a text read and
    // written back unchanged keeps its bytes.
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}
std::string toBytes(const QString& s) {
    // Characters typed outside Latin-1 cannot be kept as single bytes, so they do not reach the
    // controller as typed.
    const QByteArray b = s.toLatin1();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// The label shown beside each choice.
const char* choiceLabel(HardwareChoice c) {
    switch (c) {
    case HardwareChoice::Display:
        return "Main display";
    case HardwareChoice::Keypad:
        return "Keypad";
    case HardwareChoice::TuningEncoder:
        return "Tuning encoder";
    case HardwareChoice::TouchPanel:
        return "320x240 display touch panel & button label selection";
    case HardwareChoice::EepromBlock:
        return "Atmega2560 internal EEPROM block";
    case HardwareChoice::MultipleDisplay:
        return "Multiple display";
    case HardwareChoice::MenuEncoder:
        return "Menu encoder";
    case HardwareChoice::KeyMatrix:
        return "Key matrix (rows x columns)";
    case HardwareChoice::Rtc:
        return "Real time clock chip";
    }
    // Reached only for a value outside the listed enumerators; the row then has an empty label.
    return "";
}

constexpr const char* kNotStoredText =
    "The settings are read via USB from Kelvox's 24LC512 EEPROM, and are wrtten back to to Kelvox's EEPROM "
    "when the Save button is clicked, They are NOT stored on the PC.";
constexpr const char* kEepromText =
    "Every 100 seconds, Kelvox checks for frequency change. If there is a change, it writes current fequency "
    "and mode etc to current-band-latest-slot in the Atmeg2560's internal Eeeprom. ";
constexpr const char* kPwmText =
    "Check this box to enable a PWM analogue S-meter/power meter on Atmega2560 pin 1 (OC0B). This will be "
    "0-5v and so a 10k pot in series with a 1mA meter is suitable.";
constexpr const char* kMultWarnText =
    "The AD9951 has a stated maximum clock frequency of 400Mhz. Please make sure therefore that OSC x "
    "MULTIPLIER does not exceed 400 Mhz.";

} // namespace

TfrmHardware::TfrmHardware(AppContext& ctx, QWidget* parent)
    : QDialog(parent), RzChkBx_multiplier(new QCheckBox("Use clock multiplier", this)),
      RzSpinEdit_multiplier(new QSpinBox(this)), RzLabel_MultWarn(new QLabel(kMultWarnText, this)),
      RzCheckBox_PwmMeter(new QCheckBox("PWM meter ", this)),
      RzCheckBox_NineBPFs(new QCheckBox("Nine BPFs", this)), RzEdit_Callsign(new QLineEdit(this)),
      RzEdit_WelcomeText1(new QLineEdit(this)), RzEdit_WelcomeText2(new QLineEdit(this)),
      RzBitBtn_Save(new QPushButton("Save to Kelvox", this)), RzBitBtn_Exit(new QPushButton("Exit", this)),
      RzBitBtn1(new QPushButton("Help", this)), ctx_(ctx) {
    frmHardware = this;
    setObjectName("frmHardware");
    setWindowTitle("Tarnix -  Kelvox hardware settings");
    // Modal: Open runs it with exec, so the main window waits until it closes.
    setModal(true);

    // The settings scroll when the screen is too small for them at the font in use; the buttons stay.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* intro = new QLabel(kNotStoredText, this);
    intro->setObjectName("RzLabel_NotStored");
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    QGroupBox* eepromGroup = nullptr;
    // One combo box per entry of the table, stored in combos_ at the entry's id, so combo(id)
    // finds it and showSettings and collect can walk the same table.
    for (const HardwareChoiceInfo& c : hardwareChoices()) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(c.control.data(), static_cast<qsizetype>(c.control.size())));
        for (std::string_view item : c.items)
            box->addItem(QString::fromLatin1(item.data(), static_cast<qsizetype>(item.size())));
        // Empty until a read fills it, so nothing shown can be taken for a value read from the
        // controller.
        box->setCurrentIndex(-1);
        combos_[static_cast<size_t>(c.id)] = box;
        auto* label = new QLabel(choiceLabel(c.id), this);
        if (c.id == HardwareChoice::TouchPanel) {
            label->setObjectName("RzLabel_TouchPanel");
            RzLabel_TouchPanel = label;
        }
        // Wide enough for the longest items before anything is read, so a read does not reshape the window.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Tables with more than four items get room for 52 characters, the rest 40.
        box->setMinimumContentsLength(c.items.size() > 4 ? 52 : 40);
        // Every choice but the EEPROM block becomes a row of the form; that one goes into its own
        // group, with its explanation, which is added after the form.
        if (c.id != HardwareChoice::EepromBlock) {
            form->addRow(label, box);
            continue;
        }
        // The partition with what it is for, apart from the display and keyboard choices.
        auto* group = new QGroupBox("Frequency memory", this);
        group->setObjectName("RzGroupBox_Eeprom");
        auto* groupLayout = new QVBoxLayout(group);
        auto* explain = new QLabel(kEepromText, this);
        explain->setObjectName("RzLabel_EepromText");
        explain->setWordWrap(true);
        groupLayout->addWidget(explain);
        auto* groupRow = new QHBoxLayout;
        groupRow->addWidget(label);
        groupRow->addWidget(box, 1);
        groupLayout->addLayout(groupRow);
        eepromGroup = group;
    }
    // The named members are filled from combos_ after the loop, so they are valid only from here
    // on.
    RzCombo_Display = combo(HardwareChoice::Display);
    RzCombo_Keypad = combo(HardwareChoice::Keypad);
    RzCombo_TuningEncoder = combo(HardwareChoice::TuningEncoder);
    RzCombo_TouchPanel = combo(HardwareChoice::TouchPanel);
    RzCombo_Eeprom = combo(HardwareChoice::EepromBlock);
    RzCombo_MultipleDisplay = combo(HardwareChoice::MultipleDisplay);
    RzCombo_MenuEncoder = combo(HardwareChoice::MenuEncoder);
    RzCombo_KeyMatrix = combo(HardwareChoice::KeyMatrix);
    RzCombo_RTC = combo(HardwareChoice::Rtc);
    layout->addLayout(form);
    layout->addWidget(eepromGroup);

    auto* clock = new QGroupBox("DDS clock multiplier", this);
    clock->setObjectName("RzGroupBox_Multiplier");
    auto* clockLayout = new QVBoxLayout(clock);
    auto* clockRow = new QHBoxLayout;
    RzChkBx_multiplier->setObjectName("RzChkBx_multiplier");
    RzSpinEdit_multiplier->setObjectName("RzSpinEdit_multiplier");
    RzSpinEdit_multiplier->setRange(hw::MultiplierMin, hw::MultiplierMax);
    RzSpinEdit_multiplier->setSingleStep(1);
    RzSpinEdit_multiplier->setValue(hw::MultiplierMin);
    // Disabled until the multiplier box is ticked (see RzChkBx_multiplierClick and showSettings).
    RzSpinEdit_multiplier->setEnabled(false);
    clockRow->addWidget(RzChkBx_multiplier);
    clockRow->addWidget(RzSpinEdit_multiplier);
    clockRow->addStretch(1);
    clockLayout->addLayout(clockRow);
    RzLabel_MultWarn->setObjectName("RzLabel_MultWarn");
    RzLabel_MultWarn->setWordWrap(true);
    clockLayout->addWidget(RzLabel_MultWarn);
    layout->addWidget(clock);

    auto* meter = new QGroupBox("Meter and band-pass filters", this);
    meter->setObjectName("RzGroupBox_Meter");
    auto* meterLayout = new QVBoxLayout(meter);
    RzCheckBox_PwmMeter->setObjectName("RzCheckBox_PwmMeter");
    RzCheckBox_NineBPFs->setObjectName("RzCheckBox_NineBPFs");
    RzCheckBox_NineBPFs->setEnabled(false); // shown only
    auto* pwmText = new QLabel(kPwmText, this);
    pwmText->setObjectName("RzLabel_PwmText");
    pwmText->setWordWrap(true);
    meterLayout->addWidget(RzCheckBox_PwmMeter);
    meterLayout->addWidget(pwmText);
    meterLayout->addWidget(RzCheckBox_NineBPFs);
    layout->addWidget(meter);

    auto* texts = new QGroupBox("Callsign and start-up messages", this);
    texts->setObjectName("RzGroupBox_Texts");
    auto* textForm = new QFormLayout(texts);
    RzEdit_Callsign->setObjectName("RzEdit_Callsign");
    RzEdit_WelcomeText1->setObjectName("RzEdit_WelcomeText1");
    RzEdit_WelcomeText2->setObjectName("RzEdit_WelcomeText2");
    // The typed limits here may be raised by showSettings when the controller holds longer texts.
    RzEdit_Callsign->setMaxLength(static_cast<int>(hw::CallsignTyped));
    RzEdit_WelcomeText1->setMaxLength(static_cast<int>(hw::WelcomeMax));
    RzEdit_WelcomeText2->setMaxLength(static_cast<int>(hw::WelcomeMax));
    textForm->addRow("Callsign", RzEdit_Callsign);
    textForm->addRow("Start-up message 1", RzEdit_WelcomeText1);
    textForm->addRow("Start-up message 2", RzEdit_WelcomeText2);
    layout->addWidget(texts);

    RzBitBtn_Save->setObjectName("RzBitBtn_Save");
    RzBitBtn_Exit->setObjectName("RzBitBtn_Exit");
    RzBitBtn1->setObjectName("RzBitBtn1");
    BindHelpButton(RzBitBtn1, "TfrmHardware");
    // No default button: Enter in a combo box or a text field must never write the controller's EEPROM,
    // and none of the buttons takes over Enter when it gets the focus either (a dialog's push buttons do
    // by default). Saving is a deliberate click or Space on "Save to Kelvox".
    for (QPushButton* b : {RzBitBtn_Save, RzBitBtn_Exit, RzBitBtn1}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto* row = new QHBoxLayout;
    row->addWidget(RzBitBtn1);
    row->addStretch(1);
    row->addWidget(RzBitBtn_Save);
    row->addWidget(RzBitBtn_Exit);
    // Only the settings scroll; the button row is added to the outer layout below it, so it stays
    // visible.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("RzScrollBox_Settings");
    // Not a stop of its own for Tab: it scrolls to the control that has the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAccessibleName("Settings");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll, 1);
    // The row takes the inner layout's left, right and bottom margins so the buttons line up with
    // the scrolled settings, since the outer layout has none.
    row->setContentsMargins(layout->contentsMargins().left(), 0, layout->contentsMargins().right(),
                            layout->contentsMargins().bottom());
    outer->addLayout(row);
    setMinimumWidth(720);
    // As large as the labels and choices need at the font in use, within the screen's room (a dialog
    // shown at its own size is held to two thirds of the screen's width, which cuts them).
    QSize want = content->sizeHint() + QSize(scroll->verticalScrollBar()->sizeHint().width(),
                                             outer->spacing() + row->sizeHint().height());
    if (QScreen* s = screen())
        want = want.boundedTo(s->availableGeometry().size() - QSize(16, 2 * 16 + 24)); // frame, title bar
    resize(want);

    // Applies the touch-panel visibility for the empty display choice (index -1) and the warning
    // colour before anything is read.
    RzCombo_DisplayChange();
    colourWarning();

    connect(RzBitBtn_Save, &QPushButton::clicked, this, &TfrmHardware::RzBitBtn_SaveClick);
    connect(RzBitBtn_Exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(RzChkBx_multiplier, &QCheckBox::clicked, this, &TfrmHardware::RzChkBx_multiplierClick);
    // Both display choices rerun the same check, which reads only the main display's index.
    connect(RzCombo_Display, &QComboBox::currentIndexChanged, this, &TfrmHardware::RzCombo_DisplayChange);
    connect(RzCombo_MultipleDisplay, &QComboBox::currentIndexChanged, this,
            &TfrmHardware::RzCombo_DisplayChange);
}

TfrmHardware::~TfrmHardware() {
    if (frmHardware == this) {
        frmHardware = nullptr;
        // A read or write queued for this window must not run once it is gone.
        ctx_.withdraw(SlotReadHardwareSettings);
        ctx_.withdraw(SlotWriteHardwareSettings);
    }
}

// The window lives on this stack frame for as long as exec runs, and is destroyed when exec
// returns.
void TfrmHardware::Open(AppContext& ctx) {
    TfrmHardware w(ctx, ctx.mainWindow());
    // The pacer waits 200 before the read is queued.
    pacer().pause(200);
    ctx.request(SlotReadHardwareSettings);
    w.exec();
}

void TfrmHardware::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    // A read is queued each time the window is shown, in addition to the one Open queues.
    ctx_.request(SlotReadHardwareSettings);
}

void TfrmHardware::RzBitBtn_SaveClick() {
    ctx_.request(SlotWriteHardwareSettings);
}

void TfrmHardware::RzChkBx_multiplierClick() {
    RzSpinEdit_multiplier->setEnabled(RzChkBx_multiplier->isChecked());
    colourWarning();
}

void TfrmHardware::RzCombo_DisplayChange() {
    // TouchPanelApplies decides from the main display's index whether the touch-panel choice and
    // its label are shown.
    const bool applies = TouchPanelApplies(RzCombo_Display->currentIndex());
    RzCombo_TouchPanel->setVisible(applies);
    RzLabel_TouchPanel->setVisible(applies);
}

void TfrmHardware::colourWarning() {
    // Bright red while the multiplier is in use, dark red otherwise.
    RzLabel_MultWarn->setStyleSheet(RzChkBx_multiplier->isChecked() ? "color: #FF0000;" : "color: #800000;");
}

void TfrmHardware::showSettings(const HardwareSettings& s) {
    for (const HardwareChoiceInfo& c : hardwareChoices())
        combo(c.id)->setCurrentIndex(s.at(c.id));
    // Called directly because setCurrentIndex emits no change signal when the index is already the
    // one read.
    RzCombo_DisplayChange();
    RzCheckBox_PwmMeter->setChecked(s.pwmMeter);
    RzCheckBox_NineBPFs->setChecked(s.nineBpfs);
    RzChkBx_multiplier->setChecked(s.useMultiplier);
    RzSpinEdit_multiplier->setValue(s.multiplier);
    RzSpinEdit_multiplier->setEnabled(s.useMultiplier);
    // A callsign from the controller may be longer than the box takes from the keyboard; it is shown
    // (and kept) whole.
    RzEdit_Callsign->setMaxLength(static_cast<int>(std::max(hw::CallsignTyped, s.callsign.size())));
    RzEdit_Callsign->setText(fromBytes(s.callsign));
    RzEdit_WelcomeText1->setMaxLength(static_cast<int>(std::max(hw::WelcomeMax, s.welcome1.size())));
    RzEdit_WelcomeText1->setText(fromBytes(s.welcome1));
    RzEdit_WelcomeText2->setMaxLength(static_cast<int>(std::max(hw::WelcomeMax, s.welcome2.size())));
    RzEdit_WelcomeText2->setText(fromBytes(s.welcome2));
    // The colour follows the multiplier flag just read, since setChecked emits no clicked signal.
    colourWarning();
}

// Mirrors showSettings: the same table order and the same Latin-1 byte mapping, so settings shown
// and collected unchanged come back as read.
HardwareSettings TfrmHardware::collect() const {
    HardwareSettings s;
    for (const HardwareChoiceInfo& c : hardwareChoices())
        s.at(c.id) = combo(c.id)->currentIndex();
    s.useMultiplier = RzChkBx_multiplier->isChecked();
    s.multiplier = RzSpinEdit_multiplier->value();
    s.pwmMeter = RzCheckBox_PwmMeter->isChecked();
    s.nineBpfs = RzCheckBox_NineBPFs->isChecked();
    s.callsign = toBytes(RzEdit_Callsign->text());
    s.welcome1 = toBytes(RzEdit_WelcomeText1->text());
    s.welcome2 = toBytes(RzEdit_WelcomeText2->text());
    return s;
}

void TfrmHardware::ReadHardwareSettings() {
    HardwareBlock b{};
    // On failure Block and BlockRead keep what they held, so an earlier successful read still
    // allows a write.
    if (!ReadHardwareBlock(ctx_.usb(), b)) {
        messages().warning(HardwareReadFailedText);
        return;
    }
    // The raw block is kept so that a later write goes into the block that was read, not into a
    // fresh one.
    Block = b;
    BlockRead = true;
    showSettings(ShowHardwareBlock(Block));
}

void TfrmHardware::WriteHardwareSettings() {
    // Without a block read from the controller the window would write its own guesses over it.
    if (!BlockRead) {
        messages().warning(HardwareNotReadText);
        return;
    }
    // Merges the controls into the block that was read, then sends that block whole.
    CollectHardwareBlock(collect(), Block);
    if (WriteHardwareBlock(ctx_.usb(), Block))
        messages().info(HardwareWrittenText);
    else
        messages().warning(HardwareWriteFailedText);
}

} // namespace tarnix
