#pragma once
// "USB permissions": the steps that let this user open the controller's USB chip (udev rule, group,
// udev reload), with the exact commands, worked out for this machine. Its menu item shows only while
// a controller is plugged in that may not be opened.
#include "shell/WindowRegistry.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace tarnix {

class UsbPermissionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit UsbPermissionsDialog(QWidget* parent = nullptr);
    QPlainTextEdit* Memo_Steps;
    QPushButton* RzBitBtn_Copy;
    QPushButton* RzBitBtn_Close;
};

class TUsb;

// True while the link's last search found a controller this user may not open.
bool UsbAccessDenied(const TUsb& usb);

// The registry entry: the item in the "Website links" menu, beside "About".
WindowEntry usbPermissionsEntry(AppContext& ctx);

} // namespace tarnix
