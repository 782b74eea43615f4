/*
 * Turns the command line into AppOptions, takes a per-user lock against a second running instance,
 * and builds the throw-away set-up used by the demo. ParseAppOptions never stops the program
 * itself: it records a bad argument in error and leaves the decision to its caller. PrepareDemo
 * first copies the demo Vantor folder, then points this process's XDG variables at folders inside
 * the temporary folder, and only then creates a Settings, so that the settings it writes land in
 * the throw-away profile. The QTemporaryDir it returns must be kept alive while the demo runs,
 * because destroying it removes the folder.
 */
#include "shell/AppSetup.h"

#include "base/Files.h"
#include "shell/UIniData.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace tarnix {

// Index 0 is the program name, so reading starts at 1. A bad argument sets error and reading goes
// on; only an option that lacks its value stops the loop.
AppOptions ParseAppOptions(const QStringList& args) {
    AppOptions o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--simulate")
            o.simulate = 1;
        else if (a.startsWith("--simulate=")) {
            bool ok = false;
            // mid(11) drops the eleven characters of "--simulate=", so "--simulate=4" gives 4;
            // text that is not a number leaves ok false and sets the error.
            o.simulate = a.mid(11).toInt(&ok);
            if (!ok || o.simulate < 1 || o.simulate > 16)
                o.error = "--simulate=N needs a number from 1 to 16";
        } else if (a == "--demo")
            o.demo = true;
        else if (a == "--trace-transactions")
            o.traceTransactions = true;
        else if (a == "--tour" || a == "--trace") {
            if (i + 1 >= args.size()) {
                o.error = a + " needs a value";
                // Leaving the loop here means no argument after the value-less option is read.
                break;
            }
            (a == "--tour" ? o.tourDir : o.trace) = args[++i];
        } else if (a.startsWith("--tour="))
            o.tourDir = a.mid(7);
        else if (a.startsWith("--trace="))
            o.trace = a.mid(8);
        else if (QStringList* list = a == "--sim-fault" ? &o.simFaults
                                     : a == "--open"    ? &o.openWindows
                                     : a == "--click"   ? &o.clicks
                                                        : nullptr) {
            if (i + 1 >= args.size()) {
                o.error = a + " needs a value";
                break;
            }
            list->append(args[++i]);
        } else if (a == "--heartbeat") {
            if (i + 1 >= args.size()) {
                o.error = a + " needs a value";
                break;
            }
            o.heartbeat = args[++i];
        } else if (a == "--help" || a == "-h")
            o.help = true;
        else if (a.startsWith("-") && !a.startsWith("-platform") && !a.startsWith("--platform"))
            o.error = "unknown option " + a;
    }
    // Done after the loop so that --demo implies one simulated controller whatever the order of
    // the arguments.
    if (o.demo && o.simulate == 0)
        o.simulate = 1;
    // Checked after the demo default, so "--demo --sim-fault X" is accepted; an error already
    // recorded is kept.
    if (!o.simFaults.isEmpty() && o.simulate == 0 && o.error.isEmpty())
        o.error = "--sim-fault needs simulated controllers (--simulate or --demo)";
    return o;
}

struct InstanceLock::Impl {
    std::unique_ptr<QLockFile> lock;
};

InstanceLock::InstanceLock() : impl_(new Impl) {}
InstanceLock::~InstanceLock() = default;

bool InstanceLock::acquire() {
    // RuntimeLocation follows XDG_RUNTIME_DIR on Linux, so a profile set by UseThrowAwayProfile
    // before this call gets its own lock file.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    impl_->lock = std::make_unique<QLockFile>(dir + "/tarnix.lock");
    // A lock left by a crashed instance is taken over (QLockFile checks that its process is gone).
    return impl_->lock->tryLock(0);
}

// Copies every entry under from, hidden ones included, into to. It returns false at the first
// failure and leaves a partial copy behind.
static bool copyTree(const QString& from, const QString& to) {
    QDir src(from);
    if (!src.exists() || !QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QString path = it.next();
        QString target = to + "/" + src.relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else {
            // The parent folder is made here as well, in case a file is reached before its folder.
            QDir().mkpath(QFileInfo(target).path());
            if (!QFile::copy(path, target))
                return false;
            // Copies keep the source's permissions; adding owner write lets the demo change files
            // copied from a read-only install.
            QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
        }
    }
    return true;
}

bool UseThrowAwayProfile(const QString& dir) {
    for (const char* sub : {"config", "data", "run"})
        if (!QDir().mkpath(dir + "/" + sub))
            return false;
    // Qt expects the XDG runtime folder to be readable only by its owner and warns otherwise.
    QFile::setPermissions(dir + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", (dir + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (dir + "/data").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (dir + "/run").toLocal8Bit());
    return true;
}

std::unique_ptr<QTemporaryDir> PrepareDemo(QString* error) {
    // QTemporaryDir replaces the XXXXXX with random characters, so several demos can run at the
    // same time.
    auto tmp = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/tarnix-demo-XXXXXX");
    if (!tmp->isValid()) {
        *error = "cannot create a temporary folder for the demo";
        return nullptr;
    }
    const QString demo = QString::fromStdString(shareFolder()) + "/demo";
    const QString vantor = tmp->path() + "/Vantor";
    if (!copyTree(demo, vantor)) {
        *error = "cannot copy the demo Vantor folder " + demo;
        return nullptr;
    }
    if (!UseThrowAwayProfile(tmp->path())) {
        *error = "cannot create the demo's settings folders in " + tmp->path();
        return nullptr;
    }

    // Written to the throw-away profile, which the program's context then reads.
    Settings settings;
    settings.LoadMainSettings();
    settings.reg().VantorFolder = vantor.toStdString();
    settings.reg().ComPort = "none";
    settings.SaveMainSettings();
    // Room for the child windows; the loader still clamps this to the screen.
    settings.reg().MainWidth = 1200;
    settings.reg().MainHeight = 800;
    settings.SaveMainCoordinates();
    return tmp;
}

} // namespace tarnix
