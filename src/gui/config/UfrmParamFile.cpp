/*
 * Modal dialog that lists the files of the Vantor folder, lets the user narrow the list with a
 * wildcard mask or pick a file by typing its name, and writes the chosen name into the parameter
 * file entry of kvq.ini. The constructor builds and wires the widgets, then calls FormShow, which
 * reloads kvq.ini, fills the list with the "*.*" mask and preselects the stored parameter file.
 * Return in the edit goes to editReturnPressed, which either refilters or selects. Accept, a
 * double click or Enter on the list all go to RzBitBtn1Click, which checks the file, saves kvq.ini
 * and rolls the in-memory settings back if the save fails.
 */
#include "config/UfrmParamFile.h"

#include "base/Files.h"
#include "base/Messages.h"
#include "config/UParams.h"
#include "shell/UIniData.h"

#include <QDir>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace tarnix {

namespace {
// Makes a word-wrapped green explanatory label with the given object name; the caller's layout
// takes it over.
QLabel* helpLabel(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setStyleSheet("color: green;");
    return l;
}
} // namespace

// All widgets are children of the dialog and die with it; settings is held by reference and must
// outlive the dialog.
TfrmParamFile::TfrmParamFile(Settings& settings, QWidget* parent)
    : QDialog(parent), RzLabel_VantorFolder(new QLabel(this)), FileListBox_ParamFile(new QListWidget(this)),
      Edit_ParamFileName(new QLineEdit(this)), RzBitBtn1(new QPushButton("Accept", this)),
      RzBitBtn2(new QPushButton("Exit", this)), settings_(settings) {
    setObjectName("frmParamFile");
    setWindowTitle("Select Parameter file");
    setModal(true);
    RzLabel_VantorFolder->setObjectName("RzLabel_VantorFolder");
    FileListBox_ParamFile->setObjectName("FileListBox_ParamFile");
    Edit_ParamFileName->setObjectName("Edit_ParamFileName");
    Edit_ParamFileName->setAccessibleName("Parameter file name or mask");
    FileListBox_ParamFile->setAccessibleName("Parameter files");
    RzBitBtn1->setObjectName("RzBitBtn1");
    RzBitBtn2->setObjectName("RzBitBtn2");
    // Return in the file name edit applies a mask or picks a name; it must not press Accept.
    RzBitBtn1->setAutoDefault(false);
    RzBitBtn2->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(helpLabel(this, "RzLabel_Help1",
                                "Select the DSP parameter file here. This changes the parameter file entry "
                                "of kvq.ini; the loads use the new file at once, a DSP window that is open "
                                "when it is opened again."));
    layout->addWidget(RzLabel_VantorFolder);
    layout->addWidget(helpLabel(this, "RzLabel_Help2", "The list shows the files of the Vantor folder."));
    layout->addWidget(Edit_ParamFileName);
    layout->addWidget(FileListBox_ParamFile, 1);
    layout->addWidget(
        helpLabel(this, "RzLabel_Help3",
                  "kvq.ini also has a Directory entry: it is redundant, the program always uses "
                  "the Vantor folder."));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(RzBitBtn1);
    buttons->addWidget(RzBitBtn2);
    layout->addLayout(buttons);
    resize(420, 460);

    connect(RzBitBtn1, &QPushButton::clicked, this, &TfrmParamFile::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TfrmParamFile::RzBitBtn2Click);
    // Accept is enabled only while a list item is current. The edit then shows that item's name,
    // so a later Return in the edit selects it again instead of refiltering.
    connect(FileListBox_ParamFile, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        RzBitBtn1->setEnabled(item != nullptr);
        if (item)
            Edit_ParamFileName->setText(item->text());
    });
    // A double click takes the same path as Accept.
    connect(FileListBox_ParamFile, &QListWidget::itemDoubleClicked, this, &TfrmParamFile::RzBitBtn1Click);
    // Enter on a file in the list accepts it, as a double click does.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Each shortcut is parented to the list with WidgetShortcut context, so it fires only
        // while the list has focus. Return typed in the edit still reaches returnPressed.
        auto* enter = new QShortcut(QKeySequence(key), FileListBox_ParamFile);
        enter->setContext(Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, &TfrmParamFile::RzBitBtn1Click);
    }
    connect(Edit_ParamFileName, &QLineEdit::returnPressed, this, &TfrmParamFile::editReturnPressed);

    // Runs from the constructor, so the list is filled and the current file selected before exec
    // shows the dialog.
    FormShow();
}

