#pragma once
// "Kelvox Real Time Clock configuration": finds the clock chip the controller is configured for
// (hardware block byte 80), shows and sets its date and time (UTC), the local time offset, the chip's
// output frequency and its trimming (ISL1220 analogue trimming, DS3231 aging). Every exchange runs in
// one of the scheduler's slots 1 to 11.
#include "diagnostics/RtcClock.h"

#include <QDialog>
#include <array>

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace tarnix {

class AppContext;

// The up and down buttons beside a date or time field.
class RtcSpinButtons : public QWidget {
    Q_OBJECT
public:
    explicit RtcSpinButtons(const QString& name, QWidget* parent);
    QToolButton* Up;
    QToolButton* Down;
signals:
    void stepped(int delta);
    void contextMenuAsked();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

class TfrmRTC : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRTC(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmRTC() override;

    // Before the modal show: asks for the clock kind (slot 11).
    void Prepare();

    // The slots.
    void SendDateTime();  // 1
    void ReadDateTime();  // 2
    void SendFout();      // 3
    void ReadFout();      // 4
    void SendAtr();       // 5
    void ReadAtr();       // 6
    void SendAging();     // 7
    void ReadAging();     // 8
    void SendUtcOffset(); // 9
    void ReadUtcOffset(); // 10
    void ReadRtcKind();   // 11

    void RzBitBtn_SendDateTimeClick();
    void RzBitBtn_PCUTCClick();
    void RzBitBtn_Send_ATRClick();
    void RzBitBtn_AgingClick();
    void RzBitBtn_SendOffsClick();
    void SendFoutClick(tarnix::RtcKind kind);
    // A spin button of a field: ±1 of its unit with calendar carry.
    void StepField(RtcUnit unit, int delta);

    // The six fields as they stand (values as entered, unchecked).
    RtcDateTime Fields() const;
    void ShowFields(const RtcDateTime& t);

    uint8_t RtcKind = RtcUnknown;
    RtcBlock RtcOut{};
    RtcBlock RtcIn{};
    std::array<uint8_t, 96> HardwareBlock{};

    QLabel* RzLabel_RtcKind;
    QGroupBox* RzPanel_RTC;
    QSpinBox* RzNumericEdit_Year;
    QSpinBox* RzNumericEdit_Month;
    QSpinBox* RzNumericEdit_Day;
    QSpinBox* RzNumericEdit_Hour;
    QSpinBox* RzNumericEdit_Minute;
    QSpinBox* RzNumericEdit_Second;
    RtcSpinButtons* RzSpinButtons_Year;
    RtcSpinButtons* RzSpinButtons_Month;
    RtcSpinButtons* RzSpinButtons_Day;
    RtcSpinButtons* RzSpinButtons_Hour;
    RtcSpinButtons* RzSpinButtons_Minute;
    RtcSpinButtons* RzSpinButtons_Second;
    QPushButton* RzBitBtn_SendDateTime;
    QPushButton* RzBitBtn_PCUTC;
    QDoubleSpinBox* RzSpinEdit_Offset;
    QPushButton* RzBitBtn_SendOffs;
    QGroupBox* RzPanel_ATR;
    QDoubleSpinBox* RzSpinEdit_ATR;
    QPushButton* RzBitBtn_Send_ATR;
    QGroupBox* RzPanel_Aging;
    QDoubleSpinBox* RzSpinEdit_Aging;
    QPushButton* RzBitBtn_Aging;
    QGroupBox* RzPanel_Fout_ISL1220;
    QComboBox* RzComboBox_Fout_ISL1220;
    QPushButton* RzBitBtn_Send_Fout_ISL1220;
    QGroupBox* RzPanel_Fout_PCF8563;
    QComboBox* RzComboBox_Fout_PCF8563;
    QPushButton* RzBitBtn_Send_Fout_PCF8563;
    QGroupBox* RzPanel_Fout_DS3231;
    QComboBox* RzComboBox_Fout_DS3231;
    QPushButton* RzBitBtn_Send_Fout_DS3231;
    QPushButton* RzBitBtn_Exit;

private:
    QComboBox* foutBox(uint8_t kind) const;
    void sendRegister(RtcRegister r);
    // The register's byte, or nullopt after a failure (reported unless the command did not go out).
    std::optional<uint8_t> readRegister(RtcRegister r);

    AppContext& ctx_;
};

// The live window, while one exists; the scheduler tests it before running slots 1 to 11.
extern TfrmRTC* frmRTC;

} // namespace tarnix
