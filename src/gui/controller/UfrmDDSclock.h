#pragma once
// "DDS clock, IF offsets": edits the DDS clock, the LSB and USB IF offsets and the CW offset with its
// enable flag. Each "send" button hands its value to the controller (which keeps it in its EEPROM)
// through a scheduler slot; "&Save" stores all five into the settings image and writes
// "KelvoxEemem.ini". A dialog without blocking the main window, kept above it.
#include "controller/DdsClock.h"

#include <QDialog>
#include <QLineEdit>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace tarnix {

class AppContext;
struct WindowEntry;

// A numeric edit: takes any number, shows it with thousands separators and a negative value in
// parentheses ("10,751,000", "(100)").
class ClockNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ClockNumEdit(QWidget* parent = nullptr);
    // What the text says; the last value it held while the text is not a number.
    double value() const;
    void setValue(double v);

    static QString format(double v);
    // Separators, parentheses and a leading minus are understood; an empty text is 0.
    static std::optional<double> parse(const QString& text);

private:
    double value_ = 0;
};

// Two spin buttons side by side: down/left and up/right.
class ClockSpinButtons : public QWidget {
    Q_OBJECT
public:
    explicit ClockSpinButtons(QWidget* parent = nullptr);
    QToolButton* DownLeft;
    QToolButton* UpRight;

signals:
    void downLeftClicked();
    void upRightClicked();
};

class TfrmDDSclock : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDDSclock(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmDDSclock() override;

    // The menu item: a window loaded from the settings image, centred on the main window and shown
    // without blocking it. While one is open, that one is brought forward instead, so that every
    // "send" sends the values of the window whose button was pressed.
    static TfrmDDSclock* Open(AppContext& ctx);

    // Before the window is shown: the controls from the settings image.
    void LoadDdsClockWindow();
    // The step of the selected "Increment" item, for the spin buttons and the clock's spin edit.
    void ApplyIncrement();
    // The CW offset edit, its spin buttons and its label follow "Enable".
    void UpdateCwOffsetControls();

    // Scheduler slots: the value shown in the control, truncated toward zero, to the controller.
    // Nothing is read back and the outcome is not shown.
    void SendDdsClock();  // 24
    void SendUsbOffset(); // 25
    void SendLsbOffset(); // 26
    void SendCwOffset();  // 28

    void RzRG_StepClick();
    void RzChBox_EnableCWoffsetClick();
    void RzSpinButtons_offsetsDownLeftClick();
    void RzSpinButtons_offsetsUpRightClick();
    void RzSpinButtons_CWoffsetDownLeftClick();
    void RzSpinButtons_CWoffsetUpRightClick();
    void RzBitBtn_SendDDSClick();
    void RzBitBtn_SendOffsetsClick();
    void RzBitBtn_SendCWoffsetClick();
    void RzBitBtn_SaveClick();
    void RzBitBtn_ExitClick();
    void RzBitBtn_HelpClick();

    // What the controls hold now.
    DdsClockForm Form() const;
    // The current step (1, 10, 100 or 1000).
    int Step() const { return form_.step; }

    QSpinBox* RzSpinEdit_DDSclock;
    ClockNumEdit* RzNumEdit_LSBoffset;
    ClockNumEdit* RzNumEdit_USBoffset;
    ClockSpinButtons* RzSpinButtons_offsets;
    ClockNumEdit* RzNumEdit_CWoffset;
    ClockSpinButtons* RzSpinButtons_CWoffset;
    QLabel* RzLabel_CWoffset;
    QCheckBox* RzChBox_EnableCWoffset;
    QGroupBox* RzRG_Step;
    QButtonGroup* StepItems; // the items of RzRG_Step, ids 0..3
    QPushButton* RzBitBtn_SendDDS;
    QPushButton* RzBitBtn_SendOffsets;
    QPushButton* RzBitBtn_SendCWoffset;
    QPushButton* RzBitBtn_Save;
    QPushButton* RzBitBtn_Exit;
    QPushButton* RzBitBtn_Help;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // The value of a field as it goes to the controller; a refusal is shown and gives nullopt.
    std::optional<uint32_t> wireValue(const char* field, std::optional<double> value) const;
    void showOffsets();

    AppContext& ctx_;
    DdsClockForm form_;
};

// The live window, while one exists; the scheduler tests it before running slots 24, 25, 26 and 28.
extern TfrmDDSclock* frmDDSclock;

// Its entry in the window registry: the Setup menu's "&DDS clock, Offsets", enabled while the link is
// up, the four slots and the tour stop.
WindowEntry ddsClockEntry();

} // namespace tarnix
