/*
 * Reads the display board's I2C address through the controller and sends a new one. Prepare pauses
 * and requests slot 12, whose ReadLumoAddress fills the edit through ShowAddressRead. Save checks
 * the range, asks, and requests slot 13, whose SendLumoAddress checks the edit's value again and
 * sends it. Every value change redraws the hex label and the flag, and readAddress_ decides
 * whether the flag uses the wording for a read address or for a typed one.
 */
#include "diagnostics/UfrmLumo_I2Caddress.h"

#include "base/Messages.h"
#include "base/Pacer.h"
#include "diagnostics/LumoDisplay.h"
#include "link/UUsb.h"
#include "shell/AppContext.h"
#include "shell/WindowRegistry.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace tarnix {

// Set by the constructor and cleared by the destructor; the alive predicate of both slot entries
// in lumoAddressEntry reads it.
TfrmLumo_I2Caddress* frmLumo_I2Caddress = nullptr;

namespace {
constexpr int OpeningPauseMs = 200;
constexpr int LargestTyped = 999; // any three digits
} // namespace

// The range takes any typed three-digit number; only stepBy and stepEnabled keep to
// LumoAddressMin..LumoAddressMax.
LumoAddressSpinBox::LumoAddressSpinBox(QWidget* parent) : QSpinBox(parent) {
    setRange(0, LargestTyped);
    setSingleStep(1);
}

// Clamps instead of stepping from an out-of-range value: a read 200 stepped down once becomes
// LumoAddressMax, not 199. The text is then selected, so the next digits typed replace it.
void LumoAddressSpinBox::stepBy(int steps) {
    setValue(std::clamp(value() + steps, LumoAddressMin, LumoAddressMax));
    selectAll();
}

// At LumoAddressMax or above the up arrow is off; at LumoAddressMin or below the down arrow is
// off.
QAbstractSpinBox::StepEnabled LumoAddressSpinBox::stepEnabled() const {
    StepEnabled e = StepNone;
    if (value() < LumoAddressMax)
        e |= StepUpEnabled;
    if (value() > LumoAddressMin)
        e |= StepDownEnabled;
    return e;
}

TfrmLumo_I2Caddress::TfrmLumo_I2Caddress(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName("frmLumo_I2Caddress");
    setWindowTitle("Lumo display I2C address");
    frmLumo_I2Caddress = this;

    RzSpinEdit_Lumo_Address = new LumoAddressSpinBox(this);
    RzSpinEdit_Lumo_Address->setObjectName("RzSpinEdit_Lumo_Address");
    RzLabel_Lumo_HexAddress = new QLabel("6F", this);
    RzLabel_Lumo_HexAddress->setObjectName("RzLabel_Lumo_HexAddress");
    RzLabel_Lumo_HexAddress->setMinimumWidth(30);
    RzLabel_Lumo_Flag = new QLabel(this);
    RzLabel_Lumo_Flag->setObjectName("RzLabel_Lumo_Flag");
    RzLabel_Lumo_Flag->setWordWrap(true);
    RzLabel_Lumo_Flag->setStyleSheet("QLabel { color: #c00000; }");
    RzLabel_Lumo_Flag->setMinimumWidth(260);
    RzBitBtn_Save = new QPushButton("Save to Kelvox", this);
    RzBitBtn_Save->setObjectName("RzBitBtn_Save");
    RzBitBtn_Exit = new QPushButton("Exit", this);
    RzBitBtn_Exit->setObjectName("RzBitBtn_Exit");
    // Enter in the edit must not send an address: only the button does, after its question.
    for (QPushButton* b : {RzBitBtn_Save, RzBitBtn_Exit})
        b->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("I2C address (decimal)", this), 0, 0);
    grid->addWidget(RzSpinEdit_Lumo_Address, 0, 1);
    grid->addWidget(new QLabel("hex", this), 1, 0);
    grid->addWidget(RzLabel_Lumo_HexAddress, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(RzBitBtn_Save);
    buttons->addStretch();
    buttons->addWidget(RzBitBtn_Exit);
    auto* box = new QVBoxLayout(this);
    box->addLayout(grid);
    box->addWidget(RzLabel_Lumo_Flag);
    box->addLayout(buttons);

    // Every change, whether typed, stepped or set by code, forgets the read address first.
    connect(RzSpinEdit_Lumo_Address, &QSpinBox::valueChanged, this, [this] {
        readAddress_ = -1; // edited: no longer the value read
        RzSpinEdit_Lumo_AddressChange();
    });
    connect(RzBitBtn_Save, &QPushButton::clicked, this, [this] { RzBitBtn_SaveClick(); });
    connect(RzBitBtn_Exit, &QPushButton::clicked, this, &QDialog::reject);
    // When this changes the value, the handler above redraws the hex label and the flag.
    RzSpinEdit_Lumo_Address->setValue(LumoAddressMax);
}

