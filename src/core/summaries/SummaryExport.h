#pragma once
// Handing the summary to another program: the export file name rule, the command line shown, and what
// is started with which parameters.
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

// The export file box's text: the part before the first "." (at most 36 characters) and ".rtf", so
// the name never exceeds 40 characters. *caret gets the position before the extension.
std::string exportFileName(const std::string& typed, int* caret = nullptr);
// The folder with a trailing "/".
std::string withTrailingSlash(const std::string& folder);
// before + " " + folder/ + file + " " + after, as the window shows it.
std::string exportCommandLine(const std::string& before, const std::string& folder, const std::string& file,
                              const std::string& after);

struct ExportLaunch {
    std::string program;    // what is started (or the saved document itself, opened by the desktop)
    std::string parameters; // its parameters
    std::string path;       // where the document is saved
    // True when program is the document (no program given): the desktop opens it.
    bool opensDocument() const { return program == path; }
};
// With a program ("before" not empty): the program, the quoted path and, when given, " " + after.
// Without: the document itself, with "after" as its parameters.
ExportLaunch exportLaunch(const std::string& folder, const std::string& file, const std::string& before,
                          const std::string& after);

// Opening the saved document with parameters (no program given, "after" not empty): the desktop's
// program for the document's type, started as its desktop entry's Exec line says.

// Where the desktop's choices of programs are kept, most important first: the configuration folders
// ($XDG_CONFIG_HOME, $XDG_CONFIG_DIRS) and the applications folders ($XDG_DATA_HOME and $XDG_DATA_DIRS,
// each + "/applications").
struct DesktopFolders {
    std::vector<std::string> config;
    std::vector<std::string> applications;
};
DesktopFolders desktopFolders();
// The desktop entry (its path) that opens files of a MIME type: the first installed one of the
// type's defaults in the mimeapps.list files (configuration folders, then applications folders), else
// the first installed one an applications folder's mimeinfo.cache names; empty when there is none.
std::string defaultDesktopEntry(const std::string& mimeType, const DesktopFolders& folders);
// The Exec line of a desktop entry's [Desktop Entry] group; empty when there is none.
std::string desktopEntryExec(std::string_view desktopFile);
// The program and its arguments that open file by an Exec line: its quoting undone, the field codes
// filled in (%f %F %u %U: the file, %% a "%", the others dropped), the file added at the end when the
// line names no place for it, then the parameters. Empty when the line is empty or its quoting broken.
std::vector<std::string> desktopExecCommand(std::string_view exec, const std::string& file,
                                            const std::vector<std::string>& parameters);

} // namespace tarnix
