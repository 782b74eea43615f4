#pragma once
// The demo's own project database: a private MariaDB server with the seed projects, started from the
// program's share folder when mariadbd is installed, pointed at by the (throw-away) "Database"
// settings, and stopped by its process id when the demo ends.
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace tarnix {

class DemoDatabaseServer {
public:
    DemoDatabaseServer() = default;
    ~DemoDatabaseServer();
    DemoDatabaseServer(const DemoDatabaseServer&) = delete;
    DemoDatabaseServer& operator=(const DemoDatabaseServer&) = delete;

    // Starts the server and stores its host and port in the "Database" settings. False (with a note
    // why) when it cannot run here; the browser then reports the unreachable server as usual.
    bool start(QString* note);
    void stop();
    int port() const { return port_; }

private:
    QString script() const;
    std::unique_ptr<QTemporaryDir> dir_;
    int port_ = 0;
};

} // namespace tarnix
