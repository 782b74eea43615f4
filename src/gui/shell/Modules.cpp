/*
 * Keeps one process-wide table of modules by name, each slot holding the factory a module
 * registers, the contents built from it, and the reason it failed. loadModule fills a slot on
 * first use: it checks the file, runs the hook beforeModuleLoads keeps for that name, loads the
 * library with every symbol resolved, and expects the library's registration to set the factory
 * during that load. A failure is stored and passed to moduleFailed, and later calls give it back
 * without loading again. moduleWindow builds registry entries whose open, close and tour callbacks
 * look up the module's own entry by window class only when they run.
 */
#include "shell/Modules.h"

#include "base/BuildTree.h"
#include "base/Files.h"
#include "base/LibraryFile.h"
#include "base/Messages.h"
#include "base/ProgramFolders.h"

#include <QFileInfo>
#include <QLibrary>
#include <QWidget>

#include <map>
#include <memory>
#include <utility>

namespace tarnix {

namespace {

// A set make means usable; failure with no make means given up; both empty means not tried yet,
// the only state in which loadModule tries the file.
struct ModuleState {
    ModuleContents (*make)() = nullptr; // set when registered
    std::unique_ptr<ModuleContents> contents;
    QString failure; // why it could not be loaded
};

// A function-local static, so a registerModule run by a module's static initialisers finds the map
// already built, whatever the order of initialisation.
std::map<QString, ModuleState>& modules() {
    static std::map<QString, ModuleState> m;
    return m;
}

std::string moduleFolder() {
    return programFolder("TARNIX_MODULES", buildtree::kBuildModules, buildtree::kModulesFromBin,
                         buildtree::kInstallModules);
}

// The first entry with that class wins; nullptr when the module has none, which every caller
// treats as nothing to do.
const WindowEntry* entryOf(const ModuleContents& m, const QString& windowClass) {
    for (const WindowEntry& e : m.windows)
        if (e.windowClass == windowClass)
            return &e;
    return nullptr;
}

const TourStop* tourStopOf(const WindowEntry& e, const QString& windowClass) {
    for (const TourStop& s : e.tour)
        if (s.windowClass == windowClass)
            return &s;
    return nullptr;
}

// The module's entry of the window class, loaded when needed; a failure is said once per try.
const WindowEntry* loadedEntry(const QString& module, const QString& windowClass, const QString& caption) {
    QString why;
    const ModuleContents* m = loadModule(module, &why);
    if (!m) {
        // An entry with an empty caption is named by its window class in the error instead.
        messages().error((caption.isEmpty() ? windowClass : caption).toStdString() +
                         " cannot open: " + why.toStdString());
        return nullptr;
    }
    return entryOf(*m, windowClass);
}

} // namespace

// Returns a bool so a module can call it from a static variable's initialiser; registering a name
// again replaces the factory but keeps contents already built.
bool registerModule(const char* name, ModuleContents (*contents)()) {
    modules()[QString::fromUtf8(name)].make = contents;
    return true;
}

std::function<void(const QString&, const QString&)>& moduleFailed() {
    static std::function<void(const QString&, const QString&)> f;
    return f;
}

// operator[] makes an empty hook for an unknown name, so callers can assign into the returned
// reference before the module ever loads.
std::function<void()>& beforeModuleLoads(const QString& name) {
    static std::map<QString, std::function<void()>> hooks;
    return hooks[name];
}

// The name "web" gives tarnix_web.so in the module folder.
QString moduleFile(const QString& name) {
    return QString::fromStdString(joinPath(moduleFolder(), "tarnix_" + name.toStdString() + ".so"));
}

// Loads nothing: a registered factory wins, then a stored failure, then the file's mere presence,
// so a damaged file counts as available until loadModule has tried it.
bool moduleAvailable(const QString& name, QString* why) {
    auto it = modules().find(name);
    if (it != modules().end()) {
        if (it->second.make)
            return true;
        if (!it->second.failure.isEmpty()) {
            if (why)
                *why = it->second.failure;
            return false;
        }
    }
    const QString file = moduleFile(name);
    if (QFileInfo::exists(file))
        return true;
    if (why)
        *why = QString("the program's %1 module is not installed (%2)").arg(name, file);
    return false;
}

const ModuleContents* loadModule(const QString& name, QString* why) {
    // operator[] adds a slot even for an unknown name, so that name's failure is remembered too
    // and the file is not looked for again.
    ModuleState& s = modules()[name];
    if (!s.make && s.failure.isEmpty()) {
        const QString file = moduleFile(name);
        if (!QFileInfo::exists(file)) {
            s.failure = QString("the program's %1 module is not installed (%2)").arg(name, file);
        } else if (const std::string damaged = libraryFileProblem(file.toStdString()); !damaged.empty()) {
            s.failure = QString("the program's %1 module does not load: %2 (%3); install the program again")
                            .arg(name, QString::fromStdString(damaged), file);
        } else {
            // The hook is swapped for nullptr before it runs, so it runs at most once, even when
            // the load then fails.
            if (const std::function<void()> prepare = std::exchange(beforeModuleLoads(name), nullptr))
                prepare();
            // Every symbol resolved now, so that a module that does not fit this program fails here
            // with the name of what it lacks, not later inside a window.
            QLibrary lib(file);
            lib.setLoadHints(QLibrary::ResolveAllSymbolsHint);
            if (!lib.load())
                s.failure = QString("the program's %1 module does not load: %2").arg(name, lib.errorString());
            else if (!s.make)
                s.failure = QString("%1 is no module of this program").arg(file);
            // Loaded for good: its windows' classes live in it.
        }
        // Reported only on the first try, since this branch runs only while no failure is stored.
        if (!s.failure.isEmpty() && moduleFailed())
            moduleFailed()(name, s.failure);
    }
    if (!s.make) {
        if (why)
            *why = s.failure;
        return nullptr;
    }
    // Built once and kept: map nodes never move and nothing here resets contents, so the returned
    // pointer stays usable for later calls.
    if (!s.contents)
        s.contents = std::make_unique<ModuleContents>(s.make());
    return s.contents.get();
}

// Module, class and caption are captured by value because the callbacks outlive this call; each
// resolves the real entry only when it runs.
WindowEntry moduleWindow(const QString& module, WindowEntry e, const std::vector<QString>& tourStops) {
    const QString cls = e.windowClass;
    const QString caption = e.caption;
    e.module = module;
    e.open = [module, cls, caption](AppContext& c) {
        if (const WindowEntry* real = loadedEntry(module, cls, caption); real && real->open)
            real->open(c);
    };
    // Looks only at contents already built instead of calling loadModule, so closing never loads
    // the module.
    e.requestClose = [module, cls] {
        auto it = modules().find(module);
        if (it == modules().end() || !it->second.contents)
            return; // never loaded: none of its windows is open
        if (const WindowEntry* real = entryOf(*it->second.contents, cls); real && real->requestClose)
            real->requestClose();
    };
    e.tour.clear();
    for (const QString& stop : tourStops) {
        TourStop t;
        t.windowClass = stop;
        // nullptr when the module fails to load or has no tour stop of that class.
        t.open = [module, cls, stop](AppContext& c) -> QWidget* {
            const WindowEntry* real = loadedEntry(module, cls, stop);
            const TourStop* s = real ? tourStopOf(*real, stop) : nullptr;
            return s ? s->open(c) : nullptr;
        };
        t.close = [module, cls, stop](QWidget* w) {
            const WindowEntry* real = loadedEntry(module, cls, stop);
            const TourStop* s = real ? tourStopOf(*real, stop) : nullptr;
            if (s && s->close) {
                s->close(w);
            } else {
                // Without the module's own close, the widget handed in is closed and deleted here.
                w->close();
                delete w;
            }
        };
        t.run = [module, cls, stop](AppContext& c, QWidget* w) {
            const WindowEntry* real = loadedEntry(module, cls, stop);
            const TourStop* s = real ? tourStopOf(*real, stop) : nullptr;
            if (s && s->run)
                s->run(c, w);
        };
        e.tour.push_back(std::move(t));
    }
    return e;
}

} // namespace tarnix
