// tarnix-cli help-search: the help pages that hold every word, as the help window's search finds them.
#include "Cli.h"

#include "base/Files.h"
#include "update/HelpSearch.h"

#include <cstdio>

namespace tarnix::cli {
namespace {

int helpSearchVerb(Context&, Args& args) {
    std::string query;
    // The words are joined with single spaces into one query.
    for (const std::string& w : args.rest())
        query += (query.empty() ? "" : " ") + w;
    // No words at all, or words made only of spaces, leave nothing to search for.
    if (query.find_first_not_of(' ') == std::string::npos)
        return usageError("usage: tarnix-cli help-search WORD...");
    std::string error;
    const std::vector<HelpPage> pages = readHelpPages(joinPath(shareFolder(), "help"), &error);
    if (pages.empty()) {
        // An empty error with no pages gives the generic message.
        std::fprintf(stderr, "tarnix-cli: %s\n", error.empty() ? "no help pages found" : error.c_str());
        return ExitFileRefused;
    }
    const std::vector<HelpHit> hits = searchHelp(pages, query);
    for (const HelpHit& h : hits)
        std::printf("%s\t%s\n", h.name.c_str(), h.title.c_str());
    // No hit gives ExitNotFound, the exit 6 that the help text names, and a hit list prints as
    // page, TAB, title.
    return hits.empty() ? ExitNotFound : ExitOk;
}

} // namespace

TARNIX_CLI_VERB("help-search",
                "  help-search WORD...             the help pages that hold every word, best first\n"
                "                                  (\"page<TAB>title\" lines; exit 6 when none does)",
                helpSearchVerb);

} // namespace tarnix::cli
