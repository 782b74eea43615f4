#include "update/UfrmUpdate.h"

#include "base/Files.h"
#include "base/Messages.h"
#include "shell/AppContext.h"
#include "shell/Globals.h"
#include "shell/Modules.h"
#include "shell/UfrmMain.h"
#include "shell/WindowRegistry.h"
#include "update/FtpTransfer.h"
#include "update/HelpTopics.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>

// Qt's own shared context (the one the web engine makes when it is linked into the program).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace tarnix {

namespace {

constexpr const char* Caption = " Kelvox / TARNIX internet updates";

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

void setBold(QLabel* l, bool bold) {
    QFont f = l->font();
    f.setBold(bold);
    l->setFont(f);
}

} // namespace

std::function<bool(const QString&)>& TfrmUpdate::Launcher() {
    // Only ever given a ".deb" file: the desktop opens it with its handler for Debian packages, the
    // package installer.
    static std::function<bool(const QString&)> launch = [](const QString& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return launch;
}

std::function<void(const QString&)>& TfrmUpdate::FolderShower() {
    static std::function<void(const QString&)> show = [](const QString& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };
    return show;
}

QList<TfrmUpdate*>& TfrmUpdate::Live() {
    static QList<TfrmUpdate*> live;
    return live;
}

std::function<void()>& TfrmUpdate::ProgramEnder() {
    static std::function<void()> end = [] { QApplication::quit(); };
    return end;
}

TfrmUpdate::TfrmUpdate(AppContext& ctx, QWidget* parent)
    : QDialog(parent), RzBitBtn_LookForUpdate(button(this, "RzBitBtn_LookForUpdate", "Look for updates")),
      RzBitBtn1(button(this, "RzBitBtn1", "Exit")), RzBitBtn_Help(button(this, "RzBitBtn_Help", "Help")),
      RzBitBtn_GetUpdateApp(button(this, "RzBitBtn_GetUpdateApp", "Get program update")),
      RzBitBtn_CancelApp(button(this, "RzBitBtn_CancelApp", "Cancel download")),
      RzBitBtn2(button(this, "RzBitBtn2", "Tarnix version history ")), RzProgressBar1(new QProgressBar(this)),
      RzLabel_Bytes(label(this, "RzLabel_Bytes")), RzLabel_LocalVersion(label(this, "RzLabel_LocalVersion")),
      RzLabel_NewVersion(label(this, "RzLabel_NewVersion")), RzLabel_Action(label(this, "RzLabel_Action")),
      RzLabel_Report1(label(this, "RzLabel_Report1")), RzLabel_Report2(label(this, "RzLabel_Report2")),
      RzLabel_Report3(label(this, "RzLabel_Report3")),
      RzLabel_Looking(label(this, "RzLabel_Looking", "Looking for update information file on FTP server...")),
      Timer_Terminate(new QTimer(this)), ctx_(ctx) {
    setObjectName("frmUpdate");
    setWindowTitle(Caption);
    RzProgressBar1->setObjectName("RzProgressBar1");
    RzProgressBar1->setAccessibleName("Download progress");
    RzProgressBar1->setRange(0, 100);
    Timer_Terminate->setObjectName("Timer_Terminate");
    Timer_Terminate->setInterval(12000);
    Timer_Terminate->setSingleShot(false);
    setBold(RzLabel_LocalVersion, true);
    setBold(RzLabel_NewVersion, true);
    RzLabel_Looking->setStyleSheet("color: blue;");
    RzLabel_Action->setStyleSheet("color: maroon;");

    auto* versions = new QGridLayout;
    versions->addWidget(new QLabel("Installed version:", this), 0, 0);
    versions->addWidget(RzLabel_LocalVersion, 0, 1);
    versions->addWidget(new QLabel("Available version:", this), 1, 0);
    versions->addWidget(RzLabel_NewVersion, 1, 1);
    versions->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {RzBitBtn_LookForUpdate, RzBitBtn_GetUpdateApp, RzBitBtn_CancelApp, RzBitBtn2})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(RzBitBtn_Help);
    buttons->addWidget(RzBitBtn1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(versions);
    layout->addWidget(RzLabel_Action);
    for (QLabel* l : {RzLabel_Report1, RzLabel_Report2, RzLabel_Report3}) {
        l->setMinimumHeight(l->fontMetrics().height() * 3);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(l);
    }
    layout->addWidget(RzLabel_Looking);
    layout->addWidget(RzProgressBar1);
    layout->addWidget(RzLabel_Bytes);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(RzBitBtn_LookForUpdate, &QPushButton::clicked, this, &TfrmUpdate::RzBitBtn_LookForUpdateClick);
    connect(RzBitBtn_GetUpdateApp, &QPushButton::clicked, this, &TfrmUpdate::RzBitBtn_GetUpdateAppClick);
    connect(RzBitBtn_CancelApp, &QPushButton::clicked, this, &TfrmUpdate::RzBitBtn_CancelAppClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &QDialog::close);
    connect(RzBitBtn_Help, &QPushButton::clicked, this, &TfrmUpdate::RzBitBtn_HelpClick);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TfrmUpdate::RzBitBtn2Click);
    connect(Timer_Terminate, &QTimer::timeout, this, &TfrmUpdate::Timer_TerminateTimer);
    resize(620, 420);
    Live().append(this);
}

