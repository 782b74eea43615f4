/*
 * Moves the controller's settings image between the controller and its file through two buttons
 * that only queue a scheduler slot; the scheduler later calls RunEememSave or RunEememLoad, which
 * run the whole transfer under an hourglass and then queue a result box. The single live window is
 * published in frmEEMEM, and both closing and destruction withdraw any transfer still queued, so a
 * transfer cannot run after the window has gone. Result boxes wait until the transfer's
 * transaction and any input kept meanwhile have run, and until no exchanges are waiting.
 */
#include "controller/UfrmEEMEM.h"

#include "base/Messages.h"
#include "config/UEememIni.h"
#include "controller/EememTransfer.h"
#include "shell/AppContext.h"
#include "shell/HelpLink.h"
#include "shell/LinkRules.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <ctime>

namespace tarnix {

// Set by the constructor and cleared by the destructor only when it still points at that window.
TfrmEEMEM* frmEEMEM = nullptr;

namespace {

// The hourglass while a transfer holds the user-interface thread.
class BusyCursor {
public:
    // RAII: the override cursor is pushed for the object's lifetime and popped on every path out
    // of the scope, including an exception from the transfer.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The result box of a transfer, once the transfer's transaction has ended and the clicks and keys the
// user made meanwhile have run (a MOX click releases the transmitter before the box waits for an
// answer). When the program was closed meanwhile it goes without its box.
void showAfterKeptInput(AppContext& ctx, Message m) {
    // The message is moved into the callback and copied again into each retry, so it outlives this
    // call and each later attempt.
    ctx.linkRules().afterKeptInput([&ctx, m = std::move(m)] {
        // The exchanges those clicks asked for go first.
        if (ctx.scheduler().waitingExchanges() > 0) {
            // Retries every 10 ms until the queue is empty; the timer is tied to ctx, so it is
            // dropped if the context is destroyed first.
            QTimer::singleShot(10, &ctx, [&ctx, m] { showAfterKeptInput(ctx, m); });
            return;
        }
        // Closed meanwhile (not merely never shown).
        const QWidget* main = ctx.mainWindow();
        // WA_WState_ExplicitShowHide is set only once show or hide has been called, so a main
        // window that was never shown still gets the box, while one shown and then hidden does
        // not.
        if (main && main->testAttribute(Qt::WA_WState_ExplicitShowHide) && !main->isVisible())
            return;
        messages().show(m);
    });
}

} // namespace

TfrmEEMEM::TfrmEEMEM(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      RzBitBtn_Save(new QPushButton("Save from EEMEM", this)),
      RzBitBtn_Load(new QPushButton("Load to EEMEM", this)), RzBitBtn_Help(new QPushButton("Help", this)),
      RzBitBtn_Exit(new QPushButton("&Exit", this)), ctx_(ctx) {
    // Open reuses this pointer, so at most one window made through Open exists at a time.
    frmEEMEM = this;
    setObjectName("frmEEMEM");
    setWindowTitle("Load /save data to/from Kelvox internal EEPROM");
    // Not modal: the main window keeps working while this one stays on top of it.
    setModal(false);
    RzBitBtn_Save->setObjectName("RzBitBtn_Save");
    RzBitBtn_Load->setObjectName("RzBitBtn_Load");
    RzBitBtn_Help->setObjectName("RzBitBtn_Help");
    RzBitBtn_Exit->setObjectName("RzBitBtn_Exit");
    BindHelpButton(RzBitBtn_Help, "TfrmEEMEM");

    auto* layout = new QVBoxLayout(this);
    auto text = [this](QLayout* into, const char* name, const QString& t) {
        auto* l = new QLabel(t, this);
        l->setObjectName(name);
        l->setWordWrap(true);
        into->addWidget(l);
    };
    auto* holds = new QGroupBox("What Kelvox keeps in its internal EEPROM", this);
    holds->setObjectName("RzGroupBox_Contents");
    auto* list = new QVBoxLayout(holds);
    text(list, "RzLabel_Clock",
         QString::fromUtf8("\u2022 The DDS clock frequency, and the USB, LSB and CW offsets."));
    text(
        list, "RzLabel_Encoders",
        QString::fromUtf8("\u2022 The DSP parameters assigned to the rotary encoders and the potentiometers, "
                          "and the functions of the push buttons and touch pads."));
    text(list, "RzLabel_Slots",
         QString::fromUtf8(
             "\u2022 Fifty nine F+M slots each specifying frequency, mode, filter width, IP3/NF and "
             "parameter colour."));
    text(list, "RzLabel_Touch",
         QString::fromUtf8("\u2022 The touch-panel calibration and the display options."));
    text(list, "RzLabel_I2C",
         QString::fromUtf8("\u2022 The PCA9555 tasks, the I2C filter options and the local time "
                           "offset."));
    layout->addWidget(holds);
    text(layout, "RzLabel_Save",
         "\"Save from EEMEM\" reads all of it from Kelvox into KelvoxEemem.ini in your Vantor folder. The "
         "file it replaces is kept in the folder's Backups folder.");
    text(layout, "RzLabel_Load",
         "\"Load to EEMEM\" sends the content of KelvoxEemem.ini to Kelvox. This takes about twelve "
         "seconds; the program does not answer meanwhile.");
    layout->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(RzBitBtn_Help);
    row->addStretch(1);
    row->addWidget(RzBitBtn_Save);
    row->addWidget(RzBitBtn_Load);
    row->addWidget(RzBitBtn_Exit);
    layout->addLayout(row);
    setMinimumWidth(460);

    connect(RzBitBtn_Save, &QPushButton::clicked, this, &TfrmEEMEM::RzBitBtn_SaveClick);
    connect(RzBitBtn_Load, &QPushButton::clicked, this, &TfrmEEMEM::RzBitBtn_LoadClick);
    // close(), not reject(), so closeEvent withdraws queued transfers; with WA_DeleteOnClose set
    // by Open, the destructor then runs too.
    connect(RzBitBtn_Exit, &QPushButton::clicked, this, &QDialog::close);
}

TfrmEEMEM::~TfrmEEMEM() {
    // Only the registered window withdraws the slots, so a second, unregistered instance cannot
    // cancel the live window's transfers.
    if (frmEEMEM == this) {
        frmEEMEM = nullptr;
        // A transfer asked for a moment ago must not run after the window is gone.
        ctx_.withdraw(SlotRunEememSave);
        ctx_.withdraw(SlotRunEememLoad);
    }
}

TfrmEEMEM* TfrmEEMEM::Open(AppContext& ctx) {
    TfrmEEMEM* w = frmEEMEM;
    if (!w) {
        w = new TfrmEEMEM(ctx, ctx.mainWindow());
        // Deleted on close, which in turn clears frmEEMEM in the destructor.
        w->setAttribute(Qt::WA_DeleteOnClose);
    }
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void TfrmEEMEM::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Re-centred on its screen each time it is shown, not only the first time.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TfrmEEMEM::closeEvent(QCloseEvent* e) {
    ctx_.withdraw(SlotRunEememSave);
    ctx_.withdraw(SlotRunEememLoad);
    QDialog::closeEvent(e);
}

// Only queues slot work; RunEememSave runs later, from the scheduler.
void TfrmEEMEM::RzBitBtn_SaveClick() {
    ctx_.request(SlotRunEememSave);
}

void TfrmEEMEM::RzBitBtn_LoadClick() {
    ctx_.request(SlotRunEememLoad);
}

void TfrmEEMEM::RunEememSave() {
    EememSaveOutcome o;
    {
        // Scoped so the hourglass is gone before the result box is queued.
        BusyCursor busy;
        // The current time is passed in with the USB link, the settings image and the file path.
        o = EememSaveToFile(ctx_.usb(), ctx_.eemem(), ctx_.eememIniPath(), std::time(nullptr));
    }
    // Backup and write failures share the error icon and the text EememSaveMessage builds from the
    // outcome, as a success does; only a failed transfer has a fixed text.
    switch (o.status) {
    case EememSaveOutcome::Status::Saved:
        showAfterKeptInput(ctx_, {MsgIcon::Information, EememSaveMessage(o), MsgButtons::Ok, {}});
        break;
    case EememSaveOutcome::Status::TransferFailed:
        showAfterKeptInput(ctx_, {MsgIcon::Warning, EememSaveFailedText, MsgButtons::Ok, {}});
        break;
    case EememSaveOutcome::Status::BackupFailed:
    case EememSaveOutcome::Status::WriteFailed:
        showAfterKeptInput(ctx_, {MsgIcon::Error, EememSaveMessage(o), MsgButtons::Ok, {}});
        break;
    }
}

void TfrmEEMEM::RunEememLoad() {
    EememLoadOutcome o;
    {
        BusyCursor busy;
        o = EememLoadFromFile(ctx_.usb(), ctx_.eemem(), ctx_.eememIniPath());
    }
    switch (o.status) {
    case EememLoadOutcome::Status::Loaded:
        showAfterKeptInput(
            ctx_, {MsgIcon::Information, EememLoadedText, MsgButtons::Ok, {}, EememSixtyMetreNote(o.sixty)});
        break;
    case EememLoadOutcome::Status::Refused:
        // A Refused outcome is expected to carry a problem, which is dereferenced here to build
        // the text.
        showAfterKeptInput(ctx_, {MsgIcon::Warning, EememRefusalText(*o.problem), MsgButtons::Ok, {}});
        break;
    case EememLoadOutcome::Status::TransferFailed:
        showAfterKeptInput(ctx_, {MsgIcon::Warning, EememLoadFailedText, MsgButtons::Ok, {}});
        break;
    }
}

} // namespace tarnix
