#pragma once
// Parts of the program built as modules of their own because of the large libraries they bring: "web"
// (the web window, on the web engine), "help" (the help viewer, on Qt Help) and "database" (the users'
// project database browser, on Qt SQL). Each is loaded when one of its windows first opens, so that starting
// the program links none of them. The registry keeps its entries for their windows; an entry made by
// moduleWindow passes opening, closing and the tour on to the module's own entry of the same window
// class. A module that is missing or does not load leaves its items disabled, saying why, and the rest
// of the program goes on.
#include "shell/WindowRegistry.h"

#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace tarnix {

class Settings;

// What a module gives the program once loaded.
struct ModuleContents {
    std::vector<WindowEntry> windows; // the module's entries, found by window class
    // The web module: an address shown in the web window (placed as the settings keep it); the help
    // module: a help address in the help window.
    std::function<void(Settings& settings, QWidget* owner, const QString& url)> showWeb = {};
    std::function<void(QWidget* owner, const QString& url)> showHelp = {};
    std::function<void(QWidget* owner)> showHelpSearch = {};
};

// A module registers its contents as it is loaded; a program that has it linked in (the window tests)
// registers it at start.
bool registerModule(const char* name, ModuleContents (*contents)());

// The file a module is loaded from: in the folder TARNIX_MODULES names; else, for a program inside the
// build tree, the build's modules/; else lib/tarnix beside the program's bin/; else the install
// prefix's.
QString moduleFile(const QString& name);
// Whether the module can be used: linked in or loaded, or its file there and not failed before. why
// gets the reason when it cannot.
bool moduleAvailable(const QString& name, QString* why = nullptr);
// The module's contents, loaded on first use; nullptr when it is missing or broken (why says which),
// and from then on it counts as unavailable.
const ModuleContents* loadModule(const QString& name, QString* why);
// Told when a module fails to load (the main window disables its items).
std::function<void(const QString& name, const QString& why)>& moduleFailed();
// Run once, just before the module's file is loaded: what its libraries need of the application
// that cannot wait until they are loaded (the web module: the web engine's graphics).
std::function<void()>& beforeModuleLoads(const QString& name);

// A registry entry whose window lives in a module: the item as given; its opening, closing and its
// tour stops (the window classes given, in order) are passed on to the module's entry of the same
// window class. Closing (on shutdown) never loads the module.
WindowEntry moduleWindow(const QString& module, WindowEntry e, const std::vector<QString>& tourStops = {});

} // namespace tarnix
