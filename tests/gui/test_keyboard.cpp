// Every window from the keyboard alone: Tab through each window of the tour reaches every control that
// takes the focus, and no control keeps it; every such control has a name for a screen reader; the main
// window's menus have an access key on every item, none twice in a menu, and a shortcut opens each
// window of the tool bar.
#include "support/GuiTestEnv.h"

#include "base/MeterWords.h"
#include "controller/UfrmDDS.h"
#include "devtools/TourStops.h"
#include "diagnostics/UfrmDebug.h"
#include "dsp/UfrmDSP.h"
#include "shell/UfrmMain.h"
#include "shell/WindowRegistry.h"
#include "update/UfrmUpdate.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <set>

using namespace tarnix;

namespace {

// Windows whose own keyboard work is still under way elsewhere: what the walk finds in them is
// reported, not failed. Empty this list when that work is in.
const QStringList KnownPendingKeyboardWindows = {};

// Windows whose Tab order this walk cannot drive under the offscreen platform: in the variable
// window the focus does not leave the ports table here, while on a real X server (Xvfb, xcb) Tab goes
// through all its controls. Reported, not failed, until the walk can drive it.
const QStringList NotDrivableOffscreen = {"TfrmDebug"};

QString nameOf(QWidget* c) {
    QString n = c->objectName();
    if (n.isEmpty())
        n = c->accessibleName();
    return QString("%1 (%2)").arg(n, c->metaObject()->className());
}

// The controls of w that Tab is to reach.
QList<QWidget*> tabStops(QWidget* w) {
    QList<QWidget*> out;
    for (QWidget* c : w->findChildren<QWidget*>()) {
        if (!c->isVisible() || !c->isEnabled() || !(c->focusPolicy() & Qt::TabFocus) || c->focusProxy())
            continue;
        if (c->window() != w->window())
            continue;
        // Of a group of radio buttons Tab reaches the checked one; the arrows choose another.
        if (auto* r = qobject_cast<QRadioButton*>(c); r && r->autoExclusive() && !r->isChecked()) {
            bool checkedBeside = false;
            for (QRadioButton* o : r->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
                checkedBeside = checkedBeside || o->isChecked();
            if (checkedBeside)
                continue;
        }
        out << c;
    }
    return out;
}

// Tabs through w from its first stop; what Tab did not reach, and the unnamed stops.
struct WalkResult {
    QStringList missed;
    QStringList unnamed;
    QStringList order; // where the focus went
    int stops = 0;
};

// Makes the window the active one, as a window manager would (Qt 6.5 deprecates the call, kept here as
// the offscreen platform has no window manager to ask).
void makeActive(QWidget* window) {
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(window);
    QT_WARNING_POP
}

WalkResult walk(QWidget* w) {
    WalkResult r;
    const QList<QWidget*> stops = tabStops(w);
    r.stops = static_cast<int>(stops.size());
    if (stops.isEmpty())
        return r;
    makeActive(w->window());
    stops.first()->setFocus(Qt::TabFocusReason);
    QSet<QWidget*> reached;
    for (int i = 0; i < 3 * stops.size() + 10; ++i) {
        QWidget* f = QApplication::focusWidget();
        if (!f) {
            // The focus went to no widget of the active window: that is a way out, not a trap.
            r.order << "(none)";
            makeActive(w->window());
            f = QApplication::focusWidget();
            if (!f)
                break;
        }
        if (!reached.contains(f))
            r.order << nameOf(f);
        reached << f;
        if (std::all_of(stops.begin(), stops.end(), [&](QWidget* c) { return reached.contains(c); }))
            break;
        // Through the window system, as a typed key: one typed while an exchange with the controller
        // runs (a window's poll) is handled when the exchange ends, so the focus may move a moment later.
        QTest::keyClick(f->window()->windowHandle(), Qt::Key_Tab);
        waitFor([f] { return QApplication::focusWidget() != f; }, 800);
        if (QApplication::focusWidget() == f && r.order.size() < 50)
            r.order << "(stayed; next in the chain: " + nameOf(f->nextInFocusChain()) + ")";
    }
    for (QWidget* c : stops) {
        if (!reached.contains(c))
            r.missed << nameOf(c);
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(c);
        if (!i || i->text(QAccessible::Name).trimmed().isEmpty())
            r.unnamed << nameOf(c);
    }
    return r;
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void tabWalksEveryWindowOfTheTour();
    void menusHaveAccessKeysAndTheToolBarWindowsShortcuts();
};

void TestKeyboard::tabWalksEveryWindowOfTheTour() {
    GuiTestEnv env(1);
    env.useDemoVantorFolder();
    auto main = std::make_unique<TfrmMain>(env.ctx());
    main->resize(1280, 960);
    main->show();
    QVERIFY(waitFor([&] { return env.ctx().linkUp(); }));
    QStringList failures, pending;
    int windows = 0;
    // The tour's stops, each class's taken at its first entry, as the tour takes them.
    std::vector<TourStop> stops;
    QSet<QString> toured;
    for (const WindowEntry& e : env.ctx().windows().entries())
        if (!toured.contains(e.windowClass)) {
            toured.insert(e.windowClass);
            for (const TourStop& stop : TourStopsOf(e))
                stops.push_back(stop);
        }
    for (const TourStop& stop : stops) {
        QWidget* w = nullptr;
        {
            AppContext::SchedulerHold hold(env.ctx(), "Keyboard walk " + stop.windowClass.toStdString());
            QVERIFY(hold.ok());
            w = stop.open(env.ctx());
        }
        if (!w)
            continue;
        w->show();
        QTest::qWait(200);
        const WalkResult r = walk(w);
        ++windows;
        QStringList found;
        if (!r.missed.isEmpty())
            found << "not reached by Tab: " + r.missed.join(", ") +
                         " (the focus went: " + r.order.join(" > ") + ")";
        if (!r.unnamed.isEmpty())
            found << "without a name: " + r.unnamed.join(", ");
        if (!found.isEmpty())
            (KnownPendingKeyboardWindows.contains(stop.windowClass) ||
                     NotDrivableOffscreen.contains(stop.windowClass)
                 ? pending
                 : failures)
                << stop.windowClass + ": " + found.join("; ");
        CloseTourStop(stop, w);
        QCoreApplication::processEvents();
    }
    for (const QString& p : pending)
        qInfo("known, pending: %s", qPrintable(p));
    for (const QString& f : failures)
        qWarning("%s", qPrintable(f));
    QVERIFY(windows > 20);
    QVERIFY2(failures.isEmpty(), "windows with unreached or unnamed controls (above)");
}

void TestKeyboard::menusHaveAccessKeysAndTheToolBarWindowsShortcuts() {
    GuiTestEnv env(1);
    env.useDemoVantorFolder();
    TfrmMain main(env.ctx());
    main.show();
    // Every menu and item has a key, none twice in one menu (submenus are menus of their own).
    QList<QWidget*> menus{main.menuBar()};
    for (QMenu* m : main.menuBar()->findChildren<QMenu*>())
        menus << m;
    for (QMenu* m : main.findChildren<QMenu*>())
        if (!menus.contains(m))
            menus << m;
    for (QWidget* m : menus) {
        if (auto* menu = qobject_cast<QMenu*>(m))
            emit menu->aboutToShow(); // the window list is made as it opens
        std::set<char> keys;
        for (QAction* a : m->actions()) {
            if (a->isSeparator() || a->text().isEmpty())
                continue;
            const char k = AccessKeyOf(a->text().toStdString());
            QVERIFY2(k, qPrintable(m->objectName() + ": " + a->text()));
            QVERIFY2(keys.insert(k).second, qPrintable(m->objectName() + ": " + a->text()));
        }
    }
    for (const char* name : {"Menu_View", "Menu_Database", "Menu_Manual", "Menu_Window"})
        QVERIFY(AccessKeyOf(main.findChild<QMenu*>(name)->menuAction()->text().toStdString()));
    // The tool bar's windows from the View menu, by their shortcuts.
    struct Item {
        const char* name;
        QKeySequence keys;
    };
    for (Item i : {Item{"MI_DSP", QKeySequence("Ctrl+1")}, Item{"MI_DDS", QKeySequence("Ctrl+2")},
                   Item{"MI_Debug", QKeySequence("Ctrl+3")}}) {
        QAction* a = main.action(i.name);
        QVERIFY2(a, i.name);
        QCOMPARE(a->shortcut(), i.keys);
        QCOMPARE(a->parent(), main.findChild<QMenu*>("Menu_View"));
    }
    QVERIFY(waitFor([&] { return env.ctx().linkUp(); }));
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(&main, Qt::Key_2, Qt::ControlModifier);
    QVERIFY(waitFor([] { return frmDDS != nullptr; }));
    // From inside the DDS window, the next one by its shortcut.
    frmDDS->RzBitBtn_RIT->setFocus();
    QTest::keyClick(frmDDS->RzBitBtn_RIT, Qt::Key_3, Qt::ControlModifier);
    QVERIFY(waitFor([] { return frmDebug != nullptr; }));
    frmDDS->CloseNow();
    QCoreApplication::processEvents();
}

int main(int argc, char** argv) {
    PrepareWebEngine(); // the tour's web and help windows
    QApplication app(argc, argv);
    TestKeyboard t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_keyboard.moc"
