// The main window against simulated controllers: the status panes through the link's life, the
// link-dependent menu items, the serial port pane and the setup dialogs.
#include "support/GuiTestEnv.h"
#include "support/ModalDriver.h"

#include "base/Files.h"
#include "database/UfrmDBpassword.h"
#include "link/UUsb.h"
#include "shell/CfgUnit.h"
#include "shell/QtMessages.h"
#include "shell/UIniData.h"
#include "shell/UfrmComSel.h"
#include "shell/UfrmMain.h"
#include "shell/UfrmSelectVantorDir.h"
#include "sim/SimFtdiDriver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

using namespace tarnix;

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void linkFoundLostAndFoundAgain();
    void noComPortShowsRed();
    void failingComPortIsStruckOut();
    void missingVantorFolderWarns();
    void comSelSelectsStoredPortAndAccepts();
    void vantorDirOpensAtRootWhenFolderMissing();
    void webLinksGoToTheOpener();
    void closingStoresPosition();
    void firstStartShowsTheWholeMenuAndPanes();
    void noKelvoxPaneSaysWhatToCheck();
    void messageBoxesCarryTheProgramName();
    void vantorDirScrollsToTheFolder();
    void tileDoesNotGrowTheMainWindow();
};

static const QString simLink = "USB: KELVOX simulator  s/n: SIM00001";

// Walks the link through found, lost and found again: after the unplug the left pane must revert
// within 2000 ms, the Kelvox pane empties and every item of LinkDependentItems goes off; after the
// replug the link text returns, needVersion is false and the loaders item is on again.
void TestMainWindow::linkFoundLostAndFoundAgain() {
    GuiTestEnv env(1);
    TfrmMain w(env.ctx());
    w.show();
    // Polled with waitFor rather than read once, since the link text is only set some time after
    // show(); with one simulated controller it must become simLink.
    QVERIFY(waitFor([&] { return w.RzStatusPane_left->text() == simLink; }));
    QVERIFY(waitFor([&] { return w.RzStatusPane_Kelvox->text().startsWith("Kelvox v"); }));
    // Only the start and the end of the Kelvox pane are checked, so the version between "Kelvox v"
    // and " ready" can be anything.
    QVERIFY(w.RzStatusPane_Kelvox->text().endsWith(" ready"));
    // The null check in the next line keeps the test from dereferencing a missing action if no
    // item has this name.
    QAction* loaders = w.action("MI_DspLoaders");
    QVERIFY(loaders && loaders->isEnabled());

    // Index 0 is the only simulated controller here; the 2000 ms waits leave the window time to
    // notice the change.
    env.sim()->unplug(0);
    QVERIFY(waitFor([&] { return w.RzStatusPane_left->text() == "USB: Kelvox not detected"; }, 2000));
    QVERIFY(w.RzStatusPane_Kelvox->text().isEmpty());
    // The action's text is the failure message, so a failure names the item that stayed enabled.
    for (QAction* a : w.LinkDependentItems())
        QVERIFY2(!a->isEnabled(), qPrintable(a->text()));

    env.sim()->replug(0);
    QVERIFY(waitFor([&] { return w.RzStatusPane_left->text() == simLink; }, 2000));
    QVERIFY(waitFor([&] { return !w.RzStatusPane_Kelvox->text().isEmpty(); }, 2000));
    QVERIFY(!env.ctx().needVersion);
    // The pointer taken before the unplug is still used, so the very same action must be
    // re-enabled after the replug.
    QVERIFY(loaders->isEnabled());
}

// The port "none" is saved before the window is built, so the window starts with it: the COM pane
// reads "No COM port" in a red style, MI_DirectLoader is off and no port is open.
void TestMainWindow::noComPortShowsRed() {
    GuiTestEnv env(0);
    env.ctx().settings().LoadMainSettings();
    env.ctx().reg().ComPort = "none";
    env.ctx().settings().SaveMainSettings();
    TfrmMain w(env.ctx());
    QVERIFY(waitFor([&] { return w.RzStatusPane_COM->text() == "No COM port"; }));
    QVERIFY(w.RzStatusPane_COM->styleSheet().contains("red"));
    QVERIFY(!w.action("MI_DirectLoader")->isEnabled());
    QVERIFY(!w.ComPortOpen());
    QVERIFY(waitFor([&] { return w.RzStatusPane_left->text() == "USB: Kelvox not detected"; }));
}

