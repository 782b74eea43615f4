/*
 * Lets the user choose where the summary is exported and which program then receives it. The
 * dialog has a folder tree, an export file name, and text placed before and after the command.
 * PrepareExport loads the saved settings into the fields, and any edit rebuilds the command line
 * shown below them through exportCommandLine. Execute asks before overwriting an existing file,
 * then puts the launch into ExportPath, ExportProgram and ExportParameters and accepts. Save
 * writes the fields back to the settings, and Exit remembers the window's place and rejects.
 * folder_ holds the chosen folder, and changing_ keeps the tree from replacing it while setFolder
 * moves the tree.
 */
#include "summaries/UfrmSummaryExport.h"

#include "base/Files.h"
#include "base/Messages.h"
#include "calibration/SwrCal.h"
#include "shell/HelpLink.h"
#include "shell/UIniData.h"
#include "shell/WindowPlace.h"
#include "summaries/SummaryExport.h"

#include <QFileSystemModel>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace tarnix {

// Every widget and the model are parented to the dialog, so they are destroyed with it.
TfrmSummaryExport::TfrmSummaryExport(QWidget* parent)
    : QDialog(parent), RzShellTree_Folder(new QTreeView(this)), RzEdit_ExportFile(new QLineEdit(this)),
      Text_before(new QLineEdit(this)), Text_after(new QLineEdit(this)), RzLabel_Command(new QLabel(this)),
      RzBitBtn_Execute(new QPushButton("Execute", this)), RzBitBtn_Save(new QPushButton("Save", this)),
      RzBitBtn_Exit(new QPushButton("Exit", this)), RzBitBtn_Help(new QPushButton("Help", this)),
      model_(new QFileSystemModel(this)) {
    setObjectName("frmSummaryExport");
    setWindowTitle(" Export the summary as a *.RTF file to another program");
    for (auto [w, name] :
         std::initializer_list<std::pair<QWidget*, const char*>>{{RzShellTree_Folder, "RzShellTree_Folder"},
                                                                 {RzEdit_ExportFile, "RzEdit_ExportFile"},
                                                                 {Text_before, "Text_before"},
                                                                 {Text_after, "Text_after"},
                                                                 {RzLabel_Command, "RzLabel_Command"},
                                                                 {RzBitBtn_Execute, "RzBitBtn_Execute"},
                                                                 {RzBitBtn_Save, "RzBitBtn_Save"},
                                                                 {RzBitBtn_Exit, "RzBitBtn_Exit"},
                                                                 {RzBitBtn_Help, "RzBitBtn_Help"}})
        w->setObjectName(name);
    BindHelpButton(RzBitBtn_Help, "TfrmSummaryExport");
    RzEdit_ExportFile->setMaxLength(40);

    // Shows only folders, without the "." and ".." entries, in a tree rooted at the file system's
    // root. Only the name column is left visible.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model_->setRootPath("/");
    RzShellTree_Folder->setModel(model_);
    for (int c = 1; c < model_->columnCount(); ++c)
        RzShellTree_Folder->hideColumn(c);
    RzShellTree_Folder->header()->hide();

    auto* form = new QFormLayout;
    form->addRow("Export file", RzEdit_ExportFile);
    form->addRow("Program (text before)", Text_before);
    form->addRow("Parameters (text after)", Text_after);
    RzLabel_Command->setWordWrap(true);
    RzLabel_Command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {RzBitBtn_Execute, RzBitBtn_Save, RzBitBtn_Exit, RzBitBtn_Help})
        buttons->addWidget(b);
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel("Folder", this));
    v->addWidget(RzShellTree_Folder, 1);
    v->addLayout(form);
    v->addWidget(RzLabel_Command);
    v->addLayout(buttons);
    PlaceOnScreen(this, RegIniData.SummLeft, RegIniData.SummTop, 520, 520);

    // While setFolder moves the tree, this handler is skipped. Otherwise setCurrentIndex would
    // replace the folder string it was given with the model's own path for it.
    connect(RzShellTree_Folder->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& i) {
                if (changing_)
                    return;
                folder_ = model_->filePath(i);
                UpdateCommandLabel();
            });
    // Connected to textEdited rather than textChanged, so the setText that the handler itself
    // makes does not call the handler again.
    connect(RzEdit_ExportFile, &QLineEdit::textEdited, this, &TfrmSummaryExport::RzEdit_ExportFileChange);
    // textChanged also fires for the setText calls in PrepareExport, so loading the settings
    // refreshes the command line too.
    connect(Text_before, &QLineEdit::textChanged, this, &TfrmSummaryExport::UpdateCommandLabel);
    connect(Text_after, &QLineEdit::textChanged, this, &TfrmSummaryExport::UpdateCommandLabel);
    connect(RzBitBtn_Execute, &QPushButton::clicked, this, &TfrmSummaryExport::RzBitBtn_ExecuteClick);
    connect(RzBitBtn_Save, &QPushButton::clicked, this, &TfrmSummaryExport::RzBitBtn_SaveClick);
    connect(RzBitBtn_Exit, &QPushButton::clicked, this, &TfrmSummaryExport::RzBitBtn_ExitClick);
}

