#pragma once
// The internet update window: looks on the update server for a newer version, fetches its package into
// the Temp folder and, when the user agrees, hands it to the desktop's package installer and ends the
// program.
#include "update/UpdateInfo.h"

#include <QDialog>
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
    // Closing the window during a download breaks the download off.
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    // One whole thousand of the download reached.
    void IdFTP_UpdateWork(long long count);
    std::string tempFolder() const;
    void connectionFailed(const std::string& detail);
    void downloadFailed(const std::string& why);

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
// Sends the addresses ShowWebPage is given to the web window, and help addresses to the help window.
void UseWebAndHelpWindows();
// Before the application object: what the web view needs (shared contexts; no sandbox as root).
void PrepareWebEngine();

} // namespace tarnix
