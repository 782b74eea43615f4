#pragma once
// The Setup menu's "CAT server (rigctld)": switches the CAT server on and off, keeps the choice in the
// settings and, while it is on, serves its sockets from the user-interface thread every 10 ms. Its
// requests reach the controller through the request scheduler like every other transaction.
#include "cat/CatServer.h"
#include "cat/CatSocketServer.h"

#include <QObject>

class QAction;
class QMainWindow;
class QTimer;

namespace tarnix {

class AppContext;

class CatServerItem : public QObject {
    Q_OBJECT
public:
    CatServerItem(AppContext& ctx, QObject* parent = nullptr);
    ~CatServerItem() override;

    // Listens on the "CatServer/Port" setting; a port that cannot be had is reported. True when listening.
    bool start();
    void stop();
    bool running() const { return sockets_.listening(); }
    int port() const { return sockets_.port(); }
    size_t clientCount() const { return sockets_.clientCount(); }

    // The checkable menu item (objectName "MI_CatServer").
    QAction* MI_CatServer;

private:
    // The item was clicked: on or off, and the setting follows.
    void MI_CatServerClick(bool checked);

    AppContext& ctx_;
    CatServer server_;
    CatSocketServer sockets_;
    QTimer* timer_;
};

// Adds the item at the end of the main window's Setup menu and starts the server when the settings say
// so. The item lives as long as the main window.
CatServerItem* addCatServerItem(AppContext& ctx, QMainWindow* main);

} // namespace tarnix