// A device path that does not exist: opening fails, both the error and the advice reach
// env.messages, and the COM pane keeps the name but strikes it out.
void TestMainWindow::failingComPortIsStruckOut() {
    GuiTestEnv env(0);
    env.ctx().settings().LoadMainSettings();
    env.ctx().reg().ComPort = "/dev/tarnix-no-such-port";
    env.ctx().settings().SaveMainSettings();
    TfrmMain w(env.ctx());
    QVERIFY(waitFor(
        [&] { return env.messages.contains("Failed to open serial port /dev/tarnix-no-such-port"); }));
    QVERIFY(env.messages.contains("If so please select another port or select 'none'"));
    QCOMPARE(w.RzStatusPane_COM->text(), QString("/dev/tarnix-no-such-port"));
    QVERIFY(w.RzStatusPane_COM->font().strikeOut());
    QVERIFY(!w.ComPortOpen());
}

// The folder is changed after the window is built, so VantorFolderExists checks the current value;
// the expected text has two spaces after the colon.
void TestMainWindow::missingVantorFolderWarns() {
    GuiTestEnv env(0);
    TfrmMain w(env.ctx());
    env.ctx().reg().VantorFolder = (env.path() + "/gone").toStdString();
    QVERIFY(!w.VantorFolderExists());
    // back() is the last message shown, so messages from the window's start do not matter.
    QCOMPARE(QString::fromStdString(env.messages.shown().back().text),
             "Cannot find your Vantor folder :  " + env.path() + "/gone");
    // The further text says where to choose one.
    QVERIFY(env.messages.shown().back().details.find("Setup > Set Vantor Folder name") != std::string::npos);
}

// ExtraPorts adds a port to those the dialog offers, so the test needs no real serial device;
// being static, it is cleared at the end. Item 0 is always "none".
void TestMainWindow::comSelSelectsStoredPortAndAccepts() {
    GuiTestEnv env(0);
    TfrmComSel::ExtraPorts() = {"/dev/pts/tarnix-test"};
    env.ctx().reg().ComPort = "/dev/pts/tarnix-test";
    {
        TfrmComSel d(env.ctx().settings());
        QCOMPARE(d.RzCB_comsel->itemText(0), QString("none"));
        QCOMPARE(d.RzCB_comsel->currentText(), QString("/dev/pts/tarnix-test"));
        d.RzCB_comsel->setCurrentIndex(0);
        d.findChild<QPushButton*>("RzBitBtn_Accept")->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }
    // Clearing the port before reloading proves that "none" comes from the stored settings and not
    // from what is left in memory.
    env.ctx().reg().ComPort.clear();
    env.ctx().settings().LoadMainSettings();
    QCOMPARE(QString::fromStdString(env.ctx().reg().ComPort), QString("none"));

    // A stored port that is not offered: nothing selected, and accepting stores an empty name.
    env.ctx().reg().ComPort = "/dev/ttyNOPE99";
    TfrmComSel d(env.ctx().settings());
    // -1 means no item is selected, because the stored name is not in the list.
    QCOMPARE(d.RzCB_comsel->currentIndex(), -1);
    d.findChild<QPushButton*>("RzBitBtn_Accept")->click();
    QCOMPARE(QString::fromStdString(env.ctx().reg().ComPort), QString());
    TfrmComSel::ExtraPorts().clear();
}

// A missing Vantor folder opens the dialog at "/", an existing one opens on it, and accepting
// stores it, which the reload after clearing proves.
void TestMainWindow::vantorDirOpensAtRootWhenFolderMissing() {
    GuiTestEnv env(0);
    env.ctx().reg().VantorFolder = (env.path() + "/missing").toStdString();
    {
        TfrmSelectVantorDir d(env.ctx().settings());
        QCOMPARE(d.CurrentPath(), QString("/"));
        QCOMPARE(d.RzLabel_Dir->text(), QString("/"));
    }
    env.ctx().reg().VantorFolder = env.path().toStdString();
    TfrmSelectVantorDir d(env.ctx().settings());
    QCOMPARE(d.CurrentPath(), env.path());
    d.findChild<QPushButton*>("RzBitBtn_Accept")->click();
    env.ctx().reg().VantorFolder.clear();
    env.ctx().settings().LoadMainSettings();
    QCOMPARE(QString::fromStdString(env.ctx().reg().VantorFolder), env.path());
}

