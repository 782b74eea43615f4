#pragma once
// Where the windows the settings remember stand: one place per kind of window, kept in the settings'
// "coordinates" section. The settings' loaders bring a stored place back onto the screen; these two
// calls put a window there and take its place back.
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

// Moves w to its place, and gives it the kept size where the place has one. A summary viewer is placed
// by its inner area, the other windows by their frame.
void placeWindow(QWidget& w, const Settings& s, WindowPlace place);
// Takes w's position (and size, where the place has one) into the settings and saves the place's group.
bool keepWindowPlace(const QWidget& w, Settings& s, WindowPlace place);

} // namespace tarnix
