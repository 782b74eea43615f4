#include "database/DemoDatabase.h"

#include "base/Files.h"
#include "shell/UIniData.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace tarnix {

namespace {
constexpr int kMissingServer = 3; // the script's exit code when mariadbd is not installed
}

DemoDatabaseServer::~DemoDatabaseServer() {
    stop();
}

QString DemoDatabaseServer::script() const {
    return QString::fromStdString(shareFolder()) + "/database/db-server";
}

bool DemoDatabaseServer::start(QString* note) {
    if (!QFileInfo::exists(script())) {
        *note = "the database server script is missing: " + script();
        return false;
    }
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/tarnix-demo-db-XXXXXX");
    if (!dir_->isValid()) {
        *note = "no temporary folder for the database server";
        dir_.reset();
        return false;
    }
    QProcess p;
    // The server goes with this process however it ends: a killed demo leaves no server running.
    p.start("bash", {script(), "start", dir_->path(), QString::number(QCoreApplication::applicationPid())});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(2000);
        *note = "the database server did not start in time";
        stop();
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *note = p.exitCode() == kMissingServer ? QString("mariadbd is not installed (package mariadb-server)")
                                               : QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        stop();
        return false;
    }
    bool ok = false;
    port_ = QString::fromLatin1(p.readAllStandardOutput()).trimmed().toInt(&ok);
    if (!ok || port_ <= 0) {
        *note = "the database server gave no port";
        stop();
        return false;
    }
    // Straight into the (throw-away) settings file, which the browser reads when it opens.
    Settings settings;
    settings.SetSetting("Database", "Host", "127.0.0.1");
    settings.SetSetting("Database", "Port", std::to_string(port_));
    return true;
}

void DemoDatabaseServer::stop() {
    if (!dir_)
        return;
    QProcess p;
    p.start("bash", {script(), "stop", dir_->path()});
    p.waitForFinished(15000);
    dir_.reset(); // removes the data directory
    port_ = 0;
}

} // namespace tarnix
