#pragma once
// Where the Help buttons and help context numbers lead, and the web addresses of the update and web
// windows. Help pages live in the program's help collection; their addresses use the "qthelp" scheme,
// and the one operation that shows an address sends those to the help window and the rest to the web
// window.
#include <string>
#include <string_view>

namespace tarnix {

// The help collection's namespace and virtual folder.
extern const char* const HelpNamespace; // "org.ornwerks.tarnix"
extern const char* const HelpFolder;    // "doc"

// The widest picture a help page shows: the room the help window's page has at the window's first
// size. The task pages' step pictures are scaled down to it.
inline constexpr int HelpPictureWidth = 600;

// The address of a help page ("dsp.html" -> "qthelp://org.ornwerks.tarnix/doc/dsp.html").
std::string helpPageUrl(std::string_view page);
// The help page of a window, by its class ("TfrmDSP" -> the DSP window's page); the contents page for
// a window without one of its own.
std::string helpPageForWindow(std::string_view windowClass);
// The help page of a context number (2700: the summary windows, 3010: the DSP window); the contents
// page for an unknown number.
std::string helpPageForContext(int context);
bool isHelpUrl(std::string_view url);

// Web addresses the update and web windows use (configuration, beside the menus' table).
std::string projectMainPage();   // "Kelvox home"
std::string projectHomePage();   // "Home"
std::string projectSearchPage(); // "Search"
std::string versionHistoryPage();

} // namespace tarnix
