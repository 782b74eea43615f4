// The database module: the users' project database browser, on Qt SQL.
#include "database/UfrmDatabase.h"
#include "shell/Modules.h"

namespace tarnix {

namespace {

ModuleContents databaseModule() {
    ModuleContents m;
    m.windows = {projectsBrowserEntry()};
    return m;
}

[[maybe_unused]] const bool registered = registerModule("database", databaseModule);

} // namespace

} // namespace tarnix
