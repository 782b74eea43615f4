#pragma once
// The pictures of the help's task pages: for each step that shows something on screen, the window the
// step opens (after the click the step describes, where the simulated controller allows it), scaled
// to the help page's width and written as DIR/task-<page>-<step>.png with its texts beside it
// (DIR/task-<page>-<step>.txt). Taken by `tarnix --tour DIR` instead of the tour when
// TARNIX_TOUR_TASK_SHOTS is set (scripts/help-screenshots).
#include <QString>

class QWidget;

namespace tarnix {

class AppContext;

// Takes every task picture once the controller has answered, then quits the program with 0 when
// every picture was written, else 1.
void RunTaskShots(AppContext& ctx, QWidget* mainWindow, const QString& dir);

} // namespace tarnix
