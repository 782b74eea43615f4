#pragma once
// Where the program's windows go: the places kept in the settings are stored only where the window
// system tells them, and checked against the screens before a window goes back there.
class QWidget;

namespace tarnix {

// Whether the window system tells and takes the places of top-level windows. Wayland does neither
// (the compositor places windows; Qt reports made-up places such as -3,-30 there).
bool WindowPlacesKnown();

// The window's place into left and top, where the window system knows it; otherwise they keep what
// they hold (the place last stored on a desktop that knew it).
void RememberPlace(const QWidget* w, int& left, int& top);

// Puts the window at left, top with the size given (a width or height of 0 or less: its own), checked
// against the screens: on the screen that holds the most of that place (else the primary screen), no
// larger than the room that screen has for windows (its frame and title bar counted) and moved inside
// it. Where the window system does not take places, only the size is set.
void PlaceOnScreen(QWidget* w, int left, int top, int width = 0, int height = 0);

} // namespace tarnix