TfrmUpdate::~TfrmUpdate() {
    Live().removeAll(this);
}

bool TfrmUpdate::pump() {
    QCoreApplication::processEvents();
    // The program ending stops the transfer as the window's closing does.
    auto* main = qobject_cast<TfrmMain*>(ctx_.mainWindow());
    if ((main && main->ClosingDown) || QCoreApplication::closingDown())
        CancelRequested = true;
    return !CancelRequested;
}

std::string TfrmUpdate::tempFolder() const {
    const std::string folder = TempFolderPath();
    makeFolders(folder);
    return folder;
}

void TfrmUpdate::PrepareUpdate() {
    RzLabel_Looking->hide();
    RzProgressBar1->hide();
    RzBitBtn_GetUpdateApp->hide();
    RzBitBtn_CancelApp->hide();
    RzLabel_Bytes->clear();
    Info = {};
    ReportA.clear();
    ReportB.clear();
    ReadLocalVersion();
    ftp_ = std::make_unique<FtpSession>(account_);
    ShowUpdateInfo();
}

void TfrmUpdate::ReadLocalVersion() {
    const std::vector<std::string> paths = updateConfigPaths();
    const UpdateConfig config = readUpdateConfig(paths);
    Local = config.local;
    account_ = config.account;
    // The answer changes nothing: the built-in values are used either way.
    if (!Local.found && AskForMissingSection)
        messages().confirm(noUpdateSectionQuestion(paths), Caption, MsgButtons::YesNo, MsgIcon::Warning);
}

void TfrmUpdate::ShowUpdateInfo() {
    const UpdateLabels l = updateLabels(Local, Info, ReportA, ReportB);
    RzLabel_LocalVersion->setText(q(l.installed));
    RzLabel_NewVersion->setText(q(l.available));
    RzLabel_Action->setText(q(l.action));
    RzLabel_Report1->setText(q(l.report1));
    RzLabel_Report2->setText(q(l.report2));
    RzLabel_Report3->setText(q(l.report3));
}

void TfrmUpdate::RzBitBtn_LookForUpdateClick() {
    PrepareUpdate();
    FetchUpdateInfo();
}

void TfrmUpdate::connectionFailed(const std::string& detail) {
    messages().warning(connectionFailedText(account_, detail), Caption);
}

void TfrmUpdate::lookUpEnded() {
    LookingUp = false;
    RzLabel_Looking->hide();
    RzBitBtn_CancelApp->hide();
    RzBitBtn_CancelApp->setText("Cancel download");
    RzBitBtn_LookForUpdate->setEnabled(true);
}

