#pragma once
// The pictures of the help's task pages: for each step that shows something on screen, the window the
// step opens (after the click the step describes, where the simulated controller allows it), scaled
// to the help page's width and written as DIR/task-<page>-<step>.png with its texts beside it
// (DIR/task-<page>-<step>.txt). Taken by the tour when TARNIX_TOUR_TASK_SHOTS is set
// (scripts/help-screenshots), instead of its stops.
#include <QString>

class QWidget;

namespace tarnix {

class AppContext;

// Takes every task picture; false when one could not be taken or written.
bool TakeTaskShots(AppContext& ctx, QWidget* mainWindow, const QString& dir);

} // namespace tarnix