// WebPageOpener is swapped for a recorder so no browser opens, and the saved opener is put back at
// the end.
void TestMainWindow::webLinksGoToTheOpener() {
    GuiTestEnv env(0);
    QStringList opened;
    auto saved = TfrmMain::WebPageOpener();
    TfrmMain::WebPageOpener() = [&](const QString& url) { opened << url; };
    TfrmMain w(env.ctx());
    w.action("MI_Manual1")->trigger();
    // The captions as shown, without their access keys' marks.
    auto shown = [](const QAction* a) { return QString(a->text()).remove('&'); };
    QCOMPARE(shown(w.action("MI_Manual1")), QString("1 - Introduction"));
    QCOMPARE(opened.size(), 1);
    // A manual chapter opens a PDF.
    QVERIFY(opened[0].endsWith(".pdf"));
    // The web links menu: its items' texts, each opening its page; "Database" opens the browser's
    // password instead of a page.
    QMenu* web = w.findChild<QMenu*>("Menu_Website");
    QVERIFY(web);
    QStringList texts;
    for (QAction* a : web->actions())
        texts << shown(a);
    // The failure message lists every item's text, so a missing caption can be compared with what
    // is there.
    for (const char* t :
         {"Tarnix and Kelvox version history", "Peak reading SWR meter (Bramble)", "Database"})
        QVERIFY2(texts.contains(t), qPrintable(texts.join(" | ")));
    opened.clear();
    // The items are triggered in menu order, so the comparison below also requires the history
    // page to come before the SWR meter in the menu.
    for (QAction* a : web->actions())
        if (shown(a) == "Tarnix and Kelvox version history" || shown(a) == "Peak reading SWR meter (Bramble)")
            a->trigger();
    QCOMPARE(opened, (QStringList{"https://www.ornwerks.example/kelvox/history",
                                  "https://www.ornwerks.example/kelvox/swr-meter"}));
    bool asked = false;
    // The callback gets each modal widget; only the password dialog is answered, with its exit
    // button, which ends it so the trigger below can return.
    ModalDriver driver([&](QWidget* m) {
        if (auto* d = qobject_cast<TfrmDBpassword*>(m)) {
            asked = true;
            d->RzBitBtn_exit->click();
        }
    });
    w.action("MI_WebDatabase")->trigger();
    QVERIFY(asked);
    // Still only the two pages from above: the database item opened none.
    QCOMPARE(opened.size(), 2); // no page
    TfrmMain::WebPageOpener() = saved;
}

// Closing sets ClosingDown and stores the size; MainHeight is zeroed before the reload so the 333
// read back must come from the stored settings.
void TestMainWindow::closingStoresPosition() {
    GuiTestEnv env(0);
    {
        TfrmMain w(env.ctx());
        w.show();
        w.resize(420, 333);
        w.close();
        QVERIFY(w.ClosingDown);
    }
    env.ctx().reg().MainHeight = 0;
    env.ctx().settings().LoadMainCoordinates(4000, 4000);
    QCOMPARE(env.ctx().reg().MainHeight, 333);
    QCOMPARE(env.ctx().reg().MainWidth, 420);
}

void TestMainWindow::firstStartShowsTheWholeMenuAndPanes() {
    GuiTestEnv env(0);
    // The environment starts with no settings file, so this is the program's first start.
    QVERIFY(!fileExists(settingsFilePath()));
    {
        TfrmMain w(env.ctx());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The size is stored at once, and every menu and pane has its room.
        QVERIFY(fileExists(settingsFilePath()));
        // The size is written to the settings as soon as the window is exposed, and the window has
        // exactly that size.
        QCOMPARE(w.size(), QSize(env.ctx().reg().MainWidth, env.ctx().reg().MainHeight));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(w.width() <= screen.width() && w.height() <= screen.height());
        QVERIFY(w.width() > 400 && w.height() > 300);
        auto* more = w.menuBar()->findChild<QToolButton*>("qt_menubar_ext_button");
        // qt_menubar_ext_button is the menu bar's overflow button; it may not exist at all, and if
        // it does it must be hidden, meaning every menu fits.
        QVERIFY(!more || !more->isVisible());
        QVERIFY(waitFor([&] { return w.RzStatusPane_left->text() == "USB: Kelvox not detected"; }));
        // The left and Kelvox panes have fixed widths, while the COM and clock panes only need at
        // least their size hints.
        QCOMPARE(w.RzStatusPane_left->width(), 330);
        QCOMPARE(w.RzStatusPane_Kelvox->width(), 120);
        QVERIFY(w.RzStatusPane_COM->width() >= w.RzStatusPane_COM->sizeHint().width());
        QVERIFY(w.RzClockStatus1->width() >= w.RzClockStatus1->sizeHint().width());
        // A small screen bounds it.
        const QSize small = w.FirstRunSize(QRect(0, 0, 640, 480));
        QVERIFY(small.width() <= 640 && small.height() <= 480);
        w.resize(500, 400);
        w.close();
    }
    // Later starts keep what was stored.
    TfrmMain again(env.ctx());
    // A second window built on the same environment takes the 500 x 400 stored at the first close.
    QCOMPARE(again.size(), QSize(500, 400));
}