void TfrmUpdate::FetchUpdateInfo() {
    RzLabel_Looking->show();
    RzBitBtn_LookForUpdate->setEnabled(false);
    // The look-up can be stopped like a download: by its Cancel, by closing the window, by the program's
    // end.
    CancelRequested = false;
    LookingUp = true;
    RzBitBtn_CancelApp->setText("Cancel");
    RzBitBtn_CancelApp->setEnabled(true);
    RzBitBtn_CancelApp->show();
    ftp_->setPump([this] { return pump(); });
    QCoreApplication::processEvents();

    const FtpResult connected = CancelRequested ? FtpResult{FtpStatus::Cancelled, {}} : ftp_->connect();
    std::string text;
    const FtpResult got = connected.ok() ? fetchUpdateInfoText(*ftp_, tempFolder(), &text) : connected;
    ftp_->disconnect();
    lookUpEnded();
    if (CancelRequested || got.status == FtpStatus::Cancelled) {
        RzLabel_Report1->setText("Look-up cancelled");
        return;
    }
    if (!connected.ok()) {
        connectionFailed(connected.detail);
        return;
    }
    if (got.status == FtpStatus::TooLarge) {
        messages().warning(updateInfoTooLargeText(MaxUpdateInfoBytes), Caption);
        return;
    }
    if (!got.ok()) {
        messages().warning("Failed to find update control file\n\r(" +
                               joinPath(tempFolder(), UpdateInfoFileName) +
                               ")\n\r\n\rYou need to run Tarnix as administrator.",
                           Caption);
        return;
    }
    Info = parseUpdateInfo(text);
    const LookUpReport report = lookUpReport(Info, Local);
    ReportA = report.first;
    ReportB = report.second;
    ShowUpdateInfo();
    // A package name that is no plain file name is never fetched: nothing to get.
    if (const std::string refused = Info.packageRefusal(); !refused.empty())
        messages().warning(refused, Caption);
    else
        RzBitBtn_GetUpdateApp->show();
}

void TfrmUpdate::IdFTP_UpdateWork(long long count) {
    if (!Downloading)
        return;
    const DownloadProgress p{count, DownloadSize};
    if (const auto percent = p.percent())
        RzProgressBar1->setValue(*percent);
    setBold(RzLabel_Bytes, false);
    RzLabel_Bytes->setText(q(p.bytesText()));
}

void TfrmUpdate::downloadFailed(const std::string& why) {
    RzProgressBar1->hide();
    if (CancelRequested)
        RzLabel_Report1->setText("Download cancelled");
    else
        messages().warning(why, Caption);
    ftp_->disconnect();
    RzBitBtn_CancelApp->hide();
    RzBitBtn_CancelApp->setEnabled(false);
    Downloading = false;
    RzLabel_Bytes->clear();
    RzBitBtn_LookForUpdate->setEnabled(true);
}