// The dialog lives on the stack only while exec blocks. The result is QDialog::Accepted,
// ResultAbort, or QDialog::Rejected when the dialog is closed by Escape or the title bar.
int TfrmParamFile::Execute(Settings& settings, QWidget* parent) {
    TfrmParamFile dlg(settings, parent);
    return dlg.exec();
}

void TfrmParamFile::FormShow() {
    // Reloaded first, so the preselected name matches kvq.ini as it is now on disk.
    settings_.LoadKvqIni();
    // folder_ holds the POSIX form used to list the files, while the label shows the stored form
    // unchanged.
    folder_ = QString::fromStdString(toPosixPath(settings_.reg().VantorFolder));
    RzLabel_VantorFolder->setText("Vantor folder = " + QString::fromStdString(settings_.reg().VantorFolder));
    // Each showing starts again from the all-files mask.
    mask_ = "*.*";
    Edit_ParamFileName->setText(mask_);
    fillList();
    // A name that is not in the list selects nothing, and Accept stays disabled from fillList.
    selectFile(QString::fromStdString(settings_.kvq().ParamsFile));
}

void TfrmParamFile::fillList() {
    FileListBox_ParamFile->clear();
    QStringList filters;
    // The mask is split on ';' and each part trimmed. For example "*.kvq; *.*" gives the filters
    // "*.kvq" and "*". A mask of only separators gives no filters, and QDir then lists every file.
    for (const QString& m : mask_.split(';', Qt::SkipEmptyParts))
        filters << (m.trimmed() == "*.*" ? QString("*")
                                         : m.trimmed()); // "*.*" also means names without a dot
    QDir dir(folder_);
    // Only plain files are listed, sorted by name without regard to case.
    FileListBox_ParamFile->addItems(dir.entryList(filters, QDir::Files, QDir::Name | QDir::IgnoreCase));
    // No row is current after a refill; only selectFile sets one, and Accept waits for it.
    FileListBox_ParamFile->setCurrentItem(nullptr);
    RzBitBtn1->setEnabled(false);
}

// Makes two passes, exact and then case-blind, and stops at the first hit. For example a stored
// "PARAMS.TXT" matches the list entry "params.txt" in the second pass. With no hit the current row
// stays as it was.
void TfrmParamFile::selectFile(const QString& name) {
    // The exact name first; a file whose name differs only in case is the same file to a Windows user.
    for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (int i = 0; i < FileListBox_ParamFile->count(); ++i) {
            if (FileListBox_ParamFile->item(i)->text().compare(name, cs) == 0) {
                FileListBox_ParamFile->setCurrentRow(i);
                return;
            }
        }
    }
}

// Text with '*' or '?' is taken as a new mask; anything else is taken as a file name to find in
// the list.
void TfrmParamFile::editReturnPressed() {
    const QString text = Edit_ParamFileName->text().trimmed();
    if (text.contains('*') || text.contains('?')) {
        mask_ = text;
        fillList();
        selectFile(QString::fromStdString(settings_.kvq().ParamsFile));
        // Selecting a row writes the row's name into the edit through currentItemChanged, so the
        // mask is put back afterwards.
        Edit_ParamFileName->setText(mask_);
    } else {
        // A name that is not in the list changes nothing.
        selectFile(text);
    }
}

// Shared by the Accept button, a double click and Enter on the list.
void TfrmParamFile::RzBitBtn1Click() {
    QListWidgetItem* item = FileListBox_ParamFile->currentItem();
    // With nothing current, for example Enter on an empty list, the call does nothing.
    if (!item)
        return;
    // Only a file the parameter parser reads through is taken; the message names the line it fails at.
    if (auto problem = CheckParameterFile(
            joinPath(toPosixPath(settings_.reg().VantorFolder), item->text().toStdString()))) {
        messages().error("This is not a DSP parameter file:\r\n" + problem->reason);
        return;
    }
    // Kept as a copy so that a failed save leaves the settings in memory as kvq.ini still has
    // them.
    const TKvqIniData before = settings_.kvq();
    settings_.kvq().ParamsFile = item->text().toStdString();
    if (!settings_.SaveKvqIni()) {
        settings_.kvq() = before;
        messages().error("Cannot write " + KvqIniWritePath(settings_.reg().VantorFolder));
        return;
    }
    // The dialog accepts only after kvq.ini has been written.
    done(QDialog::Accepted);
}

// Exit returns ResultAbort, not Rejected, so the caller can tell it apart from a plain close.
void TfrmParamFile::RzBitBtn2Click() {
    done(ResultAbort);
}

} // namespace tarnix