QString TfrmSummaryExport::folder() const {
    return folder_;
}

// A folder the model cannot find still becomes folder_, but the tree keeps its old selection.
void TfrmSummaryExport::setFolder(const QString& folder) {
    folder_ = folder;
    changing_ = true;
    const QModelIndex i = model_->index(folder);
    if (i.isValid()) {
        RzShellTree_Folder->setCurrentIndex(i);
        RzShellTree_Folder->scrollTo(i);
    }
    changing_ = false;
    UpdateCommandLabel();
}

void TfrmSummaryExport::PrepareExport() {
    ExportProgram.clear();
    ExportParameters.clear();
    // The stored folder is converted with toPosixPath before the tree looks it up.
    setFolder(QString::fromStdString(toPosixPath(RegIniData.SummaryExportFolder)));
    RzEdit_ExportFile->setText(QString::fromStdString(RegIniData.SummaryExportFile));
    Text_before->setText(QString::fromStdString(RegIniData.SummaryExportBefore));
    Text_after->setText(QString::fromStdString(RegIniData.SummaryExportAfter));
    // Setting RzEdit_ExportFile's text fires no textEdited signal, so the command line is rebuilt
    // here once more to include the loaded file name.
    UpdateCommandLabel();
}

void TfrmSummaryExport::UpdateCommandLabel() {
    RzLabel_Command->setText(QString::fromStdString(
        exportCommandLine(Text_before->text().toStdString(), folder_.toStdString(),
                          RzEdit_ExportFile->text().toStdString(), Text_after->text().toStdString())));
}

// exportFileName returns the corrected name and where the caret belongs in it. The text is
// replaced only when the name actually changed, and the caret is then put back at that position.
void TfrmSummaryExport::RzEdit_ExportFileChange() {
    int caret = 0;
    const QString name =
        QString::fromStdString(exportFileName(RzEdit_ExportFile->text().toStdString(), &caret));
    if (name != RzEdit_ExportFile->text())
        RzEdit_ExportFile->setText(name);
    RzEdit_ExportFile->setCursorPosition(caret);
    UpdateCommandLabel();
}

// exportLaunch forms the full export path, the program and its parameters from the four inputs.
void TfrmSummaryExport::RzBitBtn_ExecuteClick() {
    const ExportLaunch l = exportLaunch(folder_.toStdString(), RzEdit_ExportFile->text().toStdString(),
                                        Text_before->text().toStdString(), Text_after->text().toStdString());
    if (fileExists(l.path)) {
        const QFontMetrics fm = fontMetrics();
        // Shortens the path to at most 500 pixels in the dialog's font, so the message stays
        // readable.
        const std::string shown = shortenPath(l.path, [&fm](const std::string& s) {
            return fm.horizontalAdvance(QString::fromStdString(s)) <= 500;
        });
        // Answering No returns with the dialog still open and the Export fields untouched.
        if (!messages().confirm("File " + shown + " exists.\r\nDo you want to overwrite it ?", {},
                                MsgButtons::YesNo))
            return;
    }
    // On accept, these three fields are what the caller reads to start the export.
    ExportPath = QString::fromStdString(l.path);
    ExportProgram = QString::fromStdString(l.program);
    ExportParameters = QString::fromStdString(l.parameters);
    accept();
}

// Saves the current inputs as the defaults that PrepareExport loads next time. The dialog stays
// open.
void TfrmSummaryExport::RzBitBtn_SaveClick() {
    RegIniData.SummaryExportFolder = folder_.toStdString();
    RegIniData.SummaryExportFile = RzEdit_ExportFile->text().toStdString();
    RegIniData.SummaryExportBefore = Text_before->text().toStdString();
    RegIniData.SummaryExportAfter = Text_after->text().toStdString();
    SaveMainSettings();
}

void TfrmSummaryExport::RzBitBtn_ExitClick() {
    // The window's place is stored before the dialog closes, so PlaceOnScreen reopens it in the
    // same spot.
    RememberPlace(this, RegIniData.SummLeft, RegIniData.SummTop);
    SaveCalSummCoordinates();
    reject();
}

} // namespace tarnix
