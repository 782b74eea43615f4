#pragma once
// One entry per window: its menu item or tool-bar button, how it opens, the scheduler slots it serves,
// what it needs before it opens and how it is asked to close. The main window builds its menus and
// tool bar from the entries, dispatches the scheduler's slots through them and asks open windows to
// close on shutdown; the tour walks them in their order.
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace tarnix {

class AppContext;
class UsbScheduler;

enum class WindowKind {
    MdiChild, // lives inside the main window's MDI area
    Modal,    // a dialog shown modally
};

// A scheduler slot a window serves. alive tells whether the window the operation belongs to is still
// there; when it is not, the request is dropped.
struct WindowSlot {
    int slot;
    std::function<void()> run;
    std::function<bool()> alive = {};
};

// One stop of the tour: opens its window (returning it, or nullptr when it cannot be opened here), and
// closes it again after the shot (nullptr: the tour closes and deletes it). run, when given, lets the
// program work with the window shown before the shot (the scheduler running, as it does not while the
// window opens): a chart filling up, changes made and sent.
struct TourStop {
    QString windowClass;
    std::function<QWidget*(AppContext&)> open;
    std::function<void(QWidget*)> close = {};
    std::function<void(AppContext&, QWidget*)> run = {};
};

struct WindowEntry {
    QString windowClass; // e.g. "TfrmDSP"; empty for an item whose window is not built yet
    QString place;       // objectName of the menu the item goes in, or "ToolBar1" for a button
    QString item;        // objectName of the menu item or button
    QString caption;
    WindowKind kind = WindowKind::Modal;
    bool built = true;              // false: the item is shown, disabled
    bool needsLink = false;         // the item follows the link state
    bool needsVantorFolder = false; // the item checks the Vantor folder before it acts
    bool needsComPort = false;      // the item is enabled while the serial port to the DSP is open
    int requestSlot = -1;           // the item requests this slot; the window opens inside it
    std::function<void(AppContext&)> open = {}; // what the item does after its checks
    std::vector<WindowSlot> slotOps = {};       // the scheduler slots it serves
    std::function<void()> requestClose = {};    // asks the window to close (shutdown)
    // The tour's stops of a window the program loads from a module (the module brings them); the
    // other windows' stops are the tour's own (devtools/TourStops).
    std::vector<TourStop> tour = {};
    // The item shows only while this holds (asked at each status poll); empty: always shown.
    std::function<bool()> shownWhen = {};
    // The module the window lives in (see shell/Modules.h); empty: the program itself.
    QString module = {};
    // A tool-bar window's item in a menu as well, for the keyboard: the menu's objectName, the item's
    // objectName and caption, and its shortcut (a QKeySequence text such as "Ctrl+1").
    QString menuPlace = {};
    QString menuItem = {};
    QString menuCaption = {};
    QString shortcut = {};
};

// A submenu that holds items of the registry (created where its first item is added).
struct SubmenuEntry {
    QString parent; // objectName of the menu it is in
    QString name;   // objectName of the submenu
    QString item;   // objectName of its menu item
    QString caption;
    bool needsLink = false;
};

class WindowRegistry {
public:
    void add(WindowEntry e) { entries_.push_back(std::move(e)); }
    void addSubmenu(SubmenuEntry s) { submenus_.push_back(std::move(s)); }
    const std::vector<WindowEntry>& entries() const { return entries_; }
    const std::vector<SubmenuEntry>& submenus() const { return submenus_; }
    const WindowEntry* find(const QString& windowClass) const;

    // Gives the scheduler the operations of every entry's slots.
    void bindSlots(UsbScheduler& scheduler) const;
    // Asks every open window to close.
    void closeWindows() const;

private:
    std::vector<WindowEntry> entries_;
    std::vector<SubmenuEntry> submenus_;
};

// Fills the registry with the program's windows, in the order of their menus.
void registerWindows(WindowRegistry& registry, AppContext& ctx);

} // namespace tarnix
