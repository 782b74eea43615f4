#pragma once
// What `tarnix` is started with, and the set-up that follows from it before the main window exists.
#include <QString>
#include <QStringList>
#include <memory>

class QTemporaryDir;

namespace tarnix {

class FtdiDriver;

struct AppOptions {
    int simulate = 0; // simulated controllers on the device list (0: real FTDI devices)
    bool demo = false;
    QString tourDir;                // empty: no tour
    QString trace;                  // link trace file
    bool traceTransactions = false; // --trace-transactions: the trace marks each transaction
    QStringList simFaults;          // --sim-fault: fault switches of the simulated controllers
    QStringList openWindows;        // --open: windows to open once the controller answers
    QStringList clicks;             // --click: buttons to click in them then
    QString heartbeat;              // --heartbeat: the file rewritten every second
    bool help = false;
    QString error; // a bad argument
};

// Reads --simulate[=N], --demo, --tour DIR, --trace FILE, --sim-fault FAULT, --open WINDOW,
// --click BUTTON, --heartbeat FILE (the last four may be repeated) and --help.
AppOptions ParseAppOptions(const QStringList& args);

// The per-user single-instance lock; false when another instance holds it.
class InstanceLock {
public:
    InstanceLock();
    ~InstanceLock();
    bool acquire();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A throw-away profile in dir: settings, program folder and runtime folder in dir/config, dir/data and
// dir/run (the environment of this process is pointed at them). False when they cannot be made.
bool UseThrowAwayProfile(const QString& dir);

// The demo's throw-away set-up: settings, program folder and runtime folder in a temporary folder,
// and a fresh copy of the demo Vantor folder, which the settings then name. Returns the temporary
// folder (removed when it is destroyed), or nullptr when the demo files cannot be found.
std::unique_ptr<QTemporaryDir> PrepareDemo(QString* error);

} // namespace tarnix
