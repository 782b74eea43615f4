#pragma once
// The browser password, asked before the project database browser opens. OK only for the exact
// password; a wrong or empty one is said so in the dialog, which stays open for another try.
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
    QLabel* RzLabel_wrong; // why the last try was refused
    static constexpr const char* WrongPasswordText = "Wrong password - please try again, or Exit.";
    static constexpr const char* EmptyPasswordText = "Please enter the password, or Exit.";
    QPushButton* RzBitBtn_continue;
    QPushButton* RzBitBtn_exit;
};

} // namespace tarnix
