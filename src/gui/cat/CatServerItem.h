#pragma once
// The Setup menu's "CAT server (rigctld)": switches the CAT server on and off and keeps the choice in
// the settings. While it is on, the server's sockets run on a thread of their own, so that clients are
// answered whatever the program is doing; their orders reach the controller on the program's thread,
// as exchanges of their own between the scheduler's transactions.
#include "cat/CatService.h"

#include <QObject>
#include <QString>

class QAction;
class QMainWindow;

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
    bool running() const { return service_.listening(); }
    int port() const { return service_.port(); }
    size_t clientCount() { return service_.clientCount(); }

    // The checkable menu item (objectName "MI_CatServer").
    QAction* MI_CatServer;

signals:
    // Something the user should know (PTT released after its time-out or because its client left).
    void notice(const QString& text);

private:
    // The item was clicked: on or off, and the setting follows.
    void MI_CatServerClick(bool checked);

    AppContext& ctx_;
    CatService service_;
};

// Adds the item at the end of the main window's Setup menu and starts the server when the settings say
// so; its notices show in the main window's status bar. The item lives as long as the main window.
CatServerItem* addCatServerItem(AppContext& ctx, QMainWindow* main);

} // namespace tarnix
