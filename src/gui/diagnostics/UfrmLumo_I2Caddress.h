#pragma once
// "Lumo display I2C address": reads the colour display board's I2C address from the controller and
// sends a new one, which the controller keeps and hands on to the board. Modal; its two transactions
// run as scheduler slots 12 and 13.
#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;

namespace tarnix {

class AppContext;
struct WindowEntry;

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

    void RzSpinEdit_Lumo_AddressChange();
    void RzBitBtn_SaveClick();

    QSpinBox* RzSpinEdit_Lumo_Address;
    QLabel* RzLabel_Lumo_HexAddress;
    QPushButton* RzBitBtn_Save;
    QPushButton* RzBitBtn_Exit;

private:
    AppContext& ctx_;
};

// The live window, while one exists.
extern TfrmLumo_I2Caddress* frmLumo_I2Caddress;

// The Setup menu's "Lumo I2C address": enabled while the link is up, slots 12 and 13, its tour stop.
WindowEntry lumoAddressEntry();

} // namespace tarnix
