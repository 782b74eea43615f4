/*
 * Implements the file helpers: whole-file reads, writes that go through a mkstemp temporary beside
 * the target and are then flushed and renamed, durable appends, and the lookup of the program's
 * folders. writeFileAtomic fills its temporary and hands it to replaceFileAtomic, which also takes
 * temporaries made by makeTemporaryBeside. All of these names come from temporaryTemplate, so
 * removeStaleTemporaries, run after each successful rename, recognises them through
 * temporaryTarget. Failures are worded by fail from errno, so each failure path restores errno
 * after its cleanup calls. Folder lookups read HOME, the XDG variables, TARNIX_SHARE and
 * /proc/self/exe.
 */
#include "base/Files.h"

#include "base/BuildTree.h"
#include "base/ProgramFolders.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tarnix {

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Binary mode and istreambuf_iterator keep every byte as stored, line ends included.
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end sets eof, not bad, so only a real read error gives nullopt.
    if (in.bad())
        return std::nullopt;
    return data;
}

// Always returns false so callers can write "return fail(...)"; it must run while errno still
// holds the failing call's code.
static bool fail(std::string* error, const std::string& what) {
    if (error)
        *error = what + ": " + std::strerror(errno);
    return false;
}

// ".NAME.XXXXXX" beside path, for mkstemp.
static std::string temporaryTemplate(const std::string& path) {
    fs::path target(path);
    // A bare name gets "." so the temporary lands in the current folder; "data/a.ini" gives
    // "data/.a.ini.XXXXXX".
    fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    return (dir / ("." + target.filename().string() + ".XXXXXX")).string();
}

// Flushes the folder that holds path, so that a name just made or renamed there survives a crash.
static void syncFolderOf(const std::string& path) {
    fs::path target(path);
    fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // Failure to open or sync the folder is ignored, because the rename it follows has already
    // happened.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

std::string makeTemporaryBeside(const std::string& path, std::string* error) {
    std::string tmpl = temporaryTemplate(path);
    // mkstemp overwrites the X's inside tmpl's own buffer, so tmpl holds the real name afterwards.
    int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        fail(error, "cannot create a temporary file beside " + path);
        return std::string();
    }
    ::close(fd);
    return tmpl;
}

bool writeFileAtomic(const std::string& path, std::string_view data, std::string* error,
                     std::optional<unsigned> mode) {
    std::string tmpl = temporaryTemplate(path);
    int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return fail(error, "cannot create a temporary file beside " + path);
    const char* p = data.data();
    size_t left = data.size();
    // write may take fewer bytes than asked: p and left advance by what it took, and EINTR
    // retries.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // close and unlink may change errno; restoring it keeps the write's own error in the
            // message.
            int saved = errno;
            ::close(fd);
            ::unlink(tmpl.c_str());
            errno = saved;
            return fail(error, "cannot write " + path);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // close can report a delayed write error, so its failure discards the temporary too.
    if (::close(fd) != 0) {
        int saved = errno;
        ::unlink(tmpl.c_str());
        errno = saved;
        return fail(error, "cannot write " + path);
    }
    return replaceFileAtomic(tmpl, path, error, mode);
}

bool replaceFileAtomic(const std::string& temporary, const std::string& path, std::string* error,
                       std::optional<unsigned> mode) {
    // drop removes the temporary but keeps the errno of the call that failed, so the message names
    // that cause.
    auto drop = [&](const std::string& what) {
        int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        return fail(error, what);
    };
    int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return drop("cannot write " + path);
    // Keep the permissions of the file being replaced; new files get the usual 0644 less umask.
    struct stat st;
    // Permissions go on the temporary before the rename; *mode & 07777 keeps only permission bits,
    // so 0100600 becomes 0600.
    if (mode)
        ::fchmod(fd, static_cast<mode_t>(*mode & 07777));
    else if (::stat(path.c_str(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);
    else {
        // umask can only be read by setting it; the second call puts the old mask back.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    // The data must be on disk before the rename, or a crash just after it could leave the name on
    // an empty file.
    if (::fsync(fd) != 0) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        return drop("cannot write " + path);
    }
    ::close(fd);
    // rename replaces path in one step because the temporary lies in the same folder; on failure
    // path is as it was.
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return drop("cannot replace " + path);
    syncFolderOf(path);
    // Its count is not used; only temporaries untouched for StaleTemporarySeconds go.
    removeStaleTemporaries(path);
    return true;
}

// The name of the file whose writeFileAtomic temporary entry is (".NAME.XXXXXX", the X being the letters
// and digits mkstemp puts there); empty when entry is not named so.
static std::string_view temporaryTarget(std::string_view entry) {
    // ".foo.ab12CD" has 11 characters, a '.' at index 4 and six alphanumerics after it, so the
    // target is "foo".
    constexpr size_t suffix = 6;
    if (entry.size() < suffix + 3 || entry[0] != '.' || entry[entry.size() - suffix - 1] != '.')
        return {};
    for (char c : entry.substr(entry.size() - suffix))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return {};
    return entry.substr(1, entry.size() - suffix - 2);
}

int removeStaleTemporaries(const std::string& folder,
                           const std::function<bool(std::string_view name)>& isTarget,
                           long olderThanSeconds) {
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return 0;
    // Read once, so every entry is judged against the same moment.
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view target = temporaryTarget(e->d_name);
        if (target.empty() || !isTarget(target))
            continue;
        const std::string full = joinPath(folder.empty() ? "." : folder, e->d_name);
        struct stat st;
        // lstat: a link of that name is not ours and is left alone, as is anything touched lately.
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || now - st.st_mtime < olderThanSeconds)
            continue;
        // Only unlinks that succeed are counted; a failed one is passed over.
        if (::unlink(full.c_str()) == 0)
            ++removed;
    }
    ::closedir(d);
    return removed;
}

