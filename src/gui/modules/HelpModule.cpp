// The help module: the help viewer, on Qt Help (no web engine, so the help stays without the web module).
#include "shell/AppContext.h"
#include "shell/Modules.h"
#include "update/HelpTopics.h"
#include "update/UfrmHelp.h"

namespace tarnix {

namespace {

WindowEntry helpWindow() {
    WindowEntry e;
    e.windowClass = "TfrmHelp";
    // Opened by name: the help's contents page.
    e.open = [](AppContext& c) {
        ShowHelpWindow(c.mainWindow(), QString::fromStdString(helpPageForWindow("TfrmHelp")));
    };
    // The tour shows a task page: the manual as a builder reads it first.
    e.tour = {{"TfrmHelp",
               [](AppContext& c) -> QWidget* {
                   return ShowHelpWindow(c.mainWindow(),
                                         QString::fromStdString(helpPageUrl("task-first-start.html")));
               },
               [](QWidget* w) { w->close(); }}};
    return e;
}

ModuleContents helpModule() {
    ModuleContents m;
    m.windows = {helpWindow()};
    m.showHelp = [](QWidget* owner, const QString& url) { ShowHelpWindow(owner, url); };
    m.showHelpSearch = [](QWidget* owner) { ShowHelpSearch(owner); };
    return m;
}

[[maybe_unused]] const bool registered = registerModule("help", helpModule);

} // namespace

} // namespace tarnix
