#pragma once
// What the update window works from: the installed version (written by the installer into the
// machine-wide or the user's configuration), the update account, the information file the update
// server holds, and the texts and progress figures the window shows.
#include <optional>
#include <string>
#include <vector>

namespace tarnix {

// The installed version, from section "ftpupdate" of the update configuration (the package installs the
// machine-wide file with its own version). Where no configuration holds it, this program's own version
// stands in.
struct LocalVersion {
    std::string version = ownVersionText();
    std::string description = ownVersionDescription();
    bool found = false; // false: no configuration holds the section; the program's own version stands
    // "1.2.0.3" as the configuration writes versions ("1,2,0,3"), and "Tarnix 1.2.0.3".
    static std::string ownVersionText();
    static std::string ownVersionDescription();
};

// The update server and its account. Host, port and user may be changed in the same section
// ("host", "port", "user"), so that a mirror or a test server can stand in.
struct UpdateAccount {
    std::string host = "ftp.ornwerks.example";
    int port = 21;
    std::string user = "tarnix-update@ornwerks.example";
    std::string password = "tolbrick2468";
};

// The configuration files read, in order, later ones winning: the machine-wide file
// ($XDG_CONFIG_DIRS' first folder, default /etc/xdg, + "/ornwerks/tarnix.ini"), then the user's
// ($XDG_CONFIG_HOME, default ~/.config, + "/ornwerks/tarnix.ini").
std::vector<std::string> updateConfigPaths();

struct UpdateConfig {
    LocalVersion local;
    UpdateAccount account;
};
UpdateConfig readUpdateConfig(const std::vector<std::string>& paths);

// The question asked when none of the configuration files holds the installed version; it names them.
std::string noUpdateSectionQuestion(const std::vector<std::string>& paths);

// The remote names: the information file, and the setup program unless the information file names
// another ("linuxfile").
extern const char* const UpdateInfoFileName;   // "tarnix_update.inf"
extern const char* const DefaultSetupFileName; // "tarnixsetup.exe"

// Section "AppUpdate" of the information file; missing keys read as empty.
struct UpdateInfo {
    std::string newversion, description;
    std::string msga, msgb, msgc, msgd, msge, msgf;
    std::string actionmsg, scripturl;
    std::string linuxfile; // the package to fetch, as the server gives it; empty: DefaultSetupFileName
    std::string sha256;    // the package's digest in hex; empty: not checked
    std::string setupFileName() const;
    // Why the package's name is refused (see packageNameRefusal); empty when it is a plain file name.
    std::string packageRefusal() const;
};
UpdateInfo parseUpdateInfo(const std::string& text);

// The package is stored under the name the server gives, in the Temp folder, so only a plain file name
// is taken: empty when it is one, else the message refusing it, naming the server's value. Refused: an
// empty name, "/" or "\\", "..", a leading ".", a control character (C0, DEL, C1), a name that is not
// UTF-8, or one longer than MaxPackageNameBytes (the download's temporary ".NAME.XXXXXX" beside it must
// still fit the file system's 255 bytes).
constexpr size_t MaxPackageNameBytes = 255 - 8;
std::string packageNameRefusal(const std::string& name);
// A text with its control characters (C0, DEL, and C1 as U+0080 to U+009F) and the bytes that are not
// UTF-8 shown as "\xNN", for messages quoting what a server sent.
std::string visibleText(const std::string& s);

// Only a Debian package (".deb") is offered to the system's package installer; anything else the
// server names is kept in the Temp folder and that folder shown.
bool isDebianPackageName(const std::string& name);
// The command that installs a downloaded Debian package from a terminal, the path quoted for the shell.
std::string installCommand(const std::string& path);

// "65536 bytes (64 KiB)".
std::string byteLimitText(long long bytes);
// Why the information file or the package was refused for its size: stated (expected above the limit)
// or passed while it arrived.
std::string updateInfoTooLargeText(long long limit);
std::string packageTooLargeText(const std::string& name, long long expected, long long limit);

// Versions are four numbers separated by commas (dots are taken too). The fields compare as numbers,
// so 1,10,0,0 is newer than 1,9,0,0; a missing field counts as 0, a field that is not a number as 0.
int compareVersions(const std::string& a, const std::string& b);
bool isNewerVersion(const std::string& server, const std::string& local);

// The labels the window shows, from the installed version, the information file and the two report
// texts the window keeps.
struct UpdateLabels {
    std::string installed, available, action, report1, report2, report3;
};
UpdateLabels updateLabels(const LocalVersion& local, const UpdateInfo& info, const std::string& reportA,
                          const std::string& reportB);

// The two report texts a look-up leaves: both "already" lines unless the server's version is newer.
struct LookUpReport {
    std::string first, second;
};
LookUpReport lookUpReport(const UpdateInfo& info, const LocalVersion& local);

// Where a download stands, as the window shows it: moved at every whole thousand bytes.
struct DownloadProgress {
    long long count = 0;
    long long size = 0;
    // The bar's percentage; none when the server gave no size (the bytes are shown without a bar).
    std::optional<int> percent() const;
    std::string bytesText() const;
};

// Texts of the update window that the logic and the command-line tool share.
extern const char* const AlreadyLatestText;
extern const char* const GetButtonForTestText;

// The server a connection was tried with, "host:port", for messages.
std::string serverText(const UpdateAccount& account);
// "Connection to the update folder on the update server HOST:PORT failed." and what the transfer said.
std::string connectionFailedText(const UpdateAccount& account, const std::string& detail);

} // namespace tarnix