// Clears the global only while it still points here, so an older window cannot erase a newer one's
// pointer.
TfrmLumo_I2Caddress::~TfrmLumo_I2Caddress() {
    if (frmLumo_I2Caddress == this)
        frmLumo_I2Caddress = nullptr;
}

void TfrmLumo_I2Caddress::Prepare() {
    pacer().pause(OpeningPauseMs);
    ctx_.request(SlotReadLumoAddress);
}

void TfrmLumo_I2Caddress::ReadLumoAddress() {
    uint8_t address = 0;
    if (!tarnix::ReadLumoAddress(ctx_.usb(), address)) {
        messages().warning(LumoAddressReadFailed);
        return;
    }
    ShowAddressRead(address);
}

// readAddress_ is set after setValue because the change handler resets it to -1. The explicit call
// then redraws the flag with the read wording. It also covers a read value equal to the current
// one, for which setValue emits no change.
void TfrmLumo_I2Caddress::ShowAddressRead(uint8_t address) {
    // Shown as read, even when no display can have it (flagged, not clamped).
    RzSpinEdit_Lumo_Address->setValue(address);
    readAddress_ = address;
    RzSpinEdit_Lumo_AddressChange();
}

// Runs as slot 13, after the question, and takes the value from the edit at that time.
void TfrmLumo_I2Caddress::SendLumoAddress() {
    const int value = RzSpinEdit_Lumo_Address->value();
    if (!LumoAddressInRange(value)) // changed between the question and the slot: never cut and sent
        return;
    const uint8_t address = static_cast<uint8_t>(value);
    if (tarnix::SendLumoAddress(ctx_.usb(), address))
        messages().info(LumoAddressSentText());
    else
        messages().warning(LumoAddressSendFailed);
}

// The hex is zero-padded to two upper-case digits: 10 shows as 0A and 200 as C8. The unedited read
// value gets the read wording even when it is in range.
void TfrmLumo_I2Caddress::RzSpinEdit_Lumo_AddressChange() {
    const int v = RzSpinEdit_Lumo_Address->value();
    RzLabel_Lumo_HexAddress->setText(QString("%1").arg(v, 2, 16, QChar('0')).toUpper());
    if (readAddress_ == v)
        RzLabel_Lumo_Flag->setText(QString::fromStdString(LumoAddressReadFlag(static_cast<uint8_t>(v))));
    else if (!LumoAddressInRange(v))
        RzLabel_Lumo_Flag->setText(QString::fromStdString(LumoAddressRangeText(v)));
    else
        RzLabel_Lumo_Flag->clear();
}

void TfrmLumo_I2Caddress::RzBitBtn_SaveClick() {
    RzSpinEdit_Lumo_Address->interpretText(); // a number still being typed counts
    const int v = RzSpinEdit_Lumo_Address->value();
    if (!LumoAddressInRange(v)) {
        messages().warning(LumoAddressRangeText(v), windowTitle().toStdString());
        return;
    }
    const uint8_t address = static_cast<uint8_t>(v);
    if (messages().show({MsgIcon::Confirmation, LumoAddressConfirmText(address), MsgButtons::YesNo,
                         windowTitle().toStdString(), LumoAddressConfirmDetails()}) != MsgResult::Yes)
        return;
    ctx_.request(SlotSendLumoAddress);
}

// The window is a stack object in open, and exec blocks until it closes. The destructor then
// clears frmLumo_I2Caddress, which is what alive reports.
WindowEntry lumoAddressEntry() {
    WindowEntry e;
    e.windowClass = "TfrmLumo_I2Caddress";
    e.place = "Menu_Setup";
    e.item = "MI_LumoAddress";
    e.caption = "Lumo I2C address";
    e.needsLink = true;
    e.open = [](AppContext& c) {
        TfrmLumo_I2Caddress w(c, c.mainWindow());
        w.Prepare();
        w.exec();
    };
    auto alive = [] { return frmLumo_I2Caddress != nullptr; };
    e.slotOps = {
        {SlotReadLumoAddress, [] { frmLumo_I2Caddress->ReadLumoAddress(); }, alive},
        {SlotSendLumoAddress, [] { frmLumo_I2Caddress->SendLumoAddress(); }, alive},
    };
    return e;
}

} // namespace tarnix
