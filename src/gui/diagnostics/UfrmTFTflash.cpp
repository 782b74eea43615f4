#include "diagnostics/UfrmTFTflash.h"

#include "base/Files.h"
#include "base/Messages.h"
#include "link/UUsb.h"
#include "shell/AppContext.h"
#include "shell/HelpLink.h"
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
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace tarnix {

TfrmTFTflash* frmTFTflash = nullptr;

namespace {

QLabel* note(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

TfrmTFTflash::TfrmTFTflash(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName("frmTFTflash");
    setWindowTitle("Program Lumo  or  eDIPTFT-ATP flash");
    frmTFTflash = this;

    folders_ = new QFileSystemModel(this);
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders_->setRootPath(QDir::rootPath());
    RzDirectoryTree1 = new QTreeView(this);
    RzDirectoryTree1->setObjectName("RzDirectoryTree1");
    RzDirectoryTree1->setModel(folders_);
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
    RzBitBtn_Exit = new QPushButton("Exit", this);
    RzBitBtn_Exit->setObjectName("RzBitBtn_Exit");
    RzBitBtn_Help = new QPushButton("Help", this);
    RzBitBtn_Help->setObjectName("RzBitBtn_Help");
    BindHelpButton(RzBitBtn_Help, "TfrmTFTflash");

    auto* lists = new QHBoxLayout;
    lists->addWidget(RzDirectoryTree1, 3);
    auto* fileBox = new QVBoxLayout;
    fileBox->addWidget(new QLabel("*.DF files only", this));
    fileBox->addWidget(RzFileListBox1);
    lists->addLayout(fileBox, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(RzBitBtn_program);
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
    box->addWidget(RzLabel_checksum);
    box->addWidget(RzLabel_RecChecksum);
    box->addLayout(buttons);

    connect(RzDirectoryTree1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && folders_->filePath(current) != folder_)
                    ShowFolder(folders_->filePath(current));
            });
    connect(RzFileListBox1, &QListWidget::currentRowChanged, this, [this] { RzFileListBox1Change(); });
    connect(RzBitBtn_program, &QPushButton::clicked, this, [this] { RzBitBtn_programClick(); });
    connect(RzBitBtn_Exit, &QPushButton::clicked, this, [this] { done(1); });
}

TfrmTFTflash::~TfrmTFTflash() {
    if (frmTFTflash == this)
        frmTFTflash = nullptr;
}

void TfrmTFTflash::PrepareFlashWindow() {
    RzLabel_Report->clear();
    RzLabel_checksum->clear();
    RzLabel_RecChecksum->clear();
    const QString setting = QString::fromStdString(toPosixPath(RegIniData.TftFlashFile));
    QFileInfo info(setting);
    QString folder = setting.isEmpty() ? QString() : info.absolutePath();
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    ShowFolder(folder, info.fileName());
    const QModelIndex at = folders_->index(folder);
    if (at.isValid()) {
        RzDirectoryTree1->setCurrentIndex(at);
        RzDirectoryTree1->scrollTo(at);
        RzDirectoryTree1->expand(at);
    }
}

void TfrmTFTflash::ShowFolder(const QString& folder, const QString& selectFile) {
    folder_ = folder;
    RzFileListBox1->clear();
    QDir dir(folder);
    // The mask is matched without regard to case, as on the file systems the files come from.
    const QStringList files = dir.entryList({QString::fromLatin1(FlashFileMask)},
                                            QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    RzFileListBox1->addItems(files);
    int row = files.isEmpty() ? -1 : 0;
    if (!selectFile.isEmpty())
        for (int i = 0; i < files.size(); ++i)
            if (files[i] == selectFile)
                row = i;
    RzFileListBox1->setCurrentRow(row);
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
    FlashFileName = file;
    RegIniData.TftFlashFile = file.toStdString();
    SaveMainSettings();
    LoadFlashFile();
}

void TfrmTFTflash::LoadFlashFile() {
    file_ = tarnix::LoadFlashFile(FlashFileName.toStdString());
    if (!file_.ok()) {
        messages().warning(file_.refusal);
        return;
    }
    ctx_.request(SlotSendFlashImage);
}

void TfrmTFTflash::SendFlashImage() {
    if (transferring_ || !file_.ok() || file_.image.empty())
        return;
    transferring_ = true;
    RzBitBtn_program->setEnabled(false);
    RzBitBtn_Exit->setEnabled(false);
    RzLabel_checksum->clear();
    RzLabel_RecChecksum->clear();
    const FlashResult r = tarnix::SendFlashImage(ctx_.usb(), file_.image, [this](const std::string& text) {
        RzLabel_Report->setText(QString::fromStdString(text));
    });
    transferring_ = false;
    RzBitBtn_program->setEnabled(true);
    RzBitBtn_Exit->setEnabled(true);
    if (!r.ok()) {
        messages().warning(r.failure);
        return;
    }
    RzLabel_checksum->setText(QString::fromStdString(FlashChecksumText(r.checksum)));
    RzLabel_RecChecksum->setText(QString::fromStdString(FlashRecChecksumText(r.controllerChecksum)));
}

void TfrmTFTflash::closeEvent(QCloseEvent* e) {
    if (transferring_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TfrmTFTflash::reject() {
    if (!transferring_)
        QDialog::reject();
}

WindowEntry tftFlashEntry() {
    WindowEntry e;
    e.windowClass = "TfrmTFTflash";
    e.place = "Menu_Tools";
    e.item = "MI_TftFlash";
    e.caption = "Program TFT colour display flash";
    e.open = [](AppContext& c) {
        TfrmTFTflash w(c, c.mainWindow());
        w.PrepareFlashWindow();
        w.exec();
    };
    e.slotOps = {
        {SlotSendFlashImage, [] { frmTFTflash->SendFlashImage(); }, [] { return frmTFTflash != nullptr; }}};
    e.tour = {{"TfrmTFTflash", [](AppContext& c) -> QWidget* {
                   auto* w = new TfrmTFTflash(c, c.mainWindow());
                   w->PrepareFlashWindow();
                   return w;
               }}};
    return e;
}

} // namespace tarnix
