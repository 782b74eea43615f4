// The web module: the web window, on the web engine.
#include "shell/AppContext.h"
#include "shell/HelpLink.h"
#include "shell/Modules.h"
#include "update/UfrmWeb.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

namespace tarnix {

namespace {

// The page the tour shows in the web window: a local one, so the tour needs no network.
QString tourPage() {
    return QUrl::fromLocalFile(QFileInfo(helpCollectionPath()).absolutePath() + "/web.html").toString();
}

WindowEntry webWindow() {
    WindowEntry e;
    e.windowClass = "TfrmWeb";
    // Opened by name (tarnix --open TfrmWeb): the program's own start page.
    e.open = [](AppContext& c) { ShowWebWindow(c.settings(), c.mainWindow(), tourPage()); };
    e.tour = {{"TfrmWeb",
               [](AppContext& c) -> QWidget* {
                   TfrmWeb* w = ShowWebWindow(c.settings(), c.mainWindow(), tourPage());
                   // The picture waits for the page.
                   QEventLoop loop;
                   QObject::connect(w->WB, &QWebEngineView::loadFinished, &loop, &QEventLoop::quit);
                   QTimer::singleShot(15000, &loop, &QEventLoop::quit);
                   loop.exec();
                   return w;
               },
               [](QWidget* w) { w->close(); }}};
    return e;
}

ModuleContents webModule() {
    ModuleContents m;
    m.windows = {webWindow()};
    m.showWeb = [](Settings& settings, QWidget* owner, const QString& url) {
        ShowWebWindow(settings, owner, url);
    };
    return m;
}

[[maybe_unused]] const bool registered = registerModule("web", webModule);

} // namespace

} // namespace tarnix
