#include "cat/CatServerItem.h"

#include "base/Messages.h"
#include "base/Pacer.h"
#include "link/UUsb.h"
#include "shell/AppContext.h"
#include "shell/UIniData.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>

namespace tarnix {

CatServerItem::CatServerItem(AppContext& ctx, QObject* parent)
    : QObject(parent), MI_CatServer(new QAction("CAT server (rigctld)", this)), ctx_(ctx),
      server_(ctx.scheduler(), ctx.ddsStatus(), [] { return pacer().nowMs(); }), sockets_(server_),
      timer_(new QTimer(this)) {
    MI_CatServer->setObjectName("MI_CatServer");
    MI_CatServer->setCheckable(true);
    connect(MI_CatServer, &QAction::triggered, this, &CatServerItem::MI_CatServerClick);
    server_.bindSlots([&ctx]() -> TUsb& { return ctx.usb(); }, [&ctx] { return ctx.route; });
    timer_->setInterval(10);
    connect(timer_, &QTimer::timeout, this, [this] { sockets_.poll(0); });
}

CatServerItem::~CatServerItem() {
    stop();
}

bool CatServerItem::start() {
    std::string error;
    const int port = RegIniData.CatPort;
    const bool ok = port > 0 && port <= 65535 && sockets_.listen(port, &error);
    if (ok) {
        timer_->start();
    } else {
        messages().error("The CAT server cannot listen on 127.0.0.1 port " + std::to_string(port) +
                         (error.empty() ? std::string(".") : " (" + error + ")."));
    }
    MI_CatServer->setChecked(ok);
    return ok;
}

void CatServerItem::stop() {
    timer_->stop();
    sockets_.close();
    MI_CatServer->setChecked(false);
}

void CatServerItem::MI_CatServerClick(bool checked) {
    if (checked)
        start();
    else
        stop();
    RegIniData.CatServer = running();
    SaveCatSettings();
}

CatServerItem* addCatServerItem(AppContext& ctx, QMainWindow* main) {
    auto* item = new CatServerItem(ctx, main);
    if (auto* setup = main->findChild<QMenu*>("Menu_Setup")) {
        setup->addSeparator();
        setup->addAction(item->MI_CatServer);
    }
    if (RegIniData.CatServer)
        item->start();
    return item;
}

} // namespace tarnix
