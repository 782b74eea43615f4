#pragma once
// "Kelvox port diagnostic facility": one check box per usable pin of the processor's eleven ports.
// Write drives the ports as outputs with the boxes' states (slot 45), Read shows their input levels
// (slot 46); every box the user clicks is written at once.
#include "diagnostics/PortDiag.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace tarnix {

class AppContext;

class TfrmPortDiagnostic : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPortDiagnostic(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmPortDiagnostic() override;

    // Slot 45: the boxes to the output registers.
    void WritePorts();
    // Slot 46: the input registers into the boxes.
    void ReadPorts();

    void RzBitBtn_SendClick();
    void RzBitBtn_ReadClick();
    void RzBitBtn_ClearClick();
    void RzBitBtn_SetClick();

    // The bytes the boxes stand for (pins without a box are 0).
    PortImage BoxesToBytes() const;
    // Sets every box to its bit, with the updating flag clear while the boxes change.
    void ShowBytes(const PortImage& ports);

    // Pins[port][bit]; nullptr where the port has no box for the bit.
    std::array<std::array<QCheckBox*, 8>, PortCount> Pins{};
    std::array<QGroupBox*, PortCount> Groups{};
    QLabel* RzLabel_RW;
    QPushButton* RzBitBtn_Send;
    QPushButton* RzBitBtn_Read;
    QPushButton* RzBitBtn_Clear;
    QPushButton* RzBitBtn_Set;
    QPushButton* RzBitBtn_Exit;
    // False while the program itself sets the boxes: their clicks write nothing then.
    bool Updating = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setBoxes(const PortImage& ports);
    void pinClicked();

    AppContext& ctx_;
};

// The live window, while one exists; the scheduler tests it before running slots 45 and 46.
extern TfrmPortDiagnostic* frmPortDiagnostic;

} // namespace tarnix
