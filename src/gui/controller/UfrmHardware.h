#pragma once
// "Tarnix -  Kelvox hardware settings": the controller's hardware options (display, keypad, encoders,
// clock multiplier, PWM meter, EEPROM partition, clock chip, start-up texts), read from its 24LC512
// EEPROM when the window opens (slot 22) and written back on "Save to Kelvox" (slot 23). Nothing is
// kept on the PC.
#include "controller/Hardware.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tarnix {

class AppContext;

class TfrmHardware : public QDialog {
    Q_OBJECT
public:
    explicit TfrmHardware(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmHardware() override;

    // The menu item: the window, a first read requested after 200 ms, then shown modally.
    static void Open(AppContext& ctx);

    // Slot 22: the block from the controller, shown.
    void ReadHardwareSettings();
    // Slot 23: the controls into the window's copy, written to the controller.
    void WriteHardwareSettings();

    void RzBitBtn_SaveClick();
    void RzChkBx_multiplierClick();
    void RzCombo_DisplayChange();

    // The block last read, with the controls collected into it by each save; all zero until a read.
    HardwareBlock Block{};
    bool BlockRead = false;

    QComboBox* RzCombo_Display;
    QComboBox* RzCombo_Keypad;
    QComboBox* RzCombo_TuningEncoder;
    QComboBox* RzCombo_TouchPanel;
    QComboBox* RzCombo_Eeprom;
    QComboBox* RzCombo_MultipleDisplay;
    QComboBox* RzCombo_MenuEncoder;
    QComboBox* RzCombo_KeyMatrix;
    QComboBox* RzCombo_RTC;
    QCheckBox* RzChkBx_multiplier;
    QSpinBox* RzSpinEdit_multiplier;
    QLabel* RzLabel_MultWarn;
    QCheckBox* RzCheckBox_PwmMeter;
    QCheckBox* RzCheckBox_NineBPFs;
    QLineEdit* RzEdit_Callsign;
    QLineEdit* RzEdit_WelcomeText1;
    QLineEdit* RzEdit_WelcomeText2;
    QLabel* RzLabel_TouchPanel;
    QPushButton* RzBitBtn_Save;
    QPushButton* RzBitBtn_Exit;
    QPushButton* RzBitBtn1;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QComboBox* combo(HardwareChoice c) const { return combos_[static_cast<size_t>(c)]; }
    void showSettings(const HardwareSettings& s);
    HardwareSettings collect() const;
    void colourWarning();

    AppContext& ctx_;
    std::array<QComboBox*, HardwareChoiceCount> combos_{};
};

// The live window, while one exists; the scheduler tests it before running slots 22 and 23.
extern TfrmHardware* frmHardware;

} // namespace tarnix
