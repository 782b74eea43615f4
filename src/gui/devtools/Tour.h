#pragma once
// The tour: every window of the program is opened in turn, given a second to run, and written out
// as DIR/<window class>.png (a grab) and DIR/<window class>.txt (its visible texts, one per line).
#include <QString>
#include <QStringList>

class QWidget;

namespace tarnix {

// The visible texts of a window: labels, buttons, check boxes, line edits, status panes, list items
// and table cells, one per entry, in widget order.
QStringList visibleTexts(QWidget* w);

// Writes DIR/<name>.png and DIR/<name>.txt for the window; false when a file cannot be written.
bool writeTourShot(QWidget* w, const QString& dir, const QString& name);

class AppContext;

// The tour of the program: the main window, then every stop of the window registry in its order (the
// MDI children shown in a main window large enough for them, the DSP window once more on the serial
// route to a simulated DSP on a pseudo-terminal). Quits the program with 0 when every picture was
// written, else 1.
void RunTour(AppContext& ctx, QWidget* mainWindow, const QString& dir);

} // namespace tarnix
