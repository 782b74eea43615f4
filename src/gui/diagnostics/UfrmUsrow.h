#pragma once
// "View / edit Lumo AtXmeg128 User Signature Row (bytes 0-15)": the first sixteen bytes of the display
// board's user signature row, each as a number with its hexadecimal, character and binary forms.
// Bytes 1 to 15 can be written one at a time; byte 0, the board's I2C address, is view only. Modal; its
// transactions run as scheduler slots 14 and 15.
#include "diagnostics/LumoDisplay.h"

#include <QDialog>
#include <QSpinBox>
#include <array>

class QLabel;
class QPushButton;

namespace tarnix {

class AppContext;
struct WindowEntry;

// A byte's spin edit: 0 to 255, blank until the row has been read or a value typed (a blank byte has
// no "save").
class SigRowSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit SigRowSpinEdit(QWidget* parent = nullptr);
    bool blank() const { return minimum() < 0 && value() < 0; }
    void clearText();
    void setByte(int v);

private:
    void leaveBlank();
};

class TfrmUsrow : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUsrow(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmUsrow() override;

    // Before the window is shown: the edits cleared, a 200 ms pause, then the read (slot 14).
    void Prepare();

    // Scheduler slots.
    void ReadSignatureRow();  // 14
    void SendSignatureByte(); // 15

    // The labels of byte n follow its edit.
    void SpedChange(int n);
    // "save" of byte n (1..15).
    void SaveClick(int n);

    std::array<SigRowSpinEdit*, SigRowBytes> Sped{};
    std::array<QLabel*, SigRowBytes> Hex{};
    std::array<QLabel*, SigRowBytes> Char{};
    std::array<QLabel*, SigRowBytes> Bin{};
    std::array<QPushButton*, SigRowBytes> Save{}; // Save[0] stays empty
    QPushButton* RzBitBtn_Exit;

private:
    AppContext& ctx_;
    int selectedByte_ = 0;
    uint8_t selectedValue_ = 0;
};

extern TfrmUsrow* frmUsrow;

// The Setup menu's "Lumo Xmega User Sig Row": enabled while the link is up, slots 14 and 15, its tour
// stop.
WindowEntry sigRowEntry();

} // namespace tarnix
