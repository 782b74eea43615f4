#pragma once
// "Tarnix - Setup I2C bus devices": the PCA9555 soft-key tasks, the band-pass filter and front-end
// board options of the controller settings image. "Accept" stores them in the image and writes
// "KelvoxEemem.ini"; the image reaches the controller only with the EEPROM load. The two front-end
// DACs are the exception: every change goes to the controller at once (slot 47), and the window reads
// their values when it opens (slot 48).
#include "diagnostics/I2cDevices.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableView;

namespace tarnix {

class AppContext;
class I2cBandHeader;
class I2cTaskModel;

class TfrmI2C : public QDialog {
    Q_OBJECT
public:
    explicit TfrmI2C(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmI2C() override;

    // Before the modal show: the image reloaded from the settings file (unsaved changes dropped), the
    // controls filled from it, and the DAC values asked for.
    void PrepareI2cWindow();
    // The enabling and colours that follow the three check boxes.
    void UpdateI2cControls();
    // Slot 47: the DAC changed last to the controller.
    void SendDacValue();
    // Slot 48: both DAC values from the controller, or from the image when they do not come.
    void ReadDacValues();

    void RzRB_1xClick();
    void RzRB_10xClick();
    void RzRB_50xClick();
    void RzSpinEdit_MixerDACChange();
    void RzSpinEdit_SquarerDACChange();
    void RzBitBtn_AcceptClick();

    // What the controls hold.
    I2cForm Form() const;

    I2cTaskModel* Tasks;
    QTableView* dxDBGrid_Tasks;
    I2cBandHeader* Bands;
    QComboBox* RzCombo_BpfType;
    QComboBox* RzCombo_BpfAddress;
    QComboBox* RzCombo_RooferAddress;
    QComboBox* RzCombo_SquarerAddress;
    QComboBox* RzCombo_MixerAddress;
    QCheckBox* RzCheckBox_EnablePCA9555;
    QCheckBox* RzCheckBox_MixerEnable;
    QCheckBox* RzCheckBox_RooferEnable;
    QSpinBox* RzSpinEdit_SquarerDAC;
    QSpinBox* RzSpinEdit_MixerDAC;
    QRadioButton* RzRB_1x;
    QRadioButton* RzRB_10x;
    QRadioButton* RzRB_50x;
    QLabel* RzLabel_Increment;
    QLabel* RzLabel_RooferAddress;
    QLabel* RzLabel_SquarerAddress;
    QLabel* RzLabel_MixerAddress;
    QLabel* RzLabel_SquarerDAC;
    QLabel* RzLabel_MixerDAC;
    QPushButton* RzBitBtn_Accept;
    QPushButton* RzBitBtn_Exit;
    QPushButton* RzBitBtn_Help;

    // "M" or "S": the DAC changed last.
    char DacToSend = 'M';

private:
    void setStep(int step);

    AppContext& ctx_;
};

// The live window, while one exists; the scheduler tests it before running slots 47 and 48.
extern TfrmI2C* frmI2C;

} // namespace tarnix
