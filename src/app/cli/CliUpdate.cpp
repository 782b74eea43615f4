// tarnix-cli update: what the update window's look-up finds on the update server, and the download of
// the package it names, checked against its digest.
#include "Cli.h"

#include "base/Files.h"
#include "base/Text.h"
#include "update/FtpTransfer.h"
#include "update/UpdateInfo.h"

#include <cstdio>

namespace tarnix::cli {
namespace {

void field(const char* name, const std::string& value) {
    std::printf("%s=%s\n", name, value.c_str());
}

// The configuration's account, with --host / --port / --user given on the command line winning.
bool accountFromArgs(Args& args, UpdateConfig& config) {
    if (auto h = args.option("--host"))
        config.account.host = *h;
    if (auto u = args.option("--user"))
        config.account.user = *u;
    if (auto p = args.option("--port")) {
        auto n = parseInt32(*p);
        if (!n || *n <= 0 || *n > 65535)
            return false;
        config.account.port = *n;
    }
    return true;
}

// Fetches and reads the information file; prints why not and returns nullopt on failure.
std::optional<UpdateInfo> fetchInfo(FtpSession& ftp, const std::string& folder) {
    const std::string local = joinPath(folder, UpdateInfoFileName);
    FtpResult r = ftp.connect();
    if (!r.ok()) {
        std::fprintf(stderr, "tarnix-cli: cannot connect to the update server: %s\n", r.detail.c_str());
        return std::nullopt;
    }
    r = ftp.download(UpdateInfoFileName, local);
    std::optional<std::string> text = r.ok() ? readFile(local) : std::nullopt;
    std::remove(local.c_str());
    if (!text) {
        std::fprintf(stderr, "tarnix-cli: cannot fetch %s: %s\n", UpdateInfoFileName, r.detail.c_str());
        return std::nullopt;
    }
    return parseUpdateInfo(*text);
}

int updateVerb(Context&, Args& args) {
    const std::string usage =
        "usage: tarnix-cli update check|get [--host H] [--port P] [--user U] [--dir DIR]";
    if (args.empty())
        return usageError(usage);
    const std::string what = args.rest().front();
    Args rest(std::vector<std::string>(args.rest().begin() + 1, args.rest().end()));
    UpdateConfig config = readUpdateConfig(updateConfigPaths());
    if (!accountFromArgs(rest, config))
        return usageError("update: --port takes a number from 1 to 65535");
    std::string folder = rest.option("--dir").value_or(programFolder() + "Temp");
    if ((what != "check" && what != "get") || !rest.empty())
        return usageError(usage);
    if (!makeFolders(folder)) {
        std::fprintf(stderr, "tarnix-cli: cannot make the folder %s\n", folder.c_str());
        return ExitFileRefused;
    }

    field("Local version", config.local.version);
    field("Local description", config.local.description);
    field("Local version configured", config.local.found ? "yes" : "no");
    field("Server", config.account.host + ":" + std::to_string(config.account.port));
    FtpSession ftp(config.account);
    const std::optional<UpdateInfo> info = fetchInfo(ftp, folder);
    if (!info)
        return ExitTransferFailed;
    field("Server version", info->newversion);
    field("Server description", info->description);
    field("Newer", isNewerVersion(info->newversion, config.local.version) ? "yes" : "no");
    field("Package", info->setupFileName());
    field("SHA-256", info->sha256);
    if (what == "check")
        return ExitOk;

    const std::string local = joinPath(folder, info->setupFileName());
    const FtpResult got = ftp.download(info->setupFileName(), local);
    ftp.disconnect();
    if (!got.ok()) {
        std::fprintf(stderr, "tarnix-cli: cannot fetch %s: %s\n", info->setupFileName().c_str(),
                     got.detail.c_str());
        return ExitTransferFailed;
    }
    if (!info->sha256.empty() && sha256OfFile(local) != info->sha256) {
        std::remove(local.c_str());
        std::fprintf(stderr, "tarnix-cli: %s does not match its SHA-256; deleted\n",
                     info->setupFileName().c_str());
        return ExitChecksum;
    }
    field("Downloaded", local);
    field("Bytes", std::to_string(got.bytes));
    return ExitOk;
}

} // namespace

TARNIX_CLI_VERB("update",
                "  update check [--host H] [--port P] [--user U]\n"
                "                                  the installed version and what the update server offers\n"
                "  update get [--host H] [--port P] [--user U] [--dir DIR]\n"
                "                                  also fetches the package into DIR (default the Temp\n"
                "                                  folder); refused and deleted when its SHA-256 differs",
                updateVerb);

} // namespace tarnix::cli
