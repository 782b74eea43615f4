/*
 * Shows the program's Message values as Qt message boxes: the icon and buttons map onto
 * QMessageBox's, and the pressed button maps back to a MsgResult. show runs the box modally and
 * deletes it when it returns. ask opens a window-modal box without waiting, calls answered when it
 * finishes, and returns a function that takes the box away unanswered. A shared flag lets only the
 * first of these two act.
 */
#include "shell/QtMessages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <memory>

namespace tarnix {

// The box gets parent as its Qt parent yet is handed back as a unique_ptr, so its caller decides
// when it goes.
std::unique_ptr<QMessageBox> messageBoxFor(const Message& m, QWidget* parent) {
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (m.icon) {
    case MsgIcon::Information:
        icon = QMessageBox::Information;
        break;
    case MsgIcon::Warning:
        icon = QMessageBox::Warning;
        break;
    case MsgIcon::Error:
        icon = QMessageBox::Critical;
        break;
    case MsgIcon::Confirmation:
        icon = QMessageBox::Question;
        break;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (m.buttons) {
    case MsgButtons::Ok:
        buttons = QMessageBox::Ok;
        break;
    case MsgButtons::Abort:
        buttons = QMessageBox::Abort;
        break;
    case MsgButtons::OkCancel:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case MsgButtons::YesNo:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case MsgButtons::YesNoCancel:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    }
    // Boxes carry the program's name as its windows show it.
    QString caption = m.caption.empty() ? QString(ProgramDisplayName) : QString::fromStdString(m.caption);
    auto box = std::make_unique<QMessageBox>(icon, caption, QString::fromStdString(m.text), buttons, parent);
    box->setObjectName("QtMessageBox");
    if (!m.details.empty())
        box->setInformativeText(QString::fromStdString(m.details));
    return box;
}

namespace {

// Ok and any code not listed here become MsgResult::Ok.
MsgResult resultOf(int button) {
    switch (button) {
    case QMessageBox::Cancel:
        return MsgResult::Cancel;
    case QMessageBox::Abort:
        return MsgResult::Abort;
    case QMessageBox::Yes:
        return MsgResult::Yes;
    case QMessageBox::No:
        return MsgResult::No;
    default:
        return MsgResult::Ok;
    }
}

} // namespace

MsgResult QtMessages::show(const Message& m) {
    // The box is deleted as soon as exec returns.
    const std::unique_ptr<QMessageBox> box = messageBoxFor(m, QApplication::activeWindow());
    return resultOf(box->exec());
}

Messages::Withdraw QtMessages::ask(const Message& m, std::function<void(MsgResult)> answered) {
    // Released from the unique_ptr: from here deleteLater on either path disposes of it, and the
    // QPointer turns null if the parent deletes it first.
    QPointer<QMessageBox> box = messageBoxFor(m, QApplication::activeWindow()).release();
    // The slot and the withdraw function each check and clear it, so a finished signal brought by
    // withdrawing calls nothing.
    auto open = std::make_shared<bool>(true);
    QObject::connect(box, &QDialog::finished, box, [box, open, answered](int button) {
        if (!*open)
            return;
        *open = false;
        box->deleteLater();
        if (answered)
            answered(resultOf(button));
    });
    box->open();
    return [box, open] {
        if (!*open)
            return;
        *open = false;
        // The box may already be gone with its parent.
        if (box) {
            box->hide();
            box->deleteLater();
        }
    };
}

} // namespace tarnix
