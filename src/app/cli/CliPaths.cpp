// tarnix-cli paths: the folders and files this run of the program uses.
#include "Cli.h"

#include "base/Files.h"

#include <cstdio>

namespace tarnix::cli {
namespace {

int pathsVerb(Context&, Args& args) {
    if (!args.empty())
        return usageError("usage: tarnix-cli paths");
    std::printf("Settings file=%s\n", settingsFilePath().c_str());
    std::printf("Program folder=%s\n", programFolder().c_str());
    std::printf("Share folder=%s\n", shareFolder().c_str());
    return ExitOk;
}

} // namespace

TARNIX_CLI_VERB("paths",
                "  paths                           the settings file, the writable program folder and the\n"
                "                                  read-only share folder (demo Vantor folder) of this run",
                pathsVerb);

} // namespace tarnix::cli
