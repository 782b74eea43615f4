#pragma once
// Where the program's windows go. Each kind of window the settings remember has one place, kept in the
// settings' "coordinates" section; a place is stored only where the window system tells it, and checked
// against the screens before a window goes back there.
class QWidget;

namespace tarnix {

class Settings;

enum class WindowPlace {
    Main,          // mainformleft, mainformtop, mainformwidth, mainformheight
    Web,           // webformleft, webformtop, webformwidth, webformheight
    Calibration,   // calformleft, calformtop
    Summary,       // summformleft, summformtop, summformwidth, summformheight: the summary viewers
    SummaryExport, // summformleft, summformtop: the export dialog opens at the viewers' corner
};

// Moves w to its place, and gives it the kept size where the place has one, checked against the screens
// (PlaceOnScreen). A summary viewer is placed by its inner area, the other windows by their frame.
void placeWindow(QWidget& w, const Settings& s, WindowPlace place);
// Takes w's position (where the window system knows it) and size (where the place has one) into the
// settings and saves the place's group.
bool keepWindowPlace(const QWidget& w, Settings& s, WindowPlace place);

// Whether the window system tells and takes the places of top-level windows. Wayland does neither
// (the compositor places windows; Qt reports made-up places such as -3,-30 there).
bool WindowPlacesKnown();

// The window's place into left and top, where the window system knows it; otherwise they keep what
// they hold (the place last stored on a desktop that knew it).
void RememberPlace(const QWidget* w, int& left, int& top);

// Puts the window at left, top with the size given (a width or height of 0 or less: its own), checked
// against the screens: on the screen that holds the most of that place (else the primary screen), no
// larger than the room that screen has for windows (its frame and title bar counted) and moved inside
// it. Where the window system does not take places, only the size is set. inner: left and top are
// those of the window's inner area, not of its frame.
void PlaceOnScreen(QWidget* w, int left, int top, int width = 0, int height = 0, bool inner = false);

} // namespace tarnix
