#pragma once
// "Program Lumo  or  eDIPTFT-ATP flash": sends a "*.DF" file through the controller to the colour
// display's flash. The file is chosen in a folder tree and a file list; "Program" reads it whole and
// requests slot 49, which streams it and shows the progress and the two checksums. Modal.
#include "diagnostics/TftFlash.h"

#include <QDialog>
#include <QString>

class QCloseEvent;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeView;

namespace tarnix {

class AppContext;
struct WindowEntry;

class TfrmTFTflash : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTFTflash(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmTFTflash() override;

    // The result labels emptied, the folder tree and file list at the "TFTFlashFile" setting.
    void PrepareFlashWindow();
    // Shows the folder's "*.DF" files in the list; selects the file named, if it is there.
    void ShowFolder(const QString& folder, const QString& selectFile = {});
    // The file list's current file (full path), empty when none.
    QString CurrentFile() const;

    void RzFileListBox1Change();
    void RzBitBtn_programClick();
    // Reads the file whole; requests slot 49 when it can be sent, else says why.
    void LoadFlashFile();
    // Slot 49.
    void SendFlashImage();
    bool Transferring() const { return transferring_; }

    QTreeView* RzDirectoryTree1;
    QListWidget* RzFileListBox1;
    QLabel* RzLabel_Filename;
    QLabel* RzLabel_Report;
    QLabel* RzLabel_checksum;
    QLabel* RzLabel_RecChecksum;
    QPushButton* RzBitBtn_program;
    QPushButton* RzBitBtn_Exit;
    QPushButton* RzBitBtn_Help;

    QString FlashFileName;

protected:
    // The transfer runs inside a scheduler tick and cannot be cancelled: the window stays until it ends.
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    AppContext& ctx_;
    QFileSystemModel* folders_;
    QString folder_;
    FlashFile file_;
    bool transferring_ = false;
};

extern TfrmTFTflash* frmTFTflash;

// The Tools menu's "Program TFT colour display flash": enabled whatever the link state, slot 49, its
// tour stop.
WindowEntry tftFlashEntry();

} // namespace tarnix
