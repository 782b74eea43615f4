/*
 * Lets the user pick a "*.DF" file in a folder tree and file list, then streams it through the
 * controller to the colour display's flash. The Program button saves the choice to the settings,
 * reads the file, asks for confirmation and requests slot 49. The scheduler then runs
 * SendFlashImage through the global frmTFTflash pointer. During the transfer only Cancel is
 * enabled, and closing the window asks first. A Yes sets closeAfter_, so the window closes once
 * the transfer has stopped and its result is shown.
 */
#include "diagnostics/UfrmTFTflash.h"

#include "base/Files.h"
#include "base/Messages.h"
#include "link/LinkGuard.h"
#include "link/UUsb.h"
#include "shell/AppContext.h"
#include "shell/HelpLink.h"
#include "shell/QtMessages.h"
#include "shell/UIniData.h"
#include "shell/WindowRegistry.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <memory>

namespace tarnix {

// Set by the constructor and cleared by the destructor only while it still points at that window.
// The slot op for slot 49 tests it before calling SendFlashImage.
TfrmTFTflash* frmTFTflash = nullptr;

namespace {

// A word-wrapped label for the dialog's explanatory text.
QLabel* note(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

TfrmTFTflash::TfrmTFTflash(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName("frmTFTflash");
    setWindowTitle("Program Lumo  or  eDIPTFT-ATP flash");
    // Published at once, so a slot 49 request made from this window can reach it through the
    // global.
    frmTFTflash = this;

    folders_ = new QFileSystemModel(this);
    // Only folders and drives, without "." and "..": files appear in the list beside the tree,
    // never in the tree itself.
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders_->setRootPath(QDir::rootPath());
    RzDirectoryTree1 = new QTreeView(this);
    RzDirectoryTree1->setObjectName("RzDirectoryTree1");
    RzDirectoryTree1->setAccessibleName("Folders");
    RzDirectoryTree1->setModel(folders_);
    // Keeps only the name column; size, type and date columns from column 1 onward are hidden.
    for (int c = 1; c < folders_->columnCount(); ++c)
        RzDirectoryTree1->hideColumn(c);
    RzDirectoryTree1->header()->hide();
    RzDirectoryTree1->setMinimumSize(240, 260);

    RzFileListBox1 = new QListWidget(this);
    RzFileListBox1->setObjectName("RzFileListBox1");
    RzFileListBox1->setMinimumSize(200, 260);

    RzLabel_Filename = new QLabel(this);
    RzLabel_Filename->setObjectName("RzLabel_Filename");
    RzLabel_Report = new QLabel(this);
    RzLabel_Report->setObjectName("RzLabel_Report");
    ProgressBar_Flash = new QProgressBar(this);
    ProgressBar_Flash->setObjectName("ProgressBar_Flash");
    ProgressBar_Flash->setAccessibleName("Flash progress");
    // Matches the whole-number percentage that ShowProgress computes.
    ProgressBar_Flash->setRange(0, 100);
    ProgressBar_Flash->hide();
    RzLabel_Progress = new QLabel(this);
    RzLabel_Progress->setObjectName("RzLabel_Progress");
    RzLabel_Progress->setWordWrap(true);
    RzLabel_checksum = new QLabel(this);
    RzLabel_checksum->setObjectName("RzLabel_checksum");
    RzLabel_RecChecksum = new QLabel(this);
    RzLabel_RecChecksum->setObjectName("RzLabel_RecChecksum");
    QFont bold = RzLabel_Report->font();
    bold.setBold(true);
    for (QLabel* l : {RzLabel_Report, RzLabel_checksum, RzLabel_RecChecksum})
        l->setFont(bold);

    RzBitBtn_program = new QPushButton("Program", this);
    RzBitBtn_program->setObjectName("RzBitBtn_program");
    RzBitBtn_Cancel = new QPushButton("Cancel", this);
    RzBitBtn_Cancel->setObjectName("RzBitBtn_Cancel");
    RzBitBtn_Cancel->setToolTip("Stops programming before the next piece of the file");
    RzBitBtn_Cancel->hide();
    RzBitBtn_Exit = new QPushButton("Exit", this);
    RzBitBtn_Exit->setObjectName("RzBitBtn_Exit");
    RzBitBtn_Help = new QPushButton("Help", this);
    RzBitBtn_Help->setObjectName("RzBitBtn_Help");
    BindHelpButton(RzBitBtn_Help, "TfrmTFTflash");
    // Enter (typing a name in the folder tree, say) presses no button: programming starts only from
    // its own button, and only after its question.
    for (QPushButton* b : {RzBitBtn_program, RzBitBtn_Cancel, RzBitBtn_Exit, RzBitBtn_Help}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto* lists = new QHBoxLayout;
    // The stretch factors give the tree about three fifths of the width and the file list two
    // fifths.
    lists->addWidget(RzDirectoryTree1, 3);
    auto* fileBox = new QVBoxLayout;
    fileBox->addWidget(new QLabel("*.DF files only", this));
    fileBox->addWidget(RzFileListBox1);
    lists->addLayout(fileBox, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(RzBitBtn_program);
    buttons->addWidget(RzBitBtn_Cancel);
    buttons->addStretch();
    buttons->addWidget(RzBitBtn_Help);
    buttons->addWidget(RzBitBtn_Exit);

    auto* box = new QVBoxLayout(this);
    box->addWidget(
        note("This facility programs the internal flash memory of a 480x272 TFT colour colour display. "
             "The data source is a *.DF file on the PC.  Data is sent via USB to Kelvox and then via "
             "I2C to the display.",
             this));
    box->addWidget(
        note("Select the file and then click the Program button. You should se a programming progress "
             "bar on the display.",
             this));
    box->addWidget(
        note("For Lumo use Lumo.df  (in tf_font_nnn.zip).  For eDIPTFT43 use TfteDIPTFT43A.df.", this));
    box->addLayout(lists);
    box->addWidget(RzLabel_Filename);
    box->addWidget(RzLabel_Report);
    box->addWidget(ProgressBar_Flash);
    box->addWidget(RzLabel_Progress);
    box->addWidget(RzLabel_checksum);
    box->addWidget(RzLabel_RecChecksum);
    box->addLayout(buttons);
    // As large as the layout needs at the font in use, within the screen's room (a dialog shown at its
    // own size is held to two thirds of the screen, which squeezes the notes over the lists).
    if (QScreen* s = screen()) {
        const QSize want = sizeHint();
        // The screen's free area minus room for the frame and title bar. For example, 1920x1040
        // free allows at most 1904x984.
        resize(want.boundedTo(s->availableGeometry().size() - QSize(16, 2 * 16 + 24))); // frame, title bar
    }

    // The tree loads its folders as it goes: the folder shown comes into view once those above it are
    // in (and the view has taken the new rows).
    connect(folders_, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        // A string-prefix test: the loaded folder is the shown folder or one above it. The reveal
        // is deferred by a zero timer so the view handles the new rows before scrolling to them.
        if (folder_.startsWith(loaded))
            QTimer::singleShot(0, this, [this] { revealFolder(); });
    });
    connect(RzDirectoryTree1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // revealFolder sets the current index itself, which fires this signal. The path
                // comparison keeps ShowFolder from relisting the folder already shown and losing
                // the file selection.
                if (current.isValid() && folders_->filePath(current) != folder_)
                    ShowFolder(folders_->filePath(current));
            });
    connect(RzFileListBox1, &QListWidget::currentRowChanged, this, [this] { RzFileListBox1Change(); });
    connect(RzBitBtn_program, &QPushButton::clicked, this, [this] { RzBitBtn_programClick(); });
    connect(RzBitBtn_Cancel, &QPushButton::clicked, this, [this] { RzBitBtn_CancelClick(); });
    connect(RzBitBtn_Exit, &QPushButton::clicked, this, [this] {
        // During a transfer Exit does nothing; SetTransferring also disables it.
        if (!transferring_)
            done(1);
    });
}

TfrmTFTflash::~TfrmTFTflash() {
    // An open stop question is withdrawn first, so its callback cannot later reach a destroyed
    // window.
    withdrawQuestion();
    if (frmTFTflash == this)
        frmTFTflash = nullptr;
}

void TfrmTFTflash::PrepareFlashWindow() {
    RzLabel_Report->clear();
    RzLabel_Progress->clear();
    RzLabel_checksum->clear();
    RzLabel_RecChecksum->clear();
    const QString setting = QString::fromStdString(toPosixPath(ctx_.reg().TftFlashFile));
    QFileInfo info(setting);
    // An empty setting gives no folder, rather than the folder QFileInfo would make of an empty
    // path.
    QString folder = setting.isEmpty() ? QString() : info.absolutePath();
    // Without a file programmed before: the radio's own folder (the demo's holds a small image).
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QString::fromStdString(toPosixPath(ctx_.reg().VantorFolder));
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    // Reselects the file programmed last by name, when it is still in that folder.
    ShowFolder(folder, info.fileName());
    // If the tree has not loaded the path yet, this returns early. The directoryLoaded handler
    // tries again as the folders above it come in.
    revealFolder();
}

void TfrmTFTflash::revealFolder() {
    // Invalid until the model has loaded this path.
    const QModelIndex at = folders_->index(folder_);
    if (!at.isValid())
        return;
    if (RzDirectoryTree1->currentIndex() != at)
        RzDirectoryTree1->setCurrentIndex(at);
    RzDirectoryTree1->scrollTo(at, QAbstractItemView::PositionAtCenter); // opens the folders above it
}

void TfrmTFTflash::ShowFolder(const QString& folder, const QString& selectFile) {
    // Set before listing, because CurrentFile builds the full path from folder_.
    folder_ = folder;
    RzFileListBox1->clear();
    QDir dir(folder);
    // The mask is matched without regard to case, as on the file systems the files come from.
    const QStringList files = dir.entryList({QString::fromLatin1(FlashFileMask)},
                                            QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    RzFileListBox1->addItems(files);
    // Defaults to the first file; -1 when the folder holds none, so CurrentFile returns empty.
    int row = files.isEmpty() ? -1 : 0;
    if (!selectFile.isEmpty())
        for (int i = 0; i < files.size(); ++i)
            if (files[i] == selectFile)
                row = i;
    RzFileListBox1->setCurrentRow(row);
    // Called directly because setCurrentRow(-1) on the just-cleared list emits no change. Without
    // it the label would keep the previous folder's file.
    RzFileListBox1Change();
}

QString TfrmTFTflash::CurrentFile() const {
    const QListWidgetItem* item = RzFileListBox1->currentItem();
    if (!item)
        return {};
    return QDir(folder_).filePath(item->text());
}

void TfrmTFTflash::RzFileListBox1Change() {
    RzLabel_Filename->setText(CurrentFile());
}

void TfrmTFTflash::RzBitBtn_programClick() {
    if (transferring_)
        return;
    const QString file = CurrentFile();
    if (file.isEmpty()) {
        messages().warning("No file selected !");
        return;
    }
    // Saved before the file is read, so the choice is kept even when reading or the question
    // fails.
    FlashFileName = file;
    ctx_.reg().TftFlashFile = file.toStdString();
    ctx_.settings().SaveMainSettings();
    LoadFlashFile();
}

bool TfrmTFTflash::ReadFlashFile() {
    // Qualified so it calls the free function that loads the file, not this class's member of the
    // same name.
    file_ = tarnix::LoadFlashFile(FlashFileName.toStdString());
    if (!file_.ok())
        messages().warning(file_.refusal);
    return file_.ok();
}

void TfrmTFTflash::LoadFlashFile() {
    // Short-circuit order: the question is asked only after a successful read, and any answer
    // other than Yes stops here.
    if (!ReadFlashFile() || messages().show(ProgramQuestion()) != MsgResult::Yes)
        return;
    // Only a request; the scheduler later runs slot 49, which calls SendFlashImage while
    // frmTFTflash is set.
    ctx_.request(SlotSendFlashImage);
}

Message TfrmTFTflash::ProgramQuestion() const {
    // The size comes from file_, the file read last, so this must follow ReadFlashFile.
    return {MsgIcon::Confirmation, FlashConfirmText(FlashFileName.toStdString(), file_.size),
            MsgButtons::YesNo, windowTitle().toStdString(), FlashConfirmDetails(file_.size)};
}

void TfrmTFTflash::ShowProgress(const FlashStep& step) {
    RzLabel_Report->setText(QString::fromStdString(step.report));
    ProgressBar_Flash->show();
    // Percentage of bytes written. For example, 30000 of 120000 gives 25. A zero size shows 0
    // instead of dividing by zero.
    ProgressBar_Flash->setValue(step.size > 0 ? static_cast<int>(step.written * 100 / step.size) : 0);
    RzLabel_Progress->setText(QString::fromStdString(FlashProgressDetail(step)));
}

void TfrmTFTflash::SetTransferring(bool on) {
    transferring_ = on;
    for (QWidget* w : std::initializer_list<QWidget*>{RzDirectoryTree1, RzFileListBox1, RzBitBtn_program,
                                                      RzBitBtn_Exit, RzBitBtn_Help})
        w->setEnabled(!on);
    RzBitBtn_Cancel->setVisible(on);
    RzBitBtn_Cancel->setEnabled(on);
    if (on) {
        // Reset at the start, so a Cancel from an earlier transfer cannot stop this one.
        cancelRequested_ = false;
        RzBitBtn_Cancel->setFocus();
    }
}

void TfrmTFTflash::SendFlashImage() {
    // Ignores re-entry and any call without a successfully read, non-empty image.
    if (transferring_ || !file_.ok() || file_.image.empty())
        return;
    SetTransferring(true);
    // The window is modal and only its Cancel is enabled: the user's click on it must get through
    // while the transfer lets messages run between pieces.
    linkGuard().allowInput(true);
    RzLabel_checksum->clear();
    RzLabel_RecChecksum->clear();
    // Clears the red style left by an earlier checksum mismatch.
    RzLabel_Progress->setStyleSheet(QString());
    const int64_t size = static_cast<int64_t>(file_.image.size());
    // Shows the starting state (0 bytes written) before the first piece goes out.
    ShowProgress({FlashProgressText(0), 0, size, FlashMsLeft(0, size), false});
    // Returns only when the transfer ends. The progress callback runs after each step, and the
    // cancel predicate is polled between pieces.
    const FlashResult r = tarnix::SendFlashImage(
        ctx_.usb(), file_.image, [this](const FlashStep& step) { ShowProgress(step); },
        [this] { return cancelRequested_; });
    SetTransferring(false);
    // Asked to stop and not answered: the question no longer applies.
    withdrawQuestion();
    // Outcomes are checked in order: link failure, then user cancel, then completion with
    // checksums.
    if (!r.ok()) {
        messages().warning(r.failure);
    } else if (r.cancelled) {
        const std::string text = FlashCancelledText(r.written, size);
        // The label shows the cancel text on one line; the message box keeps its line breaks.
        RzLabel_Progress->setText(QString::fromStdString(text).replace("\r\n", " "));
        messages().warning(text, windowTitle().toStdString());
    } else {
        RzLabel_checksum->setText(QString::fromStdString(FlashChecksumText(r.checksum)));
        RzLabel_RecChecksum->setText(QString::fromStdString(FlashRecChecksumText(r.controllerChecksum)));
        const std::string verdict = FlashChecksumVerdict(r);
        RzLabel_Progress->setText(QString::fromStdString(verdict));
        // Only a mismatch is shown in red and repeated in a box; agreement shows just the verdict.
        if (!FlashChecksumsAgree(r)) {
            RzLabel_Progress->setStyleSheet("color: #b00000; font-weight: bold;");
            messages().warning(verdict, windowTitle().toStdString());
        }
    }
    // closeAfter_ is set only by a Yes to the stop question. The window closes after the result
    // has been shown.
    if (closeAfter_)
        done(1);
}

void TfrmTFTflash::RzBitBtn_CancelClick() {
    if (!transferring_)
        return;
    // Read by the transfer between pieces. Disabling Cancel makes repeat clicks do nothing.
    cancelRequested_ = true;
    RzBitBtn_Cancel->setEnabled(false);
    RzLabel_Progress->setText("Stopping before the next piece ...");
}

void TfrmTFTflash::askToStop() {
    // Asks once: not when closing is already arranged, nor while the question is open.
    if (closeAfter_ || asking_)
        return;
    const Message ask{
        MsgIcon::Confirmation,
        "The display's flash is being programmed. Stop programming and close the window?", MsgButtons::YesNo,
        windowTitle().toStdString(),
        "Programming goes on while you decide. Stopping leaves the display's flash incomplete until the "
        "whole file is programmed again."};
    // Set before asking because the answer may arrive inside ask(). The callback then clears
    // asking_, and the test below skips storing a handle that no longer applies.
    asking_ = true;
    Messages::Withdraw withdraw = messages().ask(ask, [this](MsgResult answer) {
        asking_ = false;
        withdraw_ = nullptr;
        // If the transfer has already ended, a Yes changes nothing.
        if (answer == MsgResult::Yes && transferring_) {
            // The transfer runs inside this window's slot: the window goes once it has stopped.
            closeAfter_ = true;
            RzBitBtn_CancelClick();
        }
    });
    if (asking_)
        withdraw_ = std::move(withdraw);
}

void TfrmTFTflash::withdrawQuestion() {
    if (!asking_)
        return;
    asking_ = false;
    // Moved out before calling, so withdraw_ is already empty if the withdraw call leads back
    // here.
    if (Messages::Withdraw withdraw = std::move(withdraw_))
        withdraw();
    withdraw_ = nullptr;
}

void TfrmTFTflash::closeEvent(QCloseEvent* e) {
    if (transferring_) {
        // The close is refused; the window closes later only through closeAfter_.
        e->ignore();
        askToStop();
        return;
    }
    QDialog::closeEvent(e);
}

// Escape reaches here; during a transfer it asks to stop instead of closing.
void TfrmTFTflash::reject() {
    if (!transferring_) {
        QDialog::reject();
        return;
    }
    askToStop();
}

WindowEntry tftFlashEntry() {
    WindowEntry e;
    e.windowClass = "TfrmTFTflash";
    e.place = "Menu_Tools";
    e.item = "MI_TftFlash";
    e.caption = "Program TFT colour display flash";
    // A stack-owned modal window: its destructor clears frmTFTflash when exec returns.
    e.open = [](AppContext& c) {
        TfrmTFTflash w(c, c.mainWindow());
        w.PrepareFlashWindow();
        w.exec();
    };
    e.slotOps = {
        {SlotSendFlashImage, [] { frmTFTflash->SendFlashImage(); }, [] { return frmTFTflash != nullptr; }}};
    return e;
}

} // namespace tarnix
