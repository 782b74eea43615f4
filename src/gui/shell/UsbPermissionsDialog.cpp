/*
 * Builds the read-only dialog that shows the USB permission steps worked out for this machine,
 * with a button that copies them to the clipboard, and builds the registry entry whose menu item
 * shows only while the link reports an access problem.
 */
#include "shell/UsbPermissionsDialog.h"

#include "base/Files.h"
#include "link/FtdiDriver.h"
#include "link/UUsb.h"
#include "link/UsbPermissions.h"
#include "shell/AppContext.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnix {

UsbPermissionsDialog::UsbPermissionsDialog(QWidget* parent)
    : QDialog(parent), Memo_Steps(new QPlainTextEdit(this)), RzBitBtn_Copy(new QPushButton("&Copy", this)),
      RzBitBtn_Close(new QPushButton("&Close", this)) {
    setObjectName("UsbPermissionsDialog");
    setWindowTitle("USB permissions");
    Memo_Steps->setObjectName("Memo_Steps");
    Memo_Steps->setAccessibleName("Steps");
    Memo_Steps->setTabChangesFocus(true);
    RzBitBtn_Copy->setObjectName("RzBitBtn_Copy");
    RzBitBtn_Close->setObjectName("RzBitBtn_Close");

    // The facts are gathered once, when the dialog is built, so the text does not change while it
    // stays open.
    const UsbAccessFacts facts = GatherUsbAccessFacts(SystemUsbAccessPlaces(shareFolder()));
    Memo_Steps->setPlainText(QString::fromStdString(UsbPermissionsText(facts)));
    Memo_Steps->setReadOnly(true);
    Memo_Steps->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo_Steps->setLineWrapMode(QPlainTextEdit::NoWrap);
    const QFontMetrics fm(Memo_Steps->font());
    // Room for 84 fixed-width characters by 26 lines; with wrapping off, a longer command line
    // scrolls sideways instead of breaking.
    Memo_Steps->setMinimumSize(fm.horizontalAdvance(QString(84, 'x')), fm.lineSpacing() * 26);

    connect(RzBitBtn_Copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(Memo_Steps->toPlainText()); });
    connect(RzBitBtn_Close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(RzBitBtn_Copy);
    buttons->addWidget(RzBitBtn_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo_Steps);
    layout->addLayout(buttons);
    RzBitBtn_Close->setDefault(true);
}

bool UsbAccessDenied(const TUsb& usb) {
    // Both must hold: a driver and a non-empty access problem text; either one missing gives
    // false.
    return usb.driver() && !usb.AccessProblem().empty();
}

WindowEntry usbPermissionsEntry(AppContext& ctx) {
    WindowEntry e;
    e.windowClass = "UsbPermissionsDialog";
    e.place = "Menu_Website";
    e.item = "MI_UsbPermissions";
    e.caption = "USB permissions";
    // ctx is captured by reference, so it must outlive the entry; the test is run again each time
    // it is asked.
    e.shownWhen = [&ctx] { return UsbAccessDenied(ctx.usb()); };
    e.open = [](AppContext& c) {
        // The dialog lives on the stack: exec() blocks until it is closed, and it is destroyed on
        // return.
        UsbPermissionsDialog d(c.mainWindow());
        d.exec();
    };
    return e;
}

} // namespace tarnix
