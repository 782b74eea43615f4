// The internet update window against a real FTP server on 127.0.0.1, and the help window opened by a
// window's Help button.
#include "support/GuiTestEnv.h"
#include "support/ModalDriver.h"

#include "base/Files.h"
#include "devtools/TourStops.h"
#include "dsp/UfrmDSP.h"
#include "shell/AppContext.h"
#include "shell/HelpLink.h"
#include "shell/UfrmMain.h"
#include "shell/WindowRegistry.h"
#include "update/FtpTransfer.h"
#include "update/HelpTopics.h"
#include "update/UfrmHelp.h"
#include "update/UfrmUpdate.h"

#include <QDirIterator>
#include <QHostAddress>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace tarnix;

namespace {

// Prefers the fixed interpreter path when that file exists; otherwise it passes the bare name,
// which QProcess then looks up on PATH.
QString python() {
    return QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// tests/servers/ftp_server.py serving a folder, on a free port; stopped by its process id.
class FtpServer {
public:
    // more: further options of the server ("--no-size", "--truncate" N).
    explicit FtpServer(const QString& root, int rate = 0, const QStringList& more = {}) {
        // The script is taken from the TARNIX_TEST_SERVERS folder. The served folder is its first
        // argument, and any options follow it.
        QStringList args = {QString(TARNIX_TEST_SERVERS) + "/ftp_server.py", root};
        // A rate of 0 leaves the option off. In the cancel test, 100000 against a 1000000-byte
        // file gives the roughly ten-second transfer that the cancel needs to land in.
        if (rate > 0)
            args << "--rate" << QString::number(rate);
        args << more;
        // start() does not wait for the process. The two waits below block the constructor until
        // the script has reported its port.
        proc_.start(python(), args);
        // The script's first output line is read as the port. If the process does not start within
        // 5 s, prints nothing within 10 s, or prints something that is not a number, port_ stays
        // 0. Every test checks this with ftp.port() > 0 before it goes on.
        if (proc_.waitForStarted(5000) && proc_.waitForReadyRead(10000))
            port_ = proc_.readLine().trimmed().toInt();
    }
    // The wait after kill() lets the process end before QProcess is destroyed and before a looping
    // test starts its next server.
    ~FtpServer() {
        proc_.kill();
        proc_.waitForFinished(5000);
    }
    // 0 means the server never reported a port.
    int port() const { return port_; }

private:
    QProcess proc_;
    int port_ = 0;
};

// The files of a folder (a download's temporaries among them), sorted.
QStringList filesIn(const QString& folder) {
    // QDir::Hidden makes dot-named files count as leftovers too. Sorting by name makes the
    // comparison with an expected list independent of directory order.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Returns a port that was listening a moment ago. The QTcpServer is destroyed on return, so
// nothing listens there when the window connects, and the connection is refused quickly instead of
// timing out.
int closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

// A throw-away profile whose update configuration points at the test server.
struct UpdateSession {
    // Pointing XDG_CONFIG_DIRS into the session folder keeps the host's machine-wide configuration
    // out of the tests. The noConfiguration test expects exactly this "machine" path in its
    // question.
    UpdateSession() : env(1) {
        qputenv("XDG_CONFIG_DIRS", (env.path() + "/machine").toLocal8Bit());
        server = env.path() + "/server";
        QDir().mkpath(server);
        // This is the download folder the window uses; the tests look in it for fetched files and
        // leftovers.
        temp = QString::fromStdString(programFolder()) + "Temp";
    }
    // Unset here so that later tests in the same process do not search the removed session folder.
    ~UpdateSession() { qunsetenv("XDG_CONFIG_DIRS"); }
    // Writes the per-user update section that the window reads. Versions use commas, as in
    // "1,2,0,3". A failing QVERIFY inside this void helper returns only from the helper, so the
    // calling test continues.
    void configure(const std::string& localVersion, int port) {
        QVERIFY(makeFolders(env.path().toStdString() + "/config/ornwerks"));
        QVERIFY(writeFileAtomic(env.path().toStdString() + "/config/ornwerks/tarnix.ini",
                                "[ftpupdate]\nlocalversion=" + localVersion + "\nlocaldescription=Tarnix " +
                                    localVersion + "\nhost=127.0.0.1\nport=" + std::to_string(port) + "\n"));
    }
    // Writes straight into the server's root. WriteOnly truncates, so serving a name again
    // replaces the earlier content; the tests rely on this when they rewrite the information file
    // between look-ups.
    void serve(const QString& name, const QByteArray& content) {
        QFile f(server + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // `more` is appended after the fixed keys, so each extra key must end with its own newline, as
    // in "linuxfile=x.deb\n". The msga, msgb and msgd lines reappear in the Report2 and Report3
    // labels.
    void serveInfo(const QString& version, const QString& more = {}) {
        serve("tarnix_update.inf", ("[AppUpdate]\nnewversion=" + version + "\ndescription=Tarnix " + version +
                                    "\nmsga=Line a\nmsgb=Line b\nmsgd=Line d\nactionmsg=Press Get\n" + more)
                                       .toUtf8());
    }
    GuiTestEnv env;
    QString server, temp;
};

// Replaces the package launcher and the program's end for one test.
struct LaunchRecorder {
    // Swaps three static hooks of TfrmUpdate so the test process neither starts an installer,
    // exits, nor opens a file manager. starts is what the fake launcher reports back. The lambdas
    // capture this, so each test declares the recorder before its window.
    LaunchRecorder(bool starts = true) {
        savedLaunch = TfrmUpdate::Launcher();
        savedEnd = TfrmUpdate::ProgramEnder();
        TfrmUpdate::Launcher() = [this, starts](const QString& p) {
            launched << p;
            return starts;
        };
        // Counts requests to end the program instead of ending the test process.
        TfrmUpdate::ProgramEnder() = [this] { ++ended; };
        savedShow = TfrmUpdate::FolderShower();
        TfrmUpdate::FolderShower() = [this](const QString& folder) { shown << folder; };
    }
    ~LaunchRecorder() {
        TfrmUpdate::Launcher() = savedLaunch;
        TfrmUpdate::ProgramEnder() = savedEnd;
        TfrmUpdate::FolderShower() = savedShow;
    }
    QStringList launched;
    QStringList shown; // folders shown
    int ended = 0;
    // The hooks that were in place before the recorder. The destructor puts them back even when a
    // test has overwritten a hook itself, as the launch-failure step does.
    std::function<bool(const QString&)> savedLaunch;
    std::function<void()> savedEnd;
    std::function<void(const QString&)> savedShow;
};

} // namespace

// QtTest runs each private slot as a separate test function, in declaration order.
class TestUpdate : public QObject {
    Q_OBJECT
private slots:
    void lookUpComparesVersionsAsNumbers();
    void noConfigurationAsksAndUsesTheProgramsOwnVersion();
    void downloadMovesAtEachThousandAndLaunches();
    void digestMismatchIsRefusedAndDeleted();
    void downloadsThatCannotBeTrustedAreNotStarted();
    void packageNameLeadingOutOfTheFolderIsRefused();
    void cancelShowsAbortedThenCancelled();
    void unreachableServerWarns();
    void hostileServersAreRefusedWithAMessage();
    void transferEndsWithCancelWindowOrProgram();
    void menuItemStopsBothUsbTimers();
    void dspHelpButtonOpensItsPage();
    void everyHelpAddressIsInTheCollection();
    void helpMenuSearchFindsTheBackupTask();
    void taskPagesFitTheHelpWindow();
};

// Checks that each comma-separated part is compared as a number. With string comparison "1,10,0,0"
// would sort below "1,9,0,0"; these cases require it to count as newer.
void TestUpdate::lookUpComparesVersionsAsNumbers() {
    struct Case {
        const char* server;
        const char* local;
        bool already;
    };
    // already is true when the server's version is not newer than the local one: the two are
    // equal, or the server has 1,9,0,0 against a local 1,10,0,0.
    const Case cases[] = {{"2,0,0,0", "1,9,9,9", false},
                          {"1,9,9,9", "1,9,9,9", true},
                          {"1,10,0,0", "1,9,0,0", false},
                          {"1,9,0,0", "1,10,0,0", true}};
    // One server and session serve all four cases. Each pass rewrites the information file and the
    // configuration and then builds a fresh window that reads them.
    UpdateSession s;
    FtpServer ftp(s.server);
    QVERIFY(ftp.port() > 0);
    for (const Case& c : cases) {
        s.serveInfo(c.server);
        s.configure(c.local, ftp.port());
        TfrmUpdate w(s.env.ctx());
        w.PrepareUpdate();
        w.show();
        // Before any look-up the Get button stays hidden.
        QVERIFY(!w.RzBitBtn_GetUpdateApp->isVisible());
        // The label shows the configured version as written, commas included.
        QCOMPARE(w.RzLabel_LocalVersion->text(), QString("Tarnix ") + c.local);
        w.RzBitBtn_LookForUpdate->click();
        // An empty message list means the look-up succeeded. The server version is passed as the
        // failure text to identify the case.
        QVERIFY2(s.env.messages.shown().empty(), c.server);
        QCOMPARE(w.RzLabel_NewVersion->text(), QString("Tarnix ") + c.server);
        QCOMPARE(w.RzLabel_Action->text(), QString("Press Get"));
        // msga and msgb are joined with "\n\r" into one label; msgd goes alone into the next
        // label.
        QCOMPARE(w.RzLabel_Report2->text(), QString("Line a\n\rLine b"));
        QCOMPARE(w.RzLabel_Report3->text(), QString("Line d"));
        // Report1 carries the notice only when the server version is not newer, and stays empty
        // otherwise.
        QCOMPARE(w.RzLabel_Report1->text(),
                 c.already ? QString("You already have the latest version installed.\n\r"
                                     "But the 'Get update' button is enabled for test purposes!!")
                           : QString());
        // The Get button whatever the comparison gave; the information file is gone.
        QVERIFY(w.RzBitBtn_GetUpdateApp->isVisible());
        QVERIFY(w.RzBitBtn_LookForUpdate->isEnabled());
        QVERIFY(!w.RzLabel_Looking->isVisible());
        // The information file is fetched into the download folder and removed once it has been
        // read.
        QVERIFY(!QFile::exists(s.temp + "/tarnix_update.inf"));
    }
    // No information file on the server.
    QFile::remove(s.server + "/tarnix_update.inf");
    TfrmUpdate w(s.env.ctx());
    w.PrepareUpdate();
    w.RzBitBtn_LookForUpdate->click();
    QCOMPARE(s.env.messages.shown().size(), size_t(1));
    // The failure message names the full path in the download folder where the fetched file was
    // expected.
    QVERIFY(s.env.messages.contains("Failed to find update control file\n\r(" + s.temp.toStdString() +
                                    "/tarnix_update.inf)\n\r\n\rYou need to run Tarnix as administrator."));
    QVERIFY(!w.RzBitBtn_GetUpdateApp->isVisibleTo(&w));
    QVERIFY(w.RzBitBtn_LookForUpdate->isEnabled());
}

// configure() is never called, so no [ftpupdate] section exists in either searched file.
void TestUpdate::noConfigurationAsksAndUsesTheProgramsOwnVersion() {
    UpdateSession s;
    TfrmUpdate w(s.env.ctx());
    s.env.messages.answerNext(MsgResult::No);
    // Only the first answer is set. Two calls produce two questions, so PrepareUpdate asks again
    // each time rather than remembering the earlier answer.
    w.PrepareUpdate();
    w.PrepareUpdate();
    QCOMPARE(s.env.messages.shown().size(), size_t(2));
    const Message& m = s.env.messages.shown()[0];
    // The question names the files looked in, not a registry.
    QCOMPARE(m.text, "Unable to find the section [ftpupdate] in " + s.env.path().toStdString() +
                         "/machine/ornwerks/tarnix.ini or " + s.env.path().toStdString() +
                         "/config/ornwerks/tarnix.ini\r\n"
                         "Do you want to proceed with built in default update parameters?");
    QCOMPARE(int(m.buttons), int(MsgButtons::YesNo));
    QCOMPARE(int(m.icon), int(MsgIcon::Warning));
    // Yes or No, the program's own version stands for the installed one.
    QCOMPARE(w.Local.version, std::string("1,2,0,3"));
    QCOMPARE(w.RzLabel_LocalVersion->text(), QString("Tarnix 1.2.0.3"));
}

void TestUpdate::downloadMovesAtEachThousandAndLaunches() {
    UpdateSession s;
    FtpServer ftp(s.server);
    QVERIFY(ftp.port() > 0);
    s.configure("1,2,0,3", ftp.port());
    s.serveInfo("2,0,0,0");
    // 2500 bytes give the progress values 0, 40 and 80 checked below: 1000 of 2500 is 40%, 2000 of
    // 2500 is 80%, and the last 500 bytes do not complete another thousand.
    s.serve("tarnixsetup.exe", QByteArray(2500, 'x'));
    LaunchRecorder rec;
    TfrmUpdate w(s.env.ctx());
    w.PrepareUpdate();
    w.show();
    w.RzBitBtn_LookForUpdate->click();
    // The spy is created after the look-up, so it records only the download's progress.
    QSignalSpy bar(w.RzProgressBar1, &QProgressBar::valueChanged);
    // The values are read straight after the click, with no waiting, so the whole download runs
    // inside this click.
    w.RzBitBtn_GetUpdateApp->click();
    QList<int> values;
    for (const auto& args : bar)
        values << args.at(0).toInt();
    QCOMPARE(values, (QList<int>{0, 40, 80}));
    QCOMPARE(QFileInfo(s.temp + "/tarnixsetup.exe").size(), qint64(2500));
    // Not a Debian package: not offered to install; its folder is shown.
    QCOMPARE(s.env.messages.texts(),
             std::vector<std::string>{"tarnixsetup.exe is not a Debian package (.deb), so it is not offered "
                                      "for installation.\n\rIt lies in " +
                                      s.temp.toStdString() + ", which is shown now."});
    // Without a .deb name in the information file, the folder-shower hook receives the download
    // folder and nothing is launched.
    QCOMPARE(rec.shown, QStringList{s.temp});
    QVERIFY(rec.launched.isEmpty());
    QVERIFY(w.RzBitBtn_GetUpdateApp->isVisible());
    QVERIFY(!w.RzProgressBar1->isVisible());

    // A Debian package: the question; No leaves the Get button again, nothing launched.
    const QByteArray deb(4321, 'd');
    // New content on the server takes effect only after another look-up, which is why the test
    // clicks Look again.
    s.serve("tarnix_2.0.0.0_amd64.deb", deb);
    s.serveInfo("2,0,0,0", "linuxfile=tarnix_2.0.0.0_amd64.deb\n");
    w.RzBitBtn_LookForUpdate->click();
    // Cleared after the look-up, so the question checked below can only come from Get.
    s.env.messages.clear();
    s.env.messages.answerNext(MsgResult::No);
    w.RzBitBtn_GetUpdateApp->click();
    QVERIFY(s.env.messages.contains("  update program loaded\n\rDo you wish to process with the update ? "
                                    "(TARNIX will terminate)"));
    QVERIFY(rec.launched.isEmpty());
    QVERIFY(w.RzBitBtn_GetUpdateApp->isVisible());
    QVERIFY(!w.RzProgressBar1->isVisible());
    QVERIFY(!w.RzBitBtn_CancelApp->isVisible());
    QVERIFY(w.RzBitBtn_LookForUpdate->isEnabled());
    QCOMPARE(w.RzLabel_Bytes->text(), QString());

    // With its digest: Yes hands it to the installer and ends.
    s.serveInfo("2,0,0,0", "linuxfile=tarnix_2.0.0.0_amd64.deb\nsha256=" +
                               QString::fromStdString(sha256Hex(deb.toStdString())).toUpper() + "\n");
    w.RzBitBtn_LookForUpdate->click();
    s.env.messages.answerNext(MsgResult::Yes);
    w.RzBitBtn_GetUpdateApp->click();
    // The launcher receives the package's full path inside the download folder.
    QCOMPARE(rec.launched, QStringList{s.temp + "/tarnix_2.0.0.0_amd64.deb"});
    QCOMPARE(rec.ended, 1);
    QCOMPARE(w.RzLabel_Report1->text(), QString("  update program loaded into Temp folder"));

    // An installer that does not start: the warning, and the window closes.
    rec.launched.clear();
    // Overwrites the hook directly with a launcher that reports failure. rec.launched no longer
    // records from here on, but rec's destructor still restores the hook it saved.
    TfrmUpdate::Launcher() = [](const QString&) { return false; };
    w.RzBitBtn_LookForUpdate->click();
    s.env.messages.clear();
    s.env.messages.answerNext(MsgResult::Yes);
    w.RzBitBtn_GetUpdateApp->click();
    QVERIFY(s.env.messages.contains("TarnixSetup failure to launch timeout.\n\rPress any key"));
    QVERIFY(
        s.env.messages.contains("sudo apt install " + s.temp.toStdString() + "/tarnix_2.0.0.0_amd64.deb"));
    // ended stays at 1 from the step before, so a failed launch does not request the program's
    // end. The window closes instead.
    QCOMPARE(rec.ended, 1);
    QVERIFY(!w.isVisible());
}

void TestUpdate::digestMismatchIsRefusedAndDeleted() {
    UpdateSession s;
    FtpServer ftp(s.server);
    QVERIFY(ftp.port() > 0);
    s.configure("1,2,0,3", ftp.port());
    s.serve("tarnix.deb", QByteArray(3000, 'e'));
    s.serveInfo("2,0,0,0", "linuxfile=tarnix.deb\nsha256=" + QString(64, '0') + "\n");
    LaunchRecorder rec;
    TfrmUpdate w(s.env.ctx());
    w.PrepareUpdate();
    w.RzBitBtn_LookForUpdate->click();
    w.RzBitBtn_GetUpdateApp->click();
    // Exactly one message: the mismatch warning, with no install question after it.
    QCOMPARE(s.env.messages.shown().size(), size_t(1));
    QVERIFY(s.env.messages.contains("does not match the update information file"));
    // The downloaded file that failed the check is deleted, leaving the folder empty.
    QCOMPARE(filesIn(s.temp), QStringList());
    QVERIFY(rec.launched.isEmpty());
    QVERIFY(w.RzBitBtn_LookForUpdate->isEnabled());
    QVERIFY(!w.Downloading);
}

void TestUpdate::downloadsThatCannotBeTrustedAreNotStarted() {
    // The server sends 1000 of the package's 5000 bytes and ends the transfer as if it were whole.
    struct Case {
        const char* what;
        QStringList server;
        QString sha256;
        const char* warning;
        QStringList kept;
    };
    const QByteArray deb(5000, 'd');
    const QString sum = QString::fromStdString(sha256Hex(deb.toStdString()));
    // When the size is reported, the short count gives the cut away. With only a digest, the
    // digest no longer matches. With neither, the window cannot tell, so it warns, keeps the file,
    // and still does not start it.
    const Case cases[] = {
        {"size reported", {"--truncate", "1000"}, "", "was incomplete: 1000 of 5000 bytes arrived", {}},
        {"digest only",
         {"--no-size", "--truncate", "1000"},
         sum,
         "does not match the update information file",
         {}},
        {"nothing to check by",
         {"--no-size", "--truncate", "1000"},
         "",
         "gave neither the size of tarnix.deb nor a digest, so the download cannot be checked",
         {"tarnix.deb"}},
    };
    // Each case gets its own session and server, because the server options differ between cases.
    for (const Case& c : cases) {
        UpdateSession s;
        FtpServer ftp(s.server, 0, c.server);
        QVERIFY(ftp.port() > 0);
        s.configure("1,2,0,3", ftp.port());
        s.serve("tarnix.deb", deb);
        s.serveInfo("2,0,0,0",
                    "linuxfile=tarnix.deb\n" + (c.sha256.isEmpty() ? "" : "sha256=" + c.sha256 + "\n"));
        LaunchRecorder rec;
        TfrmUpdate w(s.env.ctx());
        w.PrepareUpdate();
        w.show();
        w.RzBitBtn_LookForUpdate->click();
        w.RzBitBtn_GetUpdateApp->click();
        // One warning, and no question to start it.
        QCOMPARE(s.env.messages.shown().size(), size_t(1));
        QVERIFY2(s.env.messages.contains(c.warning), c.what);
        QVERIFY(rec.launched.isEmpty());
        // Only the case with nothing to check by leaves tarnix.deb behind.
        QCOMPARE(filesIn(s.temp), c.kept);
        QVERIFY(w.RzBitBtn_LookForUpdate->isEnabled());
        QVERIFY(!w.Downloading);
        QVERIFY(!w.RzProgressBar1->isVisible());
    }
}

// The package name climbs two folders up from the download folder. It is refused at look-up time,
// before anything is fetched.
void TestUpdate::packageNameLeadingOutOfTheFolderIsRefused() {
    UpdateSession s;
    FtpServer ftp(s.server);
    QVERIFY(ftp.port() > 0);
    s.configure("1,2,0,3", ftp.port());
    s.serve("escaped.deb", QByteArray(100, 'x'));
    s.serveInfo("2,0,0,0", "linuxfile=../../escaped.deb\n");
    LaunchRecorder rec;
    TfrmUpdate w(s.env.ctx());
    w.PrepareUpdate();
    w.show();
    w.RzBitBtn_LookForUpdate->click();
    QCOMPARE(
        s.env.messages.texts(),
        std::vector<std::string>{"The update information file names the package \"../../escaped.deb\", which "
                                 "is not a plain file name.\n\rNothing is fetched."});
    // The versions show, but there is nothing to get; nothing lands anywhere.
    QCOMPARE(w.RzLabel_NewVersion->text(), QString("Tarnix 2,0,0,0"));
    QVERIFY(!w.RzBitBtn_GetUpdateApp->isVisible());
    // Calls the download directly, bypassing the hidden button. It shows one more message and
    // still writes nothing.
    w.DownloadSetup();
    QCOMPARE(s.env.messages.shown().size(), size_t(2));
    QStringList copies;
    // Searches the whole session folder, recursively, for any file with that name.
    for (QDirIterator it(s.env.path(), {"escaped.deb"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        copies << it.next();
    QCOMPARE(copies, QStringList{s.server + "/escaped.deb"}); // the server's own only
    QCOMPARE(filesIn(s.temp), QStringList());
    QVERIFY(rec.launched.isEmpty());
}

void TestUpdate::cancelShowsAbortedThenCancelled() {
    UpdateSession s;
    // About 10 s for the whole file, so the cancel lands mid-way.
    FtpServer ftp(s.server, 100000);
    QVERIFY(ftp.port() > 0);
    s.configure("1,2,0,3", ftp.port());
    s.serveInfo("2,0,0,0");
    s.serve("tarnixsetup.exe", QByteArray(1000000, 'c'));
    LaunchRecorder rec;
    TfrmUpdate w(s.env.ctx());
    w.PrepareUpdate();
    w.show();
    w.RzBitBtn_LookForUpdate->click();
    bool cancelled = false;
    QString reportWhenAborted = "unset";
    // The cancel is clicked from inside the progress signal, while the transfer is running.
    // Reaching 2% means at least 20000 of the 1000000 bytes have arrived, about 0.2 s in at this
    // rate.
    connect(w.RzProgressBar1, &QProgressBar::valueChanged, &w, [&](int v) {
        // The flag keeps later progress signals from clicking Cancel again.
        if (v >= 2 && !cancelled) {
            cancelled = true;
            QVERIFY(w.RzBitBtn_CancelApp->isVisible() && w.RzBitBtn_CancelApp->isEnabled());
            w.RzBitBtn_CancelApp->click();
            // Read right after the click: the report is still empty at that moment, and "Download
            // cancelled" appears only once the transfer has unwound.
            reportWhenAborted = w.RzLabel_Report1->text();
        }
    });
    QElapsedTimer t;
    t.start();
    w.RzBitBtn_GetUpdateApp->click();
    QVERIFY(cancelled);
    // Well under the roughly ten seconds a full transfer takes, which shows the transfer stopped
    // early.
    QVERIFY(t.elapsed() < 9000);
    QCOMPARE(s.env.messages.texts(), std::vector<std::string>{"Download aborted."});
    QCOMPARE(reportWhenAborted, QString());
    QCOMPARE(w.RzLabel_Report1->text(), QString("Download cancelled"));
    QVERIFY(!w.RzProgressBar1->isVisible());
    QVERIFY(!w.RzBitBtn_CancelApp->isVisible());
    QVERIFY(w.RzBitBtn_LookForUpdate->isEnabled());
    // The partly written file is removed.
    QCOMPARE(filesIn(s.temp), QStringList());
    QVERIFY(rec.launched.isEmpty());

    // Closing the window part way breaks the download off too: nothing is asked, nothing is left.
    s.env.messages.clear();
    w.RzBitBtn_LookForUpdate->click();
    bool closed = false;
    // The first handler is still connected, but its flag is already set, so only this one acts on
    // the second download.
    connect(w.RzProgressBar1, &QProgressBar::valueChanged, &w, [&](int v) {
        if (v >= 2 && !closed) {
            closed = true;
            w.RzBitBtn1->click();
        }
    });
    t.restart();
    w.RzBitBtn_GetUpdateApp->click();
    QVERIFY(closed);
    QVERIFY(t.elapsed() < 9000);
    QVERIFY(!w.isVisible());
    QVERIFY(!w.Downloading);
    QVERIFY(s.env.messages.shown().empty());
    QVERIFY(!QFile::exists(s.temp + "/tarnixsetup.exe"));
    QVERIFY(rec.launched.isEmpty());
}

void TestUpdate::unreachableServerWarns() {
    UpdateSession s;
    const int port = closedPort();
    s.configure("1,2,0,3", port);
    TfrmUpdate w(s.env.ctx());
    w.PrepareUpdate();
    w.show();
    QElapsedTimer t;
    t.start();
    w.RzBitBtn_LookForUpdate->click();
    // A refused connection must return within 10 s instead of waiting out a long timeout.
    QVERIFY(t.elapsed() < 10000);
    // The message names the server it tried.
    QCOMPARE(s.env.messages.shown().size(), size_t(1));
    QVERIFY(s.env.messages.contains("Connection to the update folder on the update server 127.0.0.1:" +
                                    std::to_string(port) + " failed."));
    QVERIFY(!w.RzLabel_Looking->isVisible());
    QVERIFY(!w.RzBitBtn_GetUpdateApp->isVisible());
    QVERIFY(w.RzBitBtn_LookForUpdate->isEnabled());
}

// Servers that send without end or state sizes beyond the limits, and names no file system takes: one
// clear warning each, nothing kept, the window usable.
void TestUpdate::hostileServersAreRefusedWithAMessage() {
    struct Case {
        const char* what;
        QStringList server;
        QString info;        // further keys of the information file
        bool getShown;       // the look-up offers the package
        std::string warning; // the one warning shown
        // Defaults to the window's real limit. The endless-package case lowers it to 300 KiB so
        // that its stream crosses the limit quickly.
        long long limit = MaxPackageBytes;
    };
    // 244 characters plus ".deb" make 248 bytes.
    const std::string longName = std::string(244, 'n') + ".deb"; // 248 bytes
    // getShown is false where the look-up itself refuses, for the oversized information file and
    // the bad names, and true where the refusal comes only at Get. For example, the stated
    // 10737418240 bytes are 10 GiB, far above the 536870912-byte default.
    const Case cases[] = {
        {"endless information file",
         {"--endless", "tarnix_update.inf"},
         "",
         false,
         "The update information file tarnix_update.inf on the update server is larger than 65536 bytes (64 "
         "KiB), "
         "more than such a file may be.\n\rIt has not been read, and nothing has been kept."},
        {"huge size stated",
         {"--stated-size", "tarnix.deb=10737418240"},
         "linuxfile=tarnix.deb\n",
         true,
         "The update server states a size of 10737418240 bytes for tarnix.deb, more than the 536870912 bytes "
         "(512 MiB) an update package may have.\n\rNothing is fetched."},
        {"endless package, no size stated",
         {"--endless", "tarnix.deb"},
         "linuxfile=tarnix.deb\n",
         true,
         "tarnix.deb grew beyond 307200 bytes (300 KiB), more than an update package may have, while it "
         "arrived.\n\rThe download was broken off and nothing has been kept.",
         300 * 1024},
        {"name too long once saved",
         {},
         QString::fromStdString("linuxfile=" + longName + "\n"),
         false,
         "The update information file names the package \"" + longName +
             "\", which is not a plain file name.\n\rNothing is fetched."},
        {"C1 control in the name",
         {},
         QString::fromLatin1("linuxfile=tar\x85nix.deb\n"),
         false,
         "The update information file names the package \"tar\\x85nix.deb\", which is not a plain file "
         "name.\n\rNothing is fetched."},
    };
    for (const Case& c : cases) {
        UpdateSession s;
        // The same three options are appended to every case's own server options.
        FtpServer ftp(s.server, 0, c.server + QStringList{"--endless-seconds", "20", "--lifetime", "60"});
        QVERIFY(ftp.port() > 0);
        s.configure("1,2,0,3", ftp.port());
        s.serve("tarnix.deb", QByteArray(5000, 'd'));
        QByteArray info = "[AppUpdate]\nnewversion=2,0,0,0\ndescription=Tarnix 2\n";
        info += c.info.toLatin1();
        s.serve("tarnix_update.inf", info);
        LaunchRecorder rec;
        TfrmUpdate w(s.env.ctx());
        // Set before PrepareUpdate and before any transfer, so both the look-up and the download
        // see the lowered limit.
        w.PackageLimit = c.limit;
        w.PrepareUpdate();
        w.show();
        QElapsedTimer t;
        t.start();
        w.RzBitBtn_LookForUpdate->click();
        QCOMPARE(w.RzBitBtn_GetUpdateApp->isVisible(), c.getShown);
        if (c.getShown)
            w.RzBitBtn_GetUpdateApp->click();
        // The look-up and the download together must finish within 15 s, even against a server
        // that sends without end.
        QVERIFY2(t.elapsed() < 15000, c.what);
        QStringList texts;
        for (const std::string& t : s.env.messages.texts())
            texts << QString::fromStdString(t);
        // Exactly one message, equal to the case's warning.
        QCOMPARE(texts, QStringList{QString::fromStdString(c.warning)});
        QCOMPARE(filesIn(s.temp), QStringList());
        QVERIFY(rec.launched.isEmpty() && rec.shown.isEmpty());
        QVERIFY(w.RzBitBtn_LookForUpdate->isEnabled());
        QVERIFY(!w.RzBitBtn_CancelApp->isVisible());
        // Neither a look-up nor a download may still be marked as running.
        QVERIFY(!w.LookingUp && !w.Downloading);
    }
}

// A slow server sending without end: the look-up's Cancel, closing the window and ending the program
// (File > Exit) each stop the transfer within a moment, keep nothing, and ask nothing.
void TestUpdate::transferEndsWithCancelWindowOrProgram() {
    UpdateSession s;
    // A slow rate combined with an endless information file means the look-up can only end through
    // the stop under test.
    FtpServer ftp(s.server, 5000,
                  {"--endless", "tarnix_update.inf", "--endless-seconds", "30", "--lifetime", "120"});
    QVERIFY(ftp.port() > 0);
    s.configure("1,2,0,3", ftp.port());
    s.serveInfo("2,0,0,0");
    enum class Stop { CancelButton, CloseWindow, ProgramEnd };
    for (Stop how : {Stop::CancelButton, Stop::CloseWindow, Stop::ProgramEnd}) {
        s.env.messages.clear();
        TfrmUpdate w(s.env.ctx());
        w.PrepareUpdate();
        w.show();
        QString cancelText;
        QTimer::singleShot(700, &w, [&] {
            cancelText = w.RzBitBtn_CancelApp->isVisible() ? w.RzBitBtn_CancelApp->text() : QString();
            if (how == Stop::CancelButton)
                w.RzBitBtn_CancelApp->click();
            else if (how == Stop::CloseWindow)
                w.close();
            else
                s.env.ctx().windows().closeWindows(); // what the main window's close asks of every window
        });
        QElapsedTimer t;
        t.start();
        w.RzBitBtn_LookForUpdate->click();
        // Each stop must end the blocked click within 5 s.
        QVERIFY(t.elapsed() < 5000);
        QCOMPARE(cancelText, QString("Cancel"));
        QVERIFY(s.env.messages.shown().empty());
        QCOMPARE(filesIn(s.temp), QStringList());
        QVERIFY(!w.LookingUp);
        // Only the Cancel button leaves the window open.
        QCOMPARE(w.isVisible(), how == Stop::CancelButton);
        if (how == Stop::CancelButton)
            QCOMPARE(w.RzLabel_Report1->text(), QString("Look-up cancelled"));
    }

    // File > Exit while the window the menu opened looks up: the window closes, its transfer ends, and the
    // menu item returns.
    TfrmMain main(s.env.ctx());
    main.show();
    bool seen = false;
    // The callback receives the window the menu item opens. It arms File > Exit for 700 ms later
    // and starts a look-up, so the exit arrives during the transfer.
    ModalDriver driver([&](QWidget* w) {
        if (auto* u = qobject_cast<TfrmUpdate*>(w)) {
            seen = true;
            QTimer::singleShot(700, &main, [&] { main.action("MI_Exit")->trigger(); });
            u->RzBitBtn_LookForUpdate->click();
        }
    });
    QElapsedTimer t;
    t.start();
    // Returns only once the opened update window has gone; the assertions below depend on this.
    main.action("MI_InternetUpdates")->trigger();
    QVERIFY(seen);
    QVERIFY(t.elapsed() < 5000);
    // No update window remains alive after the exit.
    QVERIFY(TfrmUpdate::Live().isEmpty());
    QVERIFY(s.env.messages.shown().empty());
    QCOMPARE(filesIn(s.temp), QStringList());
}

void TestUpdate::menuItemStopsBothUsbTimers() {
    UpdateSession s;
    s.configure("1,2,0,3", closedPort());
    TfrmMain main(s.env.ctx());
    main.show();
    // Waits until the status timer is running, so the later check that it stopped during the
    // dialog is meaningful.
    QVERIFY(waitFor([&] { return main.Timer_USBstatus->isActive(); }));
    bool seen = false, statusOn = true, queueOn = true;
    bool helpOwnedByDialog = false;
    QString helpPage;
    ModalDriver driver([&](QWidget* w) {
        if (auto* u = qobject_cast<TfrmUpdate*>(w)) {
            seen = true;
            statusOn = main.Timer_USBstatus->isActive();
            queueOn = s.env.ctx().schedulerServing();
            QCOMPARE(u->windowTitle(), QString(" Kelvox / TARNIX internet updates"));
            // Its Help page opens in a help window the open dialog owns, so it can be read meanwhile.
            u->RzBitBtn_Help->click();
            // frmHelp is the shared help-window pointer. The check requires the open update dialog
            // to be the help window's parent.
            helpOwnedByDialog = frmHelp && frmHelp->parentWidget() == u;
            helpPage = frmHelp ? frmHelp->Viewer->source().toString() : QString();
            // This click closes the dialog, letting the menu trigger return.
            u->RzBitBtn1->click();
        }
    });
    main.action("MI_InternetUpdates")->trigger();
    QVERIFY(seen);
    QVERIFY(helpOwnedByDialog);
    QCOMPARE(helpPage, QString("qthelp://org.ornwerks.tarnix/doc/update.html"));
    // QTRY_VERIFY keeps processing events for up to five seconds, because the help window's end is
    // not immediate.
    QTRY_VERIFY(frmHelp == nullptr); // gone with the dialog
    QVERIFY(!statusOn);
    QVERIFY(!queueOn);
    QVERIFY(main.Timer_USBstatus->isActive());
    QVERIFY(s.env.ctx().schedulerServing());
}

void TestUpdate::dspHelpButtonOpensItsPage() {
    GuiTestEnv env(1);
    env.useDemoVantorFolder();
    TfrmMain main(env.ctx());
    main.show();
    // The link must be up before the DSP button is used.
    QVERIFY(waitFor([&] { return env.ctx().linkUp(); }));
    main.RzBitBtn_DSP->click();
    QVERIFY(frmDSP);
    auto* help = frmDSP->findChild<QAbstractButton*>("RzBitBtn_Help");
    QVERIFY(help && help->isEnabled());
    help->click();
    QVERIFY(frmHelp);
    // On failure, the message shows the collection path that was tried.
    QVERIFY2(frmHelp->collectionOk(), qPrintable(helpCollectionPath()));
    QVERIFY(frmHelp->isVisible());
    QCOMPARE(frmHelp->Viewer->source().toString(), QString("qthelp://org.ornwerks.tarnix/doc/dsp.html"));
    QVERIFY(frmHelp->Viewer->toPlainText().contains("DSP control"));
    QVERIFY(frmHelp->Viewer->toPlainText().contains("Parameter grids"));
    // Its screenshot is in the collection too.
    QVERIFY(!frmHelp->Viewer
                 ->loadResource(QTextDocument::ImageResource,
                                QUrl("qthelp://org.ornwerks.tarnix/doc/images/TfrmDSP.png"))
                 .toByteArray()
                 .isEmpty());
    // A second Help reuses the window.
    TfrmHelp* first = frmHelp;
    // A second click must reuse the existing help window, not open another.
    help->click();
    QCOMPARE(frmHelp, first);
    frmHelp->close();
    QTRY_VERIFY(frmHelp == nullptr);
    // Closes the DSP window so that no window outlives the test environment.
    frmDSP->CloseNow();
}

void TestUpdate::everyHelpAddressIsInTheCollection() {
    GuiTestEnv env(0);
    // Opened without a parent; the viewer is used here only to load pages from the collection.
    TfrmHelp* help = ShowHelpWindow(nullptr, QString::fromStdString(helpPageUrl("index.html")));
    QVERIFY(help->collectionOk());
    auto has = [help](const std::string& url) {
        return !help->Viewer->loadResource(QTextDocument::HtmlResource, QUrl(QString::fromStdString(url)))
                    .toByteArray()
                    .isEmpty();
    };
    // Every window the menus and the tour open has a page of its own (only the help window itself
    // shows the contents), and the page is in the collection.
    const std::string contents = helpPageUrl("index.html");
    // Entries and tour stops without a window class are skipped. The help window alone may map to
    // the contents page.
    auto check = [&](const QString& cls) {
        if (cls.isEmpty())
            return;
        const std::string page = helpPageForWindow(cls.toStdString());
        QVERIFY2(has(page), qPrintable(cls));
        if (cls != "TfrmHelp")
            QVERIFY2(page != contents, qPrintable(cls + " has no page of its own"));
    };
    // Walks every registered window and each of its tour stops.
    for (const WindowEntry& e : env.ctx().windows().entries()) {
        check(e.windowClass);
        for (const TourStop& stop : TourStopsOf(e))
            check(stop.windowClass);
    }
    // The dialogs opened from other windows only.
    for (const char* cls : {"TfrmSummaryExport", "TfrmPreSetup", "TfrmDBRtf"})
        check(cls);
    // Both help-context numbers must map to pages that exist in the collection.
    for (int context : {2700, 3010})
        QVERIFY2(has(helpPageForContext(context)), qPrintable(QString::number(context)));
    QVERIFY(!has(helpPageUrl("no-such-page.html")));
    help->close();
    QTRY_VERIFY(frmHelp == nullptr);
}

// The main window's Help menu: the contents, the search (a search for "EEPROM" shows the backup task
// first), the keyboard shortcuts, with mnemonics.
void TestUpdate::helpMenuSearchFindsTheBackupTask() {
    GuiTestEnv env(1);
    TfrmMain main(env.ctx());
    main.show();
    auto* menu = main.findChild<QMenu*>("Menu_Help");
    QVERIFY(menu);
    QCOMPARE(menu->title(), QString("&Help"));
    // The Help menu must be the last entry on the menu bar.
    QCOMPARE(main.menuBar()->actions().last(), menu->menuAction()); // last on the bar
    for (const char* name : {"MI_HelpContents", "MI_HelpSearch", "MI_HelpShortcuts", "MI_HelpAbout"}) {
        QAction* a = main.action(name);
        // Each item must be enabled and carry a mnemonic on its first letter.
        QVERIFY2(a && a->isEnabled() && a->text().startsWith('&'), name);
    }
    main.action("MI_HelpSearch")->trigger();
    QVERIFY(frmHelp);
    QVERIFY(frmHelp->collectionOk());
    // Search opens on the tab that holds the search field.
    QCOMPARE(frmHelp->PageControl->currentWidget(), frmHelp->Edit_Search->parentWidget());
    QTest::keyClicks(frmHelp->Edit_Search, "EEPROM");
    QTest::keyClick(frmHelp->Edit_Search, Qt::Key_Return);
    // The first result is the backup task, and the viewer already shows its page, so the first
    // result opens by itself.
    QVERIFY(frmHelp->List_SearchResults->count() >= 2);
    QCOMPARE(frmHelp->List_SearchResults->item(0)->text(),
             QString("Backing up and restoring the controller's EEPROM"));
    QCOMPARE(frmHelp->Viewer->source().toString(),
             QString("qthelp://org.ornwerks.tarnix/doc/task-backup.html"));
    QVERIFY(frmHelp->Viewer->toPlainText().contains("Save from EEMEM"));
    // Nothing found says so.
    frmHelp->Search("qwertyuiop");
    QCOMPARE(frmHelp->List_SearchResults->count(), 1);
    QVERIFY(frmHelp->List_SearchResults->item(0)->text().startsWith("No page holds"));
    // The shortcuts and the contents open their pages in the same window.
    main.action("MI_HelpShortcuts")->trigger();
    QCOMPARE(frmHelp->Viewer->source().toString(),
             QString("qthelp://org.ornwerks.tarnix/doc/shortcuts.html"));
    main.action("MI_HelpContents")->trigger();
    QCOMPARE(frmHelp->Viewer->source().toString(), QString("qthelp://org.ornwerks.tarnix/doc/index.html"));
    // A task page and its links to the window pages, with no mnemonic shown as "&".
    frmHelp->ShowPage(QString::fromStdString(helpPageUrl("task-first-start.html")));
    // No literal ampersand may reach the shown text.
    QVERIFY(!frmHelp->Viewer->toPlainText().contains('&'));
    // Checks the HTML, not the plain text, because link targets appear only in the markup.
    QVERIFY(frmHelp->Viewer->toHtml().contains("vantor-folder.html"));
    frmHelp->close();
    QTRY_VERIFY(frmHelp == nullptr);
}

// Each task page, at the help window's first size, shows its steps' pictures (all in the collection)
// without a horizontal scroll bar.
void TestUpdate::taskPagesFitTheHelpWindow() {
    GuiTestEnv env(0);
    TfrmHelp* help = ShowHelpWindow(nullptr, QString::fromStdString(helpPageUrl("index.html")));
    QVERIFY(help->collectionOk());
    for (const char* task : {"task-first-start", "task-load-dsp", "task-tune-agc", "task-swr-calibration",
                             "task-backup", "task-cat-server"}) {
        // Each task page's address is built from its name.
        const QUrl page(QString::fromStdString(helpPageUrl(std::string(task) + ".html")));
        help->Viewer->setSource(page);
        // The raw HTML is fetched separately because the img src values are needed and the
        // viewer's rendered text does not expose them.
        const QString html =
            QString::fromUtf8(help->Viewer->loadResource(QTextDocument::HtmlResource, page).toByteArray());
        // Static, so the expression is compiled once for all pages. It matches only src values in
        // double quotes.
        static const QRegularExpression img(R"re(<img src="([^"]+)")re");
        int pictures = 0;
        for (const QRegularExpressionMatch& m : img.globalMatch(html)) {
            const QImage picture = QImage::fromData(
                help->Viewer->loadResource(QTextDocument::ImageResource, page.resolved(QUrl(m.captured(1))))
                    .toByteArray());
            QVERIFY2(!picture.isNull(), qPrintable(QString(task) + ": " + m.captured(1)));
            // Each picture must be no wider than HelpPictureWidth, so it fits the help window's
            // first size.
            QVERIFY2(picture.width() <= HelpPictureWidth, qPrintable(m.captured(1)));
            ++pictures;
        }
        // Each task page must show at least one picture.
        QVERIFY2(pictures >= 1, task);
        // Lets the viewer lay out the new page before the scroll bar is read.
        QCoreApplication::processEvents();
        // A maximum of 0 means the page fits the window's width without horizontal scrolling.
        QVERIFY2(help->Viewer->horizontalScrollBar()->maximum() == 0, task);
    }
    help->close();
    QTRY_VERIFY(frmHelp == nullptr);
}

// Creates the application object and runs every private slot of TestUpdate.
QTEST_MAIN(TestUpdate)
#include "test_update.moc"
