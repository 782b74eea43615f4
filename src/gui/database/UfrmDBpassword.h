#pragma once
// The browser password, asked before the project database browser opens. OK only for the exact
// password; a wrong one closes the dialog without a message.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarnix {

class TfrmDBpassword : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDBpassword(QWidget* parent = nullptr);

    void RzBitBtn_continueClick();
    void RzBitBtn_exitClick();

    QLineEdit* RzEdit_password;
    QLabel* RzLabel_enter;
    QLabel* RzLabel_note;
    QPushButton* RzBitBtn_continue;
    QPushButton* RzBitBtn_exit;
};

} // namespace tarnix
