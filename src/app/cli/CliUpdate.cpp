// tarnix-cli update: what the update window's look-up finds on the update server, and the download of
// the package it names, checked against its digest.
#include "Cli.h"

#include "base/Files.h"
#include "base/Text.h"
#include "update/FtpTransfer.h"
#include "update/UpdateInfo.h"

#include <csignal>
#include <cstdio>

namespace tarnix::cli {
namespace {

// Each result goes to standard output as one name=value line, for example "Newer=yes", so a script
// can pick fields by name; every failure goes to standard error instead.
void field(const char* name, const std::string& value) {
    std::printf("%s=%s\n", name, value.c_str());
}

// The configuration's account, with --host / --port / --user given on the command line winning.
bool accountFromArgs(Args& args, UpdateConfig& config) {
    // Each option that is found is erased from args, so anything left in args afterwards is an
    // argument nobody took.
    if (auto h = args.option("--host"))
        config.account.host = *h;
    if (auto u = args.option("--user"))
        config.account.user = *u;
    if (auto p = args.option("--port")) {
        auto n = parseInt32(*p);
        // A port that is not a number, or lies outside 1 to 65535 (for example "--port 0" or
        // "--port 70000"), fails the whole call, and the caller then stops with a usage error.
        if (!n || *n <= 0 || *n > 65535)
            return false;
        config.account.port = *n;
    }
    return true;
}

// A message's lines joined for one line of standard error.
std::string oneLine(std::string s) {
    for (size_t at; (at = s.find("\n\r")) != std::string::npos;)
        s.replace(at, 2, " ");
    return s;
}

// Ctrl-C or a termination request: the transfer breaks off and its temporary file goes.
volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

// Fetches and reads the information file; prints why not and returns nullopt on failure.
std::optional<UpdateInfo> fetchInfo(FtpSession& ftp, const std::string& folder) {
    // Connecting comes first; on failure the message names the server and gives the session's own
    // detail.
    FtpResult r = ftp.connect();
    if (!r.ok()) {
        std::fprintf(stderr, "tarnix-cli: cannot connect to the update server %s: %s\n",
                     serverText(ftp.account()).c_str(), r.detail.c_str());
        return std::nullopt;
    }
    std::string text;
    r = fetchUpdateInfoText(ftp, folder, &text);
    // TooLarge is tested before the general failure so that it gets its own message, which states
    // the MaxUpdateInfoBytes limit.
    if (r.status == FtpStatus::TooLarge) {
        std::fprintf(stderr, "tarnix-cli: %s\n", oneLine(updateInfoTooLargeText(MaxUpdateInfoBytes)).c_str());
        return std::nullopt;
    }
    if (!r.ok()) {
        std::fprintf(stderr, "tarnix-cli: cannot fetch %s: %s\n", UpdateInfoFileName,
                     r.status == FtpStatus::Cancelled ? "stopped; nothing has been kept" : r.detail.c_str());
        return std::nullopt;
    }
    // The text is handed to parseUpdateInfo and its result is returned as it is; this function
    // prints nothing more here.
    return parseUpdateInfo(text);
}

// The subcommand must be the first argument after "update"; the options may follow it in any
// order.
int updateVerb(Context&, Args& args) {
    const std::string usage =
        "usage: tarnix-cli update check|get [--host H] [--port P] [--user U] [--dir DIR]";
    if (args.empty())
        return usageError(usage);
    // For example, "update get --dir /tmp/p" gives what "get" and rest {"--dir", "/tmp/p"}.
    const std::string what = args.rest().front();
    Args rest(std::vector<std::string>(args.rest().begin() + 1, args.rest().end()));
    // The configuration is read before the options so that --host, --port and --user override it.
    UpdateConfig config = readUpdateConfig(updateConfigPaths());
    if (!accountFromArgs(rest, config))
        return usageError("update: --port takes a number from 1 to 65535");
    std::string folder = rest.option("--dir").value_or(programFolder() + "Temp");
    // The options were erased as they were read, so a leftover argument (an unknown word, or --dir
    // given without a value) makes rest non-empty and ends in the usage text; a bad port is
    // reported first with its own message.
    if ((what != "check" && what != "get") || !rest.empty())
        return usageError(usage);
    // The folder is made for "check" too, because the information file is fetched into it.
    if (!makeFolders(folder)) {
        std::fprintf(stderr, "tarnix-cli: cannot make the folder %s\n", folder.c_str());
        return ExitFileRefused;
    }

    field("Local version", config.local.version);
    field("Local description", config.local.description);
    field("Local version configured", config.local.found ? "yes" : "no");
    field("Server", config.account.host + ":" + std::to_string(config.account.port));
    FtpSession ftp(config.account);
    // Both handlers are installed before connecting, so Ctrl-C or SIGTERM during either transfer
    // stops it; a handler only sets the flag.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    // The pump answers false as soon as a signal has set stopRequested.
    ftp.setPump([] { return stopRequested == 0; });
    const std::optional<UpdateInfo> info = fetchInfo(ftp, folder);
    if (!info)
        return ExitTransferFailed;
    field("Server version", info->newversion);
    field("Server description", info->description);
    // The server's version is compared with the local one even when no local version is
    // configured; the earlier field reports that case.
    field("Newer", isNewerVersion(info->newversion, config.local.version) ? "yes" : "no");
    field("Package", visibleText(info->setupFileName()));
    field("SHA-256", info->sha256);
    // The package's name becomes a file name here: only a plain one is taken.
    if (const std::string refused = info->packageRefusal(); !refused.empty()) {
        std::fprintf(stderr, "tarnix-cli: %s\n", oneLine(refused).c_str());
        return ExitFileRefused;
    }
    // "check" ends only after the package name has been vetted, so a refused name fails "check"
    // too, with ExitFileRefused.
    if (what == "check")
        return ExitOk;

    const std::string name = info->setupFileName();
    const std::string local = joinPath(folder, name);
    // The size is asked for on its own; 0 stands when the server gives none. The size, the digest
    // and the limit are passed as the download's checks.
    const long long size = ftp.remoteSize(name).value_or(0);
    const FtpResult got = ftp.download(name, local, {}, {size, info->sha256, MaxPackageBytes});
    // The session is closed before the result is examined, so every return below leaves it
    // disconnected.
    ftp.disconnect();
    if (got.status == FtpStatus::TooLarge) {
        std::fprintf(stderr, "tarnix-cli: %s\n",
                     oneLine(packageTooLargeText(name, got.expected, MaxPackageBytes)).c_str());
        return ExitFileRefused;
    }
    if (got.status == FtpStatus::DigestDiffers) {
        std::fprintf(stderr, "tarnix-cli: %s does not match its SHA-256; deleted\n", name.c_str());
        return ExitChecksum;
    }
    if (!got.ok()) {
        std::fprintf(stderr, "tarnix-cli: cannot fetch %s: %s\n", name.c_str(),
                     got.status == FtpStatus::Cancelled ? "stopped; nothing has been kept"
                                                        : got.detail.c_str());
        return ExitTransferFailed;
    }
    field("Downloaded", local);
    field("Bytes", std::to_string(got.bytes));
    // When both checks ran, the digest is the one reported.
    field("Checked", got.digestChecked ? "sha256" : got.sizeChecked ? "size" : "no");
    // With neither a size nor a digest nothing vouches for the bytes, so the run ends with exit 4,
    // as the help text states.
    if (got.unchecked()) {
        std::fprintf(stderr,
                     "tarnix-cli: the server gave neither the size of %s nor a digest: the package cannot be "
                     "checked and may be incomplete; do not install it\n",
                     name.c_str());
        return ExitFileRefused;
    }
    // Only a Debian package is for the package installer; anything else just lies in the folder.
    field("Install", isDebianPackageName(name) ? installCommand(local) : "no (not a Debian package)");
    return ExitOk;
}
} // namespace

// Registers updateVerb under the name "update"; the text is what printHelp lists for it.
TARNIX_CLI_VERB("update",
                "  update check [--host H] [--port P] [--user U]\n"
                "                                  the installed version and what the update server offers\n"
                "  update get [--host H] [--port P] [--user U] [--dir DIR]\n"
                "                                  also fetches the package into DIR (default the Temp\n"
                "                                  folder), checked against the size the server reports\n"
                "                                  and the SHA-256 the information file gives; exit 3 when\n"
                "                                  it arrives incomplete, 5 when its SHA-256 differs (both\n"
                "                                  keep nothing), 4 when the package name is no plain file\n"
                "                                  name or nothing could check the package, or when the\n"
                "                                  information file passes 64 KiB or the package 512 MiB\n"
                "                                  (stated or sent); Ctrl-C stops it and keeps nothing.\n"
                "                                  Install= gives the command for a .deb package",
                updateVerb);

} // namespace tarnix::cli
