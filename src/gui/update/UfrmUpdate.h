#pragma once
// The internet update window: looks on the update server for a newer version, fetches its package into
// the Temp folder and, when the user agrees, hands it to the desktop's package installer and ends the
// program.
#include "update/FtpTransfer.h"
#include "update/UpdateInfo.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tarnix {

class AppContext;
class FtpSession;
struct WindowEntry;

class TfrmUpdate : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUpdate(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmUpdate() override;

    // On opening and at the start of every look-up: the labels emptied, the installed version read.
    void PrepareUpdate();
    void ReadLocalVersion();
    void ShowUpdateInfo();
    void FetchUpdateInfo();
    void DownloadSetup();

    // Opens the downloaded package (the desktop's installer); true when it started. Tests replace it.
    static std::function<bool(const QString& path)>& Launcher();
    // Ends the program once the installer runs. Tests replace it.
    static std::function<void()>& ProgramEnder();
    // Shows the folder a package that is no Debian package was left in (the desktop's file manager).
    // Tests replace it.
    static std::function<void(const QString& folder)>& FolderShower();
    // The windows open now, which the program's shutdown closes (their transfers stop with them).
    static QList<TfrmUpdate*>& Live();

    // False: no question when no configuration holds the installed version (the tour).
    bool AskForMissingSection = true;

    QPushButton* RzBitBtn_LookForUpdate;
    QPushButton* RzBitBtn1; // "Exit"
    QPushButton* RzBitBtn_Help;
    QPushButton* RzBitBtn_GetUpdateApp;
    QPushButton* RzBitBtn_CancelApp;
    QPushButton* RzBitBtn2; // version history
    QProgressBar* RzProgressBar1;
    QLabel* RzLabel_Bytes;
    QLabel* RzLabel_LocalVersion;
    QLabel* RzLabel_NewVersion;
    QLabel* RzLabel_Action;
    QLabel* RzLabel_Report1;
    QLabel* RzLabel_Report2;
    QLabel* RzLabel_Report3;
    QLabel* RzLabel_Looking;
    QTimer* Timer_Terminate;

    // Window state.
    LocalVersion Local;
    UpdateInfo Info;
    std::string ReportA, ReportB;
    long long DownloadSize = 0;
    // The most the package may have; the information file's limit is fixed (MaxUpdateInfoBytes).
    long long PackageLimit = MaxPackageBytes;
    bool LookingUp = false;
    bool Downloading = false;
    bool CancelRequested = false;
    bool LaunchTimedOut = false;

public slots:
    void RzBitBtn_LookForUpdateClick();
    void RzBitBtn_GetUpdateAppClick();
    void RzBitBtn_CancelAppClick();
    void RzBitBtn_HelpClick();
    void RzBitBtn2Click();
    void Timer_TerminateTimer();

protected:
    // Closing the window, however it closes, breaks a look-up or a download off.
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    // One whole thousand of the download reached.
    void IdFTP_UpdateWork(long long count);
    std::string tempFolder() const;
    void connectionFailed(const std::string& detail);
    void downloadFailed(const std::string& why);
    // What the transfer runs while it waits: window messages, and whether it may go on (no Cancel, the
    // window not closed, the program not ending).
    bool pump();
    void lookUpEnded();

    AppContext& ctx_;
    UpdateAccount account_;
    std::unique_ptr<FtpSession> ftp_;
};

// "&Internet updates": both USB timers stopped while the window is open.
WindowEntry internetUpdatesEntry();
// The web and help windows: tour stops only (they open from links and Help buttons); they live in the
// web module.
WindowEntry webWindowEntry();
WindowEntry helpWindowEntry();
// Sends the addresses ShowWebPage is given to the web window (placed as ctx's settings keep it), and
// help addresses to the help window.
void UseWebAndHelpWindows(AppContext& ctx);
// Before the application object: what the web view needs (no sandbox as root), and the graphics it
// needs set up when the web module is loaded (PrepareWebEngineGraphics).
void PrepareWebEngine();
// OpenGL shared with the web engine where it works, else Qt Quick and the browser in software (said
// on standard error on a display that should have had OpenGL). Before the web engine is loaded.
void PrepareWebEngineGraphics();

} // namespace tarnix
