#pragma once
// File helpers: whole-file reads, atomic writes, and the program's folders.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnix {

// The whole file as bytes; nullopt when it cannot be opened.
std::optional<std::string> readFile(const std::string& path);

// Writes through a temporary file in the same folder, flushed to disk, then renamed over the target,
// so a crash or a full disk never leaves a half-written file. On failure the target is untouched and
// *error (when given) says why.
// A success also removes what earlier writes of the same file left behind when killed mid-way (see
// removeStaleTemporaries).
// mode, when given, is the new file's permissions whatever they were before (0600 for a file that holds a
// secret); they are set before the file appears under its name.
bool writeFileAtomic(const std::string& path, std::string_view data, std::string* error = nullptr,
                     std::optional<unsigned> mode = std::nullopt);

// The second half of writeFileAtomic, for a temporary that something else has filled (a printout, a
// download) in the same folder: flushed to disk, given the permissions of the file it replaces and
// renamed over path. On failure the temporary is removed and path is untouched.
bool replaceFileAtomic(const std::string& temporary, const std::string& path, std::string* error = nullptr,
                       std::optional<unsigned> mode = std::nullopt);

// An empty temporary file beside path, named as writeFileAtomic names its own (so what a killed writer
// leaves is cleared away as theirs is), for replaceFileAtomic; "" (and *error) when it cannot be made.
std::string makeTemporaryBeside(const std::string& path, std::string* error = nullptr);

// How long a temporary of writeFileAtomic must have lain untouched before it counts as left behind.
constexpr long StaleTemporarySeconds = 3600;

// Removes the temporaries of writeFileAtomic for path (".NAME.XXXXXX" beside it, regular files only) that
// have not been modified for olderThanSeconds: a write killed between creating its temporary and the
// rename leaves one behind. Younger ones may belong to a write still running in another process and are
// kept. Returns how many were removed.
int removeStaleTemporaries(const std::string& path, long olderThanSeconds = StaleTemporarySeconds);
// The same in folder for every file name isTarget accepts (for files written once under a new name each
// time, such as dated backups, whose own next write never comes).
int removeStaleTemporaries(const std::string& folder,
                           const std::function<bool(std::string_view name)>& isTarget,
                           long olderThanSeconds = StaleTemporarySeconds);

// Appends one line (a newline is added). Used for logs, where atomic replacement is not wanted.
bool appendLine(const std::string& path, std::string_view line);

// Appends one record line to a log that must survive a crash: the line and its newline go out in one
// write, and the data is on the disk before this returns. A file whose last line was torn by a crash
// (no newline at its end) first gets the newline that ends it, so the new line never joins the torn
// one. On failure *error (when given) says why; what the file held before is untouched.
bool appendLineDurable(const std::string& path, std::string_view line, std::string* error = nullptr);

bool fileExists(const std::string& path);
bool folderExists(const std::string& path);
bool makeFolders(const std::string& path);

// The user's home folder.
std::string homeFolder();
// Writable program folder: $XDG_DATA_HOME/tarnix/ (default ~/.local/share/tarnix/), with a trailing "/".
std::string programFolder();
// The per-user settings file: $XDG_CONFIG_HOME/ornwerks/Tarnix.ini (default ~/.config/...).
std::string settingsFilePath();
// Read-only program files (demo folder, help): the source tree's share/ when the running program lies in
// its build tree, else the share/tarnix/ of the prefix it is installed in. TARNIX_SHARE overrides both.
std::string shareFolder();

// What shareFolder decides from, apart so that the choice can be tried on made-up layouts.
struct ShareLocations {
    std::string override;     // TARNIX_SHARE; wins when not empty
    std::string executable;   // the running program's path; empty when unknown
    std::string buildDir;     // programs inside it are builds and read sourceShare
    std::string sourceShare;  // the source tree's share/
    std::string shareFromBin; // the installed share/tarnix relative to the program's folder
    std::string installShare; // the configured install prefix's share/tarnix, the last resort
};
std::string pickShareFolder(const ShareLocations& at);

// Stored paths may come from a Windows installation: backslashes become slashes.
std::string toPosixPath(std::string path);
// Joins a folder and a name with exactly one "/" between them.
std::string joinPath(const std::string& folder, const std::string& name);

} // namespace tarnix
