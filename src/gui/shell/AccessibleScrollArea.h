#pragma once
// Scroll areas as assistive technology sees them: their viewport, the scroll bars shown and the corner
// widget. Qt's own object for a plain scroll area trusts the index a reader asks for, and a reader's
// index can be stale: it counted the children while a scroll bar was shown, and asks after the bar went
// (the window was resized or closed meanwhile). Then it reads past the list's end and the program
// crashes. This one answers such a question with nothing.

class QAccessibleInterface;
class QObject;
class QString;

namespace tarnix {

// Installs the factory that gives QScrollArea and plain QAbstractScrollArea widgets the object above
// (item views, text edits and the MDI area keep Qt's own). Once per program, before windows are made.
void InstallAccessibleScrollAreas();

// The factory itself, for tests.
QAccessibleInterface* AccessibleScrollAreaFactory(const QString& className, QObject* object);

} // namespace tarnix
