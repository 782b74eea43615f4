#pragma once
// The program's end when it is asked from outside: SIGTERM, SIGINT (Ctrl-C in the terminal that
// started it) and SIGHUP (that terminal closed) close the main window as its close button does, and
// the desktop session ending sends the transmitter back to receive before the session goes.
class QWidget;

namespace tarnix {

class AppContext;

// Each of the three signals becomes an orderly close of mainWindow, on the program's own thread
// (through a pipe the handler writes to). A second signal while closing ends the program at once.
// The session manager's request to save, and the application's last moments, release the transmitter.
void InstallOrderlyShutdown(AppContext& ctx, QWidget* mainWindow);

} // namespace tarnix