void TfrmUpdate::DownloadSetup() {
    const std::string name = Info.setupFileName();
    if (const std::string refused = Info.packageRefusal(); !refused.empty()) {
        messages().warning(refused, Caption);
        return;
    }
    const std::string local = joinPath(tempFolder(), name);
    for (QLabel* l : {RzLabel_Report1, RzLabel_Report2, RzLabel_Report3, RzLabel_Action})
        l->clear();
    Downloading = true;
    RzBitBtn_GetUpdateApp->hide();
    RzBitBtn_CancelApp->show();
    RzBitBtn_CancelApp->setEnabled(true);
    RzBitBtn_LookForUpdate->setEnabled(false);
    RzProgressBar1->setValue(0);
    RzProgressBar1->show();
    setBold(RzLabel_Bytes, true);
    RzLabel_Bytes->setText("Connecting...");
    CancelRequested = false;
    // Window messages run while the transfer waits, which is how "Cancel download" gets through.
    ftp_->setPump([this] { return pump(); });
    QCoreApplication::processEvents();

    if (const FtpResult connected = CancelRequested ? FtpResult{FtpStatus::Cancelled, {}} : ftp_->connect();
        !connected.ok()) {
        if (CancelRequested || connected.status == FtpStatus::Cancelled)
            RzLabel_Report1->setText("Download cancelled");
        else
            connectionFailed(connected.detail);
        Downloading = false;
        // The window stays usable: the download can be tried again.
        RzProgressBar1->hide();
        RzBitBtn_CancelApp->hide();
        RzLabel_Bytes->clear();
        RzBitBtn_GetUpdateApp->show();
        RzBitBtn_LookForUpdate->setEnabled(true);
        return;
    }
    const std::string notFound = "Failed to find Install/Update file\n\r(" + visibleText(name) + ")";
    FtpResult sized;
    const std::optional<long long> size = ftp_->remoteSize(name, &sized);
    if (!size) {
        downloadFailed(notFound);
        return;
    }
    DownloadSize = *size;
    // A server that gives no size: the byte count alone.
    RzProgressBar1->setVisible(DownloadSize > 0);
    // Checked against the size and the digest before it takes its name; what fails them is not kept.
    // Above the limit nothing is fetched (a stated size) or the transfer is broken off (bytes sent).
    const FtpResult got = ftp_->download(name, local, [this](long long n) { IdFTP_UpdateWork(n); },
                                         {DownloadSize, Info.sha256, PackageLimit});
    if (got.status == FtpStatus::TooLarge) {
        downloadFailed(packageTooLargeText(name, got.expected, PackageLimit));
        return;
    }
    if (got.status == FtpStatus::DigestDiffers) {
        downloadFailed("The downloaded file " + name +
                       " does not match the update information file (SHA-256 differs).\n\r"
                       "It has been deleted. Please try again later.");
        return;
    }
    if (got.status == FtpStatus::Incomplete) {
        downloadFailed("The download of " + name + " was incomplete: " + got.detail +
                       ".\n\rNothing has been kept. Please try again later.");
        return;
    }
    if (!got.ok()) {
        downloadFailed(notFound);
        return;
    }
    ftp_->disconnect();
    RzProgressBar1->hide();
    RzBitBtn_CancelApp->hide();
    Downloading = false;
    RzLabel_Bytes->clear();
    QCoreApplication::processEvents();
    RzLabel_Report1->setText("  update program loaded into Temp folder");

    // Neither a size nor a digest vouches for it: it may be cut short, so it is not offered to start.
    if (got.unchecked()) {
        messages().warning("The update server gave neither the size of " + name +
                               " nor a digest, so the download cannot be checked and may be "
                               "incomplete.\n\rIt is not started; it lies in " +
                               tempFolder() + ".",
                           Caption);
        RzBitBtn_GetUpdateApp->show();
        ShowUpdateInfo();
        RzBitBtn_LookForUpdate->setEnabled(true);
        return;
    }

    // Only a Debian package goes to the package installer; anything else is left in the folder, shown.
    if (!isDebianPackageName(name)) {
        const std::string folder = tempFolder();
        messages().info(visibleText(name) +
                            " is not a Debian package (.deb), so it is not offered for installation.\n\r"
                            "It lies in " +
                            folder + ", which is shown now.",
                        Caption);
        if (FolderShower())
            FolderShower()(q(folder));
        RzBitBtn_GetUpdateApp->show();
        ShowUpdateInfo();
        RzBitBtn_LookForUpdate->setEnabled(true);
        return;
    }

    if (messages().confirm("  update program loaded\n\rDo you wish to process with the update ? (TARNIX will "
                           "terminate)",
                           Caption, MsgButtons::YesNo)) {
        LaunchTimedOut = false;
        Timer_Terminate->start();
        const bool started = Launcher() && Launcher()(q(local));
        Timer_Terminate->stop();
        if (started) {
            RzBitBtn_LookForUpdate->setEnabled(true);
            ProgramEnder()();
            return;
        }
        messages().warning(
            "TarnixSetup failure to launch timeout.\n\rPress any key\n\r\n\rThe package can be "
            "installed from a terminal with:\n\r" +
                installCommand(local),
            Caption);
        RzBitBtn_LookForUpdate->setEnabled(true);
        close();
        return;
    }
    RzBitBtn_GetUpdateApp->show();
    ShowUpdateInfo();
    RzBitBtn_LookForUpdate->setEnabled(true);
}

void TfrmUpdate::RzBitBtn_GetUpdateAppClick() {
    DownloadSetup();
}

void TfrmUpdate::RzBitBtn_CancelAppClick() {
    // The transfer breaks off at its next wait; the connection is dropped once it has.
    CancelRequested = true;
    if (Downloading)
        messages().info("Download aborted.", Caption);
}

void TfrmUpdate::RzBitBtn_HelpClick() {
    if (auto* main = qobject_cast<TfrmMain*>(ctx_.mainWindow()))
        main->ShowWebPage(q(helpPageForWindow("TfrmUpdate")));
}

void TfrmUpdate::RzBitBtn2Click() {
    if (auto* main = qobject_cast<TfrmMain*>(ctx_.mainWindow()))
        main->ShowWebPage(q(versionHistoryPage()));
}

void TfrmUpdate::closeEvent(QCloseEvent* e) {
    if (LookingUp || Downloading)
        CancelRequested = true;
    QDialog::closeEvent(e);
}

void TfrmUpdate::done(int r) {
    if (LookingUp || Downloading)
        CancelRequested = true;
    QDialog::done(r);
}

void TfrmUpdate::Timer_TerminateTimer() {
    Timer_Terminate->stop();
    LaunchTimedOut = true;
}