// Two environments one after another; the first is scoped so it is gone before the one with a
// controller is made. The help in the tooltip shows only while no controller is found.
void TestMainWindow::noKelvoxPaneSaysWhatToCheck() {
    {
        GuiTestEnv env(0);
        TfrmMain w(env.ctx());
        QVERIFY(waitFor([&] { return w.RzStatusPane_left->text() == "USB: Kelvox not detected"; }));
        QVERIFY(w.RzStatusPane_left->toolTip().contains("udev rule"));
        QVERIFY(w.RzStatusPane_left->toolTip().contains("tarnix --demo"));
    }
    GuiTestEnv env(1);
    TfrmMain w(env.ctx());
    QVERIFY(waitFor([&] { return w.RzStatusPane_left->text() == simLink; }));
    QVERIFY(w.RzStatusPane_left->toolTip().isEmpty());
}

// warning() blocks in a modal box; the timer started before it fires inside that box's event loop,
// copies its texts and accepts it so warning() returns. If no box is modal then, nothing is copied
// and the comparisons fail.
void TestMainWindow::messageBoxesCarryTheProgramName() {
    QtMessages boxes;
    QString title, text, further;
    QTimer::singleShot(50, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            further = box->informativeText();
            box->accept();
        }
    });
    boxes.warning("Cannot find your Vantor folder :  /nowhere", {}, "Choose one");
    QCOMPARE(title, QString("TARNIX"));
    QCOMPARE(text, QString("Cannot find your Vantor folder :  /nowhere"));
    QCOMPARE(further, QString("Choose one"));
}

void TestMainWindow::vantorDirScrollsToTheFolder() {
    GuiTestEnv env(0);
    // More sibling folders than the tree shows at once, the chosen one near the end.
    const QString parent = env.path() + "/many";
    for (int i = 0; i < 80; ++i)
        QVERIFY(QDir().mkpath(QString("%1/d%2").arg(parent).arg(i, 2, 10, QChar('0'))));
    const QString chosen = parent + "/d77";
    env.ctx().reg().VantorFolder = chosen.toStdString();
    TfrmSelectVantorDir d(env.ctx().settings());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTreeView* tree = d.DirectoryListBox1;
    // QFileSystemModel reads folders in the background, so the test waits until the current index
    // is d77 and its rectangle lies inside the viewport, that is, the tree has scrolled to it.
    QVERIFY(waitFor([&] {
        const QModelIndex at = tree->currentIndex();
        const QFileSystemModel* model = static_cast<QFileSystemModel*>(tree->model());
        return at.isValid() && model->filePath(at) == chosen &&
               tree->viewport()->rect().contains(tree->visualRect(at));
    }));
    QCOMPARE(d.CurrentPath(), chosen);
}

// Tiling a child that needs 1000 x 800 in a 640 x 480 window must leave the window's size and
// minimum size hint alone, the MDI area taking scroll bars instead.
void TestMainWindow::tileDoesNotGrowTheMainWindow() {
    GuiTestEnv env(0);
    TfrmMain w(env.ctx());
    w.show();
    w.resize(640, 480);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A child that needs more room than the area has.
    auto* big = new QWidget;
    big->setMinimumSize(1000, 800);
    w.mdiArea()->addSubWindow(big)->show();
    w.mdiArea()->tileSubWindows();
    // Lets the tiling's layout run before the size is compared.
    QCoreApplication::processEvents();
    QCOMPARE(w.size(), QSize(640, 480));
    QVERIFY(w.minimumSizeHint().width() <= 640 && w.minimumSizeHint().height() <= 480);
    // The area scrolls to it instead.
    QVERIFY(waitFor([&] { return w.mdiArea()->horizontalScrollBar()->maximum() > 0; }));
    QVERIFY(w.mdiArea()->verticalScrollBar()->maximum() > 0);
}

// QTEST_MAIN makes the application and runs every private slot; the moc include is needed because
// the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
