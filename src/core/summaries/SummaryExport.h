#pragma once
// Handing the summary to another program: the export file name rule, the command line shown, and what
// is started with which parameters.
#include <string>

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

} // namespace tarnix
