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

namespace tarnix {

TfrmLumo_I2Caddress* frmLumo_I2Caddress = nullptr;

namespace {
constexpr int OpeningPauseMs = 200;
}

TfrmLumo_I2Caddress::TfrmLumo_I2Caddress(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName("frmLumo_I2Caddress");
    setWindowTitle("Lumo display I2C address");
    frmLumo_I2Caddress = this;

    RzSpinEdit_Lumo_Address = new QSpinBox(this);
    RzSpinEdit_Lumo_Address->setObjectName("RzSpinEdit_Lumo_Address");
    RzSpinEdit_Lumo_Address->setRange(LumoAddressMin, LumoAddressMax);
    RzSpinEdit_Lumo_Address->setSingleStep(1);
    RzLabel_Lumo_HexAddress = new QLabel("6F", this);
    RzLabel_Lumo_HexAddress->setObjectName("RzLabel_Lumo_HexAddress");
    RzLabel_Lumo_HexAddress->setMinimumWidth(30);
    RzBitBtn_Save = new QPushButton("Save to Kelvox", this);
    RzBitBtn_Save->setObjectName("RzBitBtn_Save");
    RzBitBtn_Exit = new QPushButton("Exit", this);
    RzBitBtn_Exit->setObjectName("RzBitBtn_Exit");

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
    box->addLayout(buttons);

    connect(RzSpinEdit_Lumo_Address, &QSpinBox::valueChanged, this,
            [this] { RzSpinEdit_Lumo_AddressChange(); });
    connect(RzBitBtn_Save, &QPushButton::clicked, this, [this] { RzBitBtn_SaveClick(); });
    connect(RzBitBtn_Exit, &QPushButton::clicked, this, &QDialog::reject);
    RzSpinEdit_Lumo_Address->setValue(LumoAddressMax);
}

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
    RzSpinEdit_Lumo_Address->setValue(address);
    RzSpinEdit_Lumo_AddressChange();
}

void TfrmLumo_I2Caddress::SendLumoAddress() {
    const uint8_t address = ByteOf(RzSpinEdit_Lumo_Address->value());
    if (tarnix::SendLumoAddress(ctx_.usb(), address))
        messages().info(LumoAddressSentText());
    else
        messages().warning(LumoAddressSendFailed);
}

void TfrmLumo_I2Caddress::RzSpinEdit_Lumo_AddressChange() {
    RzLabel_Lumo_HexAddress->setText(
        QString::fromStdString(HexByteText(ByteOf(RzSpinEdit_Lumo_Address->value()))));
}

void TfrmLumo_I2Caddress::RzBitBtn_SaveClick() {
    ctx_.request(SlotSendLumoAddress);
}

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
    e.tour = {{"TfrmLumo_I2Caddress", [](AppContext& c) -> QWidget* {
                   auto* w = new TfrmLumo_I2Caddress(c, c.mainWindow());
                   uint8_t address = 0;
                   if (c.linkUp() && tarnix::ReadLumoAddress(c.usb(), address))
                       w->RzSpinEdit_Lumo_Address->setValue(address);
                   return w;
               }}};
    return e;
}

} // namespace tarnix
