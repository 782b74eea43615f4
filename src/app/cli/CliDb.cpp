// tarnix-cli db ...: the users' project database, read through the same queries as the browser window:
// a listing of every project and one project's printout as RTF.
#include "Cli.h"
#include "CliSettings.h"

#include "base/Files.h"
#include "database/ProjectDb.h"
#include "database/ProjectQueries.h"
#include "database/UDBRichText.h"
#include "shell/UIniData.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace tarnix::cli {

namespace {

// The settings' database, with --db-host and --db-port taken over; nullopt after a usage error.
std::optional<DatabaseSettings> databaseOf(Context& ctx, Args& a, int* rc) {
    // Both options are removed from the arguments before the settings load; the command-line
    // values then override the settings' Host and Port.
    const auto host = a.option("--db-host");
    const auto port = a.option("--db-port");
    loadSettingsForCli(ctx);
    ctx.settings.LoadDatabaseSettings();
    DatabaseSettings s = ctx.settings.reg().Database;
    if (host)
        s.Host = *host;
    if (port) {
        char* end = nullptr;
        // strtol stops at the first non-digit, so "80x" leaves *end at 'x' and is refused; the
        // explicit empty check covers "", and "0" or "65536" fail the range check.
        const long v = std::strtol(port->c_str(), &end, 10);
        if (port->empty() || *end || v < 1 || v > 65535) {
            *rc = usageError("db: --db-port takes a port number (1 to 65535)");
            return std::nullopt;
        }
        s.Port = int(v);
    }
    return s;
}

// Every database failure, whether at open or in a query, exits 3 with the error text on standard
// error.
int dbFailed(const std::string& error) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return ExitTransferFailed;
}

int db(Context& ctx, Args& a) {
    if (a.empty())
        return usageError("db: list or print ID is needed");
    const std::string what = a.rest().front();
    int rc = ExitOk;
    const auto settings = databaseOf(ctx, a, &rc);
    if (!settings)
        return rc;
    const auto rtfOut = a.option("--rtf");
    const auto date = a.option("--date");
    const auto colour = a.option("--colour");
    // Built after the options were removed, so rest holds only the positional words after the
    // command.
    std::vector<std::string> rest(a.rest().begin() + 1, a.rest().end());

    // Qt keeps references to argc and argv for the application's lifetime, so both are locals that
    // outlive it; the name is a writable array because argv holds char*. The application exists
    // before the database object is made.
    int argc = 1;
    char name[] = "tarnix-cli";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ProjectDatabase database(*settings, "tarnix-cli");
    std::string error;

    if (what == "list") {
        // list takes none of the print options and refuses each of them.
        if (!rest.empty() || rtfOut || date || colour)
            return usageError("db list: unexpected argument");
        if (!database.open(&error))
            return dbFailed(error);
        const auto rows = database.LoadProjects(&error);
        if (!rows)
            return dbFailed(error);
        for (const ProjectRecord& p : *rows)
            std::printf("%s\n", ProjectListLine(p).c_str());
        return ExitOk;
    }
    if (what != "print")
        return usageError("db: unknown command " + what);
    if (rest.size() != 1)
        return usageError("db print: one project ID is needed");
    if (!rtfOut)
        return usageError("db print: --rtf OUT is needed");
    // --colour, when given, overrides the PrintInColor setting that databaseOf loaded; only "0"
    // and "1" are taken.
    bool inColour = true;
    if (colour) {
        if (*colour != "0" && *colour != "1")
            return usageError("db print: --colour takes 0 or 1");
        inColour = *colour == "1";
    } else {
        inColour = ctx.settings.reg().PrintInColor;
    }
    if (!database.open(&error))
        return dbFailed(error);
    // Only a whole number is an id; anything else finds no project and is never sent to the server.
    const auto found = database.LoadProject(std::string_view(rest.front()), &error);
    // Two levels: an empty outer result is a failed query (error filled, exit 3), an empty inner
    // one is no such project (exit 6).
    if (!found)
        return dbFailed(error);
    const std::optional<ProjectRecord> project = *found;
    if (!project) {
        std::fprintf(stderr, "No project with id %s\n", rest.front().c_str());
        return ExitNotFound;
    }
    TDBRichText rt;
    // Without --date the printout object keeps its own date text.
    if (date)
        rt.DateText = *date;
    const std::string text = BuildProjectPrintoutText(rt, project, inColour);
    // Written atomically, so a failed write does not leave a partial RTF file in place of the old
    // one.
    if (!writeFileAtomic(*rtfOut, text, &error)) {
        std::fprintf(stderr, "Error creating RTF file %s: %s\n", rtfOut->c_str(), error.c_str());
        return ExitFileRefused;
    }
    return ExitOk;
}

} // namespace

// Registered at static initialisation like the other verbs.
TARNIX_CLI_VERB("db",
                "  db list [--db-host HOST] [--db-port PORT]\n"
                "                                  the users' projects, one tab-separated line each: id,\n"
                "                                  username, name, callsign, title, start date, first qso\n"
                "                                  date, controller, Vantor PCBs, encoder, display,\n"
                "                                  encoders8, BPF, touchpanel, mixer, roofer, URL\n"
                "  db print ID --rtf OUT [--date TEXT] [--colour 0|1] [--db-host HOST] [--db-port PORT]\n"
                "                                  one project's printout as RTF (exit 6 when there is no\n"
                "                                  such project; defaults: the \"Database\" settings,\n"
                "                                  today's date, the \"PrintInColor\" setting)",
                db);

} // namespace tarnix::cli
