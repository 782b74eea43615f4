#pragma once
// "Program Lumo  or  eDIPTFT-ATP flash": sends a "*.DF" file through the controller to the colour
// display's flash. The file is chosen in a folder tree and a file list; "Program" reads it whole, asks
// (naming the file and its size) and requests slot 49, which streams it with a progress display (bytes,
// percentage, time left) and a Cancel that stops between pieces, then shows the two checksums and
// whether they agree (a difference is said in a box too). Modal.
#include "base/Messages.h"
#include "diagnostics/TftFlash.h"

#include <QDialog>
#include <QString>

class QCloseEvent;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QProgressBar;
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

    // The result labels emptied, the folder tree and file list at the "TFTFlashFile" setting (the
    // Vantor folder when there is none).
    void PrepareFlashWindow();
    // Shows the folder's "*.DF" files in the list; selects the file named, if it is there.
    void ShowFolder(const QString& folder, const QString& selectFile = {});
    // The file list's current file (full path), empty when none.
    QString CurrentFile() const;

    void RzFileListBox1Change();
    // The only way programming starts: the file is stored in the settings and read (LoadFlashFile).
    void RzBitBtn_programClick();
    // Reads the file whole; when it can be sent, asks (ProgramQuestion) and on Yes requests slot 49;
    // otherwise says why.
    void LoadFlashFile();
    // Reads FlashFileName whole; false (having said why) when it cannot be sent.
    bool ReadFlashFile();
    // Slot 49.
    void SendFlashImage();
    // Stops the running transfer before its next piece.
    void RzBitBtn_CancelClick();
    bool Transferring() const { return transferring_; }

    // The question asked before programming the file read last.
    Message ProgramQuestion() const;
    // The progress display after a step of the transfer.
    void ShowProgress(const FlashStep& step);
    // While a transfer runs only Cancel (and the window's close, which asks) reach it.
    void SetTransferring(bool on);

    QTreeView* RzDirectoryTree1;
    QListWidget* RzFileListBox1;
    QLabel* RzLabel_Filename;
    QLabel* RzLabel_Report;
    QProgressBar* ProgressBar_Flash;
    QLabel* RzLabel_Progress; // bytes, percentage, time left; after a cancel, the state left
    QLabel* RzLabel_checksum;
    QLabel* RzLabel_RecChecksum;
    QPushButton* RzBitBtn_program;
    QPushButton* RzBitBtn_Cancel;
    QPushButton* RzBitBtn_Exit;
    QPushButton* RzBitBtn_Help;

    QString FlashFileName;

    // Whether the question about stopping is open.
    bool AskingToStop() const { return asking_; }

protected:
    // During a transfer closing asks first, while the transfer goes on (the controller gives up on a
    // file whose next piece is late: waiting for the answer would leave the display's flash
    // incomplete). Yes stops it before its next piece and the window closes once it has stopped; a
    // question still open when the transfer ends is withdrawn, and the window stays with the result.
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    // Asks whether to stop the transfer and close, once; the answer comes while the transfer runs.
    void askToStop();
    void withdrawQuestion();
    // The tree's current item at the folder the list shows, once the tree has loaded it.
    void revealFolder();

    AppContext& ctx_;
    QFileSystemModel* folders_;
    QString folder_;
    FlashFile file_;
    bool transferring_ = false;
    bool cancelRequested_ = false; // read by the transfer between pieces
    bool closeAfter_ = false;
    bool asking_ = false;
    Messages::Withdraw withdraw_;
};

extern TfrmTFTflash* frmTFTflash;

// The Tools menu's "Program TFT colour display flash": enabled whatever the link state, slot 49, its
// tour stops (the window, its question before programming, its progress display).
WindowEntry tftFlashEntry();

} // namespace tarnix
