/*
 * A modal password gate for the project browser. Continue passes the typed text to
 * BrowserPasswordOk() and accepts the dialog on a match. Otherwise it shows why the try was
 * refused, clears the field and keeps the dialog open. Exit rejects, so the caller's exec()
 * returns something other than Accepted.
 */
#include "database/UfrmDBpassword.h"

#include "database/ProjectDb.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnix {

TfrmDBpassword::TfrmDBpassword(QWidget* parent) : QDialog(parent) {
    setObjectName("frmDBpassword");
    setWindowTitle("TARNIX - Database browser password");
    // Always on top, no border icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    RzLabel_enter = new QLabel("Enter password:", this);
    RzLabel_enter->setObjectName("RzLabel_enter");
    RzEdit_password = new QLineEdit(this);
    RzEdit_password->setObjectName("RzEdit_password");
    // Password echo keeps the typed characters off the screen.
    RzEdit_password->setEchoMode(QLineEdit::Password);
    RzLabel_enter->setBuddy(RzEdit_password);
    RzEdit_password->setAccessibleName("Password");
    RzLabel_note = new QLabel("The browser password is published in the builders' group's\n"
                              "newsletter and on the project's web pages.",
                              this);
    RzLabel_note->setObjectName("RzLabel_note");
    RzLabel_wrong = new QLabel(this);
    RzLabel_wrong->setObjectName("RzLabel_wrong");
    RzLabel_wrong->setStyleSheet("color: maroon;");
    RzLabel_wrong->hide();
    RzBitBtn_continue = new QPushButton("Continue", this);
    RzBitBtn_continue->setObjectName("RzBitBtn_continue");
    // As the default button, Continue is pressed by Enter in the password field.
    RzBitBtn_continue->setDefault(true);
    RzBitBtn_exit = new QPushButton("Exit", this);
    RzBitBtn_exit->setObjectName("RzBitBtn_exit");

    auto* v = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(RzLabel_enter);
    row->addWidget(RzEdit_password, 1);
    v->addLayout(row);
    v->addWidget(RzLabel_note);
    v->addWidget(RzLabel_wrong);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(RzBitBtn_continue);
    buttons->addWidget(RzBitBtn_exit);
    v->addLayout(buttons);

    connect(RzBitBtn_continue, &QPushButton::clicked, this, [this] { RzBitBtn_continueClick(); });
    connect(RzBitBtn_exit, &QPushButton::clicked, this, [this] { RzBitBtn_exitClick(); });
}

void TfrmDBpassword::RzBitBtn_continueClick() {
    const QString typed = RzEdit_password->text();
    if (BrowserPasswordOk(typed.toStdString())) {
        accept();
        return;
    }
    // Said in the dialog, which stays open for another try; "Exit" gives up.
    RzLabel_wrong->setText(typed.isEmpty() ? EmptyPasswordText : WrongPasswordText);
    RzLabel_wrong->show();
    // The field is cleared and refocused so the next try starts from nothing.
    RzEdit_password->clear();
    RzEdit_password->setFocus();
}

void TfrmDBpassword::RzBitBtn_exitClick() {
    reject();
}

} // namespace tarnix
