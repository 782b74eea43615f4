/*
 * Connects the CAT service to its menu item and to the rest of the program. The constructor gives
 * the service a wake callback that the sockets' thread calls. That callback queues serve() onto
 * this object's thread. The constructor also binds the service to the link, the route and the
 * scheduler's state, and forwards its notices as a Qt signal. start and stop open and close the
 * listener and keep the menu check in step. The click handler then stores whether the server
 * really runs.
 */
#include "cat/CatServerItem.h"

#include "base/Messages.h"
#include "link/UUsb.h"
#include "shell/AppContext.h"
#include "shell/UIniData.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QStatusBar>
#include <algorithm>

namespace tarnix {

CatServerItem::CatServerItem(AppContext& ctx, QObject* parent)
    : QObject(parent), MI_CatServer(new QAction("CAT server (rigctld)", this)), ctx_(ctx),
      service_(ctx.scheduler(), ctx.ddsStatus(), [this] {
          // From the sockets' thread: the program's thread serves the link side when it next runs its
          // messages.
          QMetaObject::invokeMethod(
              this, [this] { service_.serve(); }, Qt::QueuedConnection);
      }) {
    MI_CatServer->setObjectName("MI_CatServer");
    MI_CatServer->setCheckable(true);
    connect(MI_CatServer, &QAction::triggered, this, &CatServerItem::MI_CatServerClick);
    service_.bind([&ctx]() -> TUsb& { return ctx.usb(); }, [&ctx] { return ctx.route; },
                  [&ctx] { return ctx.schedulerServing(); });
    service_.onNotice = [this](const std::string& text) { emit notice(QString::fromStdString(text)); };
    // What holds the link changes with the scheduler too (a window that stops it).
    connect(&ctx, &AppContext::schedulerChanged, this, [this] { service_.serve(); });
}

CatServerItem::~CatServerItem() {
    stop();
}

bool CatServerItem::start() {
    std::string error;
    const int port = ctx_.reg().CatPort;
    // The setting is in minutes and is turned into milliseconds; a negative value counts as 0, so
    // 2 gives 120000 ms.
    service_.setTxTimeoutMs(std::max(0, ctx_.reg().CatTxTimeout) * 60000.0);
    // A port outside 1..65535 is refused before listen is tried, so error stays empty and the
    // message ends with a plain period.
    const bool ok = port > 0 && port <= 65535 && service_.listen(port, &error);
    if (!ok) {
        messages().error("The CAT server cannot listen on 127.0.0.1 port " + std::to_string(port) +
                         (error.empty() ? std::string(".") : " (" + error + ")."));
    }
    MI_CatServer->setChecked(ok);
    return ok;
}

void CatServerItem::stop() {
    service_.close();
    // Its clients are gone with it: a transmitter one of them keyed goes back to receive.
    ctx_.releaseTransmitter("the CAT server was switched off", TxSource::Cat);
    MI_CatServer->setChecked(false);
}

void CatServerItem::MI_CatServerClick(bool checked) {
    if (checked)
        start();
    else
        stop();
    // Stores the real state rather than the click, so a start that fails is saved as off.
    ctx_.reg().CatServer = running();
    ctx_.settings().SaveCatSettings();
}

CatServerItem* addCatServerItem(AppContext& ctx, QMainWindow* main) {
    auto* item = new CatServerItem(ctx, main);
    // Without a Setup menu the item is still created and may still start, but nothing in the menus
    // shows it.
    if (auto* setup = main->findChild<QMenu*>("Menu_Setup")) {
        setup->addSeparator();
        setup->addAction(item->MI_CatServer);
    }
    QPointer<QMainWindow> window(main);
    QObject::connect(item, &CatServerItem::notice, main, [window](const QString& text) {
        if (window)
            window->statusBar()->showMessage(text, 30000);
    });
    if (ctx.reg().CatServer)
        item->start();
    return item;
}

} // namespace tarnix
