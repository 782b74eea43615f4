#pragma once
// "Lumo display I2C address": reads the colour display board's I2C address from the controller and
// sends a new one, which the controller keeps and hands on to the board. Modal; its two transactions
// run as scheduler slots 12 and 13.
#include <QDialog>
#include <QSpinBox>
#include <cstdint>

class QLabel;
class QPushButton;

namespace tarnix {

class AppContext;
struct WindowEntry;

// The address edit: its arrows stay within the addresses a display board can have (0 to 111), but it
// holds any three-digit number, so that a typed 200 stays 200 (and is refused by name) instead of
// losing its last digit, and an address read above 111 shows as read.
class LumoAddressSpinBox : public QSpinBox {
public:
    explicit LumoAddressSpinBox(QWidget* parent = nullptr);
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
};

class TfrmLumo_I2Caddress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLumo_I2Caddress(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmLumo_I2Caddress() override;

    // Before the window is shown: a 200 ms pause, then the read is requested (slot 12).
    void Prepare();

    // Scheduler slots.
    void ReadLumoAddress(); // 12
    void SendLumoAddress(); // 13

    // An address read from the controller into the edit, flagged when no display can have it.
    void ShowAddressRead(uint8_t address);
    // The hex label and the range flag follow the edit.
    void RzSpinEdit_Lumo_AddressChange();
    // Refuses an address out of range by name; asks before a new address is sent.
    void RzBitBtn_SaveClick();

    LumoAddressSpinBox* RzSpinEdit_Lumo_Address;
    QLabel* RzLabel_Lumo_HexAddress;
    // Empty while the edit holds an address in range; otherwise why it is none.
    QLabel* RzLabel_Lumo_Flag;
    QPushButton* RzBitBtn_Save;
    QPushButton* RzBitBtn_Exit;

private:
    AppContext& ctx_;
    // The address as read from the controller (and not edited since), for the flag's wording.
    int readAddress_ = -1;
};

// The live window, while one exists.
extern TfrmLumo_I2Caddress* frmLumo_I2Caddress;

// The Setup menu's "Lumo I2C address": enabled while the link is up, slots 12 and 13, its tour stop.
WindowEntry lumoAddressEntry();

} // namespace tarnix
