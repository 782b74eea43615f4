/*
 * Builds the export file name and the launch of the program that receives the saved summary. When
 * the document itself is opened with parameters, it also finds the desktop's program for the
 * document's MIME type. desktopFolders feeds defaultDesktopEntry, which searches the mimeapps.list
 * files and then the mimeinfo.cache files for an installed desktop entry. desktopEntryExec reads
 * that entry's Exec line, and desktopExecCommand turns the line into arguments for the file. No
 * state is shared between the functions: each works only from its arguments and the environment.
 */
#include "summaries/SummaryExport.h"

#include "base/Files.h"
#include "base/ProfileIni.h"

#include <algorithm>
#include <cstdlib>

namespace tarnix {

std::string exportFileName(const std::string& typed, int* caret) {
    // With no "." find gives npos and substr keeps the whole text, so "report.v2.txt" gives base
    // "report", the file "report.rtf" and caret 6.
    std::string base = typed.substr(0, typed.find('.'));
    if (base.size() > 36)
        base.resize(36);
    // The caret is measured after truncation, so it is at most 36.
    if (caret)
        *caret = int(base.size());
    return base + ".rtf";
}

std::string withTrailingSlash(const std::string& folder) {
    // An empty folder yields "/".
    if (!folder.empty() && folder.back() == '/')
        return folder;
    return folder + "/";
}

std::string exportCommandLine(const std::string& before, const std::string& folder, const std::string& file,
                              const std::string& after) {
    // The blanks are added even when before or after is empty, so the shown line can start or end
    // with a space.
    return before + " " + withTrailingSlash(folder) + file + " " + after;
}

ExportLaunch exportLaunch(const std::string& folder, const std::string& file, const std::string& before,
                          const std::string& after) {
    ExportLaunch l;
    l.path = withTrailingSlash(folder) + file;
    if (!before.empty()) {
        l.program = before;
        // Quoting keeps a path with blanks as one parameter; after follows unquoted, as typed.
        l.parameters = "\"" + l.path + "\"";
        if (!after.empty())
            l.parameters += " " + after;
    } else {
        // A program equal to the path is exactly what opensDocument tests for.
        l.program = l.path;
        l.parameters = after;
    }
    return l;
}

namespace {

// A colon-separated list of folders from the environment, or the default.
std::vector<std::string> folderList(const char* variable, const char* fallback) {
    const char* v = std::getenv(variable);
    // An unset or empty variable falls back to the default list.
    const std::string list = v && *v ? v : fallback;
    std::vector<std::string> out;
    size_t start = 0;
    // The <= bound lets the last segment be read: find gives npos there, min turns it into the
    // list's end, and start then passes the size. The end > start test skips empty segments from
    // "a::b" or a leading ":".
    while (start <= list.size()) {
        const size_t end = std::min(list.find(':', start), list.size());
        if (end > start)
            out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The first of a ";"-separated list of desktop entries that is installed in an applications folder.
std::string firstInstalled(const std::string& list, const DesktopFolders& folders) {
    size_t start = 0;
    // Names are tried in list order, each in every applications folder, so an earlier name found
    // in a later folder beats a later name in the first folder.
    while (start < list.size()) {
        const size_t end = std::min(list.find(';', start), list.size());
        const std::string name = list.substr(start, end - start);
        start = end + 1;
        // Empty names come from a trailing ";" or from ";;".
        if (name.empty() || name.find('/') != std::string::npos)
            continue;
        for (const std::string& dir : folders.applications)
            if (fileExists(joinPath(dir, name)))
                return joinPath(dir, name);
    }
    return {};
}

} // namespace

DesktopFolders desktopFolders() {
    DesktopFolders f;
    const char* home = std::getenv("XDG_CONFIG_HOME");
    // The user's own folder is pushed before the system folders, in config here and in
    // applications below.
    f.config.push_back(home && *home ? home : joinPath(homeFolder(), ".config"));
    for (const std::string& d : folderList("XDG_CONFIG_DIRS", "/etc/xdg"))
        f.config.push_back(d);
    const char* data = std::getenv("XDG_DATA_HOME");
    f.applications.push_back(
        joinPath(data && *data ? data : joinPath(homeFolder(), ".local/share"), "applications"));
    for (const std::string& d : folderList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        f.applications.push_back(joinPath(d, "applications"));
    return f;
}

std::string defaultDesktopEntry(const std::string& mimeType, const DesktopFolders& folders) {
    std::vector<std::string> lists;
    for (const std::string& d : folders.config)
        lists.push_back(joinPath(d, "mimeapps.list"));
    for (const std::string& d : folders.applications)
        lists.push_back(joinPath(d, "mimeapps.list"));
    // A list that loads but names only entries that are not installed does not end the search; the
    // next file is tried.
    for (const std::string& path : lists) {
        ProfileIni ini;
        if (!ini.load(path))
            continue;
        // A missing key gives "", for which firstInstalled returns empty.
        const std::string found =
            firstInstalled(ini.getString("Default Applications", mimeType, ""), folders);
        if (!found.empty())
            return found;
    }
    // The caches are consulted only after every mimeapps.list has given nothing.
    for (const std::string& d : folders.applications) {
        ProfileIni cache;
        if (!cache.load(joinPath(d, "mimeinfo.cache")))
            continue;
        const std::string found = firstInstalled(cache.getString("MIME Cache", mimeType, ""), folders);
        if (!found.empty())
            return found;
    }
    return {};
}

std::string desktopEntryExec(std::string_view text) {
    bool inEntry = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Dropping a CR lets CRLF files match the group header and the key exactly.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Every group header resets inEntry, so Exec keys in later groups are ignored.
        if (!line.empty() && line.front() == '[')
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.substr(0, 5) == "Exec=")
            return std::string(line.substr(5));
    }
    return {};
}

std::vector<std::string> desktopExecCommand(std::string_view exec, const std::string& file,
                                            const std::vector<std::string>& parameters) {
    // Words separated by blanks; a word in double quotes keeps its blanks, and \" \` \$ \\ in it
    // stand for the character.
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    // A quote inside a word also opens a quoted run that joins the text around it; outside quotes
    // a backslash is an ordinary character.
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"')
                quoted = false;
            else if (c == '\\' && i + 1 < exec.size() &&
                     std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos)
                word += exec[++i];
            else
                word += c;
        } else if (c == '"') {
            // Setting inWord here makes "" give an empty word.
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // An unclosed quote makes the whole line unusable.
    if (quoted)
        return {};
    if (inWord)
        words.push_back(word);

    std::string url = "file://";
    for (unsigned char c : file) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view("/-._~").find(char(c)) != std::string_view::npos) {
            url += char(c);
        } else {
            static const char digits[] = "0123456789ABCDEF";
            url += '%';
            url += digits[c >> 4];
            url += digits[c & 15];
        }
    }
    std::vector<std::string> command;
    bool placed = false;
    for (const std::string& w : words) {
        std::string out;
        bool dropped = false;
        for (size_t i = 0; i < w.size(); ++i) {
            if (w[i] != '%' || i + 1 == w.size()) {
                out += w[i];
                continue;
            }
            // ++i consumes the code letter, so an unknown code inside a longer word vanishes while
            // the word stays.
            const char code = w[++i];
            if (code == '%') {
                out += '%';
            } else if (code == 'f' || code == 'F') {
                out += file;
                placed = true;
            } else if (code == 'u' || code == 'U') {
                out += url;
                placed = true;
            } else if (w.size() == 2) {
                dropped = true; // a field code standing alone (%i, %c, %k, ...) is left out
            }
        }
        if (!dropped)
            command.push_back(out);
    }
    // An Exec line made only of dropped codes gives no program.
    if (command.empty())
        return {};
    // The plain path, not the URL, is appended. For example, Exec '"my editor" -n %i' with
    // "/tmp/x.rtf" and no parameters gives "my editor", "-n", "/tmp/x.rtf".
    if (!placed)
        command.push_back(file);
    command.insert(command.end(), parameters.begin(), parameters.end());
    return command;
}

} // namespace tarnix