int removeStaleTemporaries(const std::string& path, long olderThanSeconds) {
    fs::path target(path);
    const std::string name = target.filename().string();
    // A path ending in "/" has no file name, so no temporary can belong to it.
    if (name.empty())
        return 0;
    return removeStaleTemporaries(
        target.has_parent_path() ? target.parent_path().string() : std::string("."),
        [&](std::string_view n) { return n == name; }, olderThanSeconds);
}

bool appendLine(const std::string& path, std::string_view line) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out)
        return false;
    out << line << '\n';
    return static_cast<bool>(out);
}

bool appendLineDurable(const std::string& path, std::string_view line, std::string* error) {
    // Read before open, because O_CREAT makes the file exist; it decides whether the folder must
    // be flushed.
    const bool existed = fileExists(path);
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(error, "cannot open " + path);
    std::string data;
    data.reserve(line.size() + 2);
    struct stat st {};
    // A file holding "abc" ends in 'c', so the write is "\nline\n"; an empty file gets no leading
    // newline.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
            data += '\n';
    }
    data.append(line);
    data += '\n';
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, so the loop cannot spin without progress.
        if (n <= 0) {
            fail(error, "cannot write " + path);
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (::fdatasync(fd) != 0) {
        fail(error, "cannot flush " + path);
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0)
        return fail(error, "cannot close " + path);
    if (!existed)
        syncFolderOf(path); // a new file's name is on the disk once its folder is
    return true;
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool folderExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool makeFolders(const std::string& path) {
    std::error_code ec;
    // The error is ignored: success is judged by a folder being there afterwards, so one that
    // already existed gives true.
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
}

std::string homeFolder() {
    // An empty HOME falls through to the passwd entry, and "/" is the last resort.
    if (const char* h = std::getenv("HOME"); h && *h)
        return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

static std::string xdgDir(const char* var, const char* fallback) {
    // Only absolute values are taken; an empty or relative one gives the folder under home.
    if (const char* v = std::getenv(var); v && *v == '/')
        return v;
    return homeFolder() + "/" + fallback;
}

std::string programFolder() {
    return xdgDir("XDG_DATA_HOME", ".local/share") + "/tarnix/";
}

std::string settingsFilePath() {
    return xdgDir("XDG_CONFIG_HOME", ".config") + "/ornwerks/Tarnix.ini";
}

// Whether path lies in folder or below it, comparing whole path components (/a/build2 is not in /a/build).
static bool isInside(const fs::path& path, fs::path folder) {
    std::error_code ec;
    // folder is resolved through links and ".."; path is compared as given.
    folder = fs::weakly_canonical(folder, ec);
    if (ec || folder.empty())
        return false;
    // A trailing "/" leaves an empty last component, which would never match; dropping it compares
    // the folder itself.
    if (!folder.has_filename())
        folder = folder.parent_path();
    // Inside when every component of folder matches path's leading ones: /a/build against
    // /a/build2/x fails at "build" versus "build2".
    auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    (void)p;
    return f == folder.end();
}

std::string pickShareFolder(const ShareLocations& at) {
    if (!at.override.empty())
        return at.override;
    if (!at.executable.empty()) {
        const fs::path exe = fs::path(at.executable).lexically_normal();
        if (!at.buildDir.empty() && isInside(exe, at.buildDir))
            return at.sourceShare;
        // shareFromBin is taken from the program's folder: /usr/bin/tarnix with "../share/tarnix"
        // gives /usr/share/tarnix.
        const fs::path beside = (exe.parent_path() / at.shareFromBin).lexically_normal();
        if (!at.shareFromBin.empty() && folderExists(beside.string()))
            return beside.string();
    }
    return at.installShare;
}

std::string programFolder(const char* overrideVariable, const std::string& buildFolder,
                          const std::string& fromBin, const std::string& installed) {
    ShareLocations at;
    if (const char* v = std::getenv(overrideVariable); v && *v)
        at.override = v;
    std::error_code ec;
    // On failure executable stays empty, and pickShareFolder skips both the build-tree and
    // beside-binary tests.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        at.executable = exe.string();
    at.buildDir = buildtree::kBuildDir;
    at.sourceShare = buildFolder;
    at.shareFromBin = fromBin;
    at.installShare = installed;
    return pickShareFolder(at);
}

std::string shareFolder() {
    return programFolder("TARNIX_SHARE", buildtree::kSourceShare, buildtree::kShareFromBin,
                         buildtree::kInstallShare);
}

std::string toPosixPath(std::string path) {
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    std::string n = name;
    // Leading slashes of name are dropped and only one trailing "/" of folder is looked at: ("a/",
    // "/b") gives "a/b".
    while (!n.empty() && n.front() == '/')
        n.erase(n.begin());
    if (folder.back() == '/')
        return folder + n;
    return folder + "/" + n;
}

} // namespace tarnix
