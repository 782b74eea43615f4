#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace tarnix {

class AppContext;

// USB options. Its line options are shown but not applied: the controller link runs with the FTDI
// device's own defaults. OK drops the link and searches for a controller again at once, with the
// scheduler held so that no status poll searches at the same time.
class TSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit TSetupForm(AppContext& ctx, QWidget* parent = nullptr);

    QComboBox* BaudSelect;
    QComboBox* DataBits;
    QComboBox* StopBits;
    QComboBox* Parity;
    QComboBox* FlowControl;
    QCheckBox* RTS_On;
    QCheckBox* DTR_On;
    QLineEdit* XON_Val;
    QLineEdit* XOFF_Val;
    QCheckBox* Event_On;
    QCheckBox* Error_On;
    QLineEdit* Event_Val;
    QLineEdit* Error_Val;
    QLabel* Event_Label;
    QLabel* Error_Label;

private slots:
    void OkClick();

private:
    QGroupBox* buildDataGroup();
    QGroupBox* buildHandshakingGroup();
    QGroupBox* buildSpecialCharsGroup();
    QHBoxLayout* buildButtons();

    AppContext& ctx_;
};

} // namespace tarnix