WindowEntry internetUpdatesEntry() {
    WindowEntry e;
    e.windowClass = "TfrmUpdate";
    e.place = "Menu_Tools";
    e.item = "MI_InternetUpdates";
    e.caption = "&Internet updates";
    e.open = [](AppContext& c) {
        auto* main = qobject_cast<TfrmMain*>(c.mainWindow());
        if (main)
            main->Timer_USBstatus->stop();
        c.stopScheduler();
        {
            TfrmUpdate w(c, c.mainWindow());
            w.PrepareUpdate();
            w.exec();
        }
        c.startScheduler();
        if (main)
            main->Timer_USBstatus->start();
    };
    // The program's end closes the window, which stops a transfer under way before the program goes on.
    e.requestClose = [] {
        for (TfrmUpdate* w : TfrmUpdate::Live())
            w->close();
    };
    return e;
}

WindowEntry webWindowEntry() {
    WindowEntry e;
    e.windowClass = "TfrmWeb";
    return moduleWindow("web", e, {"TfrmWeb"});
}

WindowEntry helpWindowEntry() {
    WindowEntry e;
    e.windowClass = "TfrmHelp";
    return moduleWindow("help", e, {"TfrmHelp"});
}

void UseWebAndHelpWindows(AppContext& ctx) {
    TfrmMain::WebPageOpener() = [context = QPointer<AppContext>(&ctx)](const QString& url) {
        if (!context)
            return;
        // A page asked for from a modal dialog belongs to that dialog, so that it can be used while the
        // dialog is open (and goes with it); otherwise the main window owns it.
        QWidget* owner = QApplication::activeModalWidget();
        if (!owner)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<TfrmMain*>(w))
                    owner = w;
        const bool help = isHelpUrl(url.toStdString());
        // Help pages open in the help module's viewer, the rest in the web module's window.
        QString why;
        const ModuleContents* module = loadModule(help ? "help" : "web", &why);
        if (!module) {
            messages().error(std::string(help ? "The help" : "The web page") +
                             " cannot be shown: " + why.toStdString());
            return;
        }
        if (help)
            module->showHelp(owner, url);
        else
            module->showWeb(context->settings(), owner, url);
    };
}

namespace {

// Qt Quick (which shows the pages) and the browser both draw in software.
void useSoftwareWebRendering() {
    qputenv("QT_QUICK_BACKEND", "software");
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --disable-gpu").trimmed());
}

} // namespace

// The web engine draws through OpenGL where it works, in software where it does not. Its pages are
// passed to the window through textures of a context every other one shares with; that context is
// made here, just before the engine is loaded, so that a program that never shows a web page never
// loads OpenGL (on an X display that costs a quarter of a second and 60 MB at every start).
void PrepareWebEngineGraphics() {
    if (QOpenGLContext::globalShareContext())
        return; // made with the application (a program that has the engine linked in)
    // The engine asks for the context's format even when it draws in software: there is always one,
    // made or not (Qt::AA_ShareOpenGLContexts would have QApplication make it at start).
    auto* context = new QOpenGLContext;
    qt_gl_set_global_share_context(context);
    qAddPostRoutine([] {
        QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        qt_gl_set_global_share_context(nullptr);
        delete shared;
    });
    const QString backend = qEnvironmentVariable("QT_QUICK_BACKEND");
    if (backend == "software" || backend == "softwarecontext") {
        useSoftwareWebRendering();
        return;
    }
    QString why;
    QOffscreenSurface surface;
    surface.create();
    if (!context->create())
        why = "no OpenGL context can be made";
    else if (!surface.isValid() || !context->makeCurrent(&surface))
        why = "an OpenGL context cannot be used";
    else
        context->doneCurrent();
    if (why.isEmpty())
        return;
    useSoftwareWebRendering();
    // Platforms without OpenGL at all (offscreen) are drawn in software as a matter of course.
    const QString platform = QGuiApplication::platformName();
    if (platform != "offscreen" && platform != "minimal")
        std::fprintf(stderr,
                     "tarnix: OpenGL does not work on this display (%s): web pages are drawn in software\n",
                     qPrintable(why));
}

void PrepareWebEngine() {
    // The browser's sandbox refuses to run as root; only then is it switched off.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    beforeModuleLoads("web") = PrepareWebEngineGraphics;
}

} // namespace tarnix
