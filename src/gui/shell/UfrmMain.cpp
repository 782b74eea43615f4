#include "shell/UfrmMain.h"

#include "base/Files.h"
#include "base/Messages.h"
#include "base/MeterWords.h"
#include "calibration/SwrLink.h"
#include "cat/CatServerItem.h"
#include "config/UEememIni.h"
#include "devtools/StartupPhases.h"
#include "link/LinkGuard.h"
#include "link/UUsb.h"
#include "shell/AccessibleReading.h"
#include "shell/AccessibleScrollArea.h"
#include "shell/AppContext.h"
#include "shell/Globals.h"
#include "shell/LinkRules.h"
#include "shell/Modules.h"
#include "shell/StatusPoll.h"
#include "shell/UIniData.h"
#include "shell/VantorSerialPort.h"
#include "shell/WindowPlace.h"
#include "shell/WindowRegistry.h"
#include "update/HelpTopics.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace tarnix {

std::function<void(const QString&)>& TfrmMain::WebPageOpener() {
    static std::function<void(const QString&)> opener = [](const QString& url) {
        QDesktopServices::openUrl(QUrl(url));
    };
    return opener;
}

// The link pane's tooltip while no controller answers: what to check.
const char* const NoKelvoxHelp = "No Kelvox answers. Check that it is plugged in and powered,\n"
                                 "and that the udev rule for its USB chip (99-kelvox.rules, see the README)\n"
                                 "is installed; then plug it in again.\n"
                                 "To try the program without a board, start it as: tarnix --demo";

namespace {
// A status pane asks for its design width but gives way, clipping its text, when the window is narrower.
class StatusPane : public QLabel {
public:
    StatusPane(QWidget* parent, int designWidth) : QLabel(parent), width_(designWidth) {}
    // The design width, or the text's when it is longer: a long message (how to get permission for
    // the USB chip) takes room from the stretching pane beside it instead of being cut.
    QSize sizeHint() const override {
        QSize s = QLabel::sizeHint();
        return width_ > 0 ? QSize(std::max(width_, s.width()), s.height()) : s;
    }
    QSize minimumSizeHint() const override { return QSize(20, QLabel::minimumSizeHint().height()); }

private:
    int width_;
};
} // namespace

TfrmMain::TfrmMain(AppContext& ctx, QWidget* parent)
    : QMainWindow(parent), RzStatusPane_left(new StatusPane(this, 330)),
      RzStatusPane_Kelvox(new StatusPane(this, 120)), RzStatusPane_COM(new StatusPane(this, 0)),
      RzClockStatus1(new QLabel(this)), Timer_Startup(new QTimer(this)), Timer_USBstatus(new QTimer(this)),
      Timer_USBqueue(ctx.schedulerTimer()), ctx_(ctx), mdiArea_(new QMdiArea(this)),
      clockTimer_(new QTimer(this)) {
    setObjectName("frmMain");
    Timer_Startup->setObjectName("Timer_Startup");
    Timer_USBstatus->setObjectName("Timer_USBstatus");
    setCentralWidget(mdiArea_);
    // Children larger than the area scroll; with scroll bars off the area would ask for the size of
    // its largest child and "Tile" would grow the main window.
    mdiArea_->setObjectName("MDIArea");
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ctx_.setMainWindow(this, mdiArea_);
    buildMenus();
    buildToolBar();
    addRegistryItems();
    buildHelpMenu();
    // A module that is not there leaves its items disabled, saying why; one that fails to load does
    // the same when it fails.
    for (auto it = moduleItems_.cbegin(); it != moduleItems_.cend(); ++it) {
        QString why;
        if (!moduleAvailable(it.key(), &why))
            disableModuleItems(it.key(), why);
    }
    QPointer<TfrmMain> me(this);
    moduleFailed() = [me](const QString& module, const QString& why) {
        if (me)
            me->disableModuleItems(module, why);
    };
    buildStatusBar();
    connect(&ctx_, &AppContext::comPortChanged, this, &TfrmMain::showComPort);
    // A long exchange says so in the status bar; painted at once, since the program waits meanwhile.
    ctx_.linkRules().showStatus = [this](const QString& text) {
        if (text.isEmpty())
            statusBar()->clearMessage();
        else
            statusBar()->showMessage(text);
        statusBar()->repaint();
    };
    ctx_.linkRules().mainWindow = this;

    // Creation, in this order.
    ClosingDown = false;
    ctx_.scheduler().USBqueuePos = 0;
    setWindowTitle(" TARNIX");
    const bool firstRun = !fileExists(settingsFilePath());
    ctx_.settings().EnsureSettingsKeyAndReport();
    QSize screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1024, 768);
    ctx_.settings().LoadMainCoordinates(screen.width(), screen.height());
    if (firstRun)
        useFirstRunSize();
    placeWindow(*this, ctx_.settings(), WindowPlace::Main);
    ctx_.settings().LoadCalSummCoordinates(screen.width(), screen.height());
    ctx_.settings().LoadDebugWidths();
    ctx_.settings().LoadMainSettings();
    ctx_.settings().LoadDebugOptions();
    ctx_.settings().LoadKvqIni();
    ReadEememIni(ctx_.eemem(), ctx_.eememIniPath());
    ctx_.createParams();
    ctx_.scheduler().ClearUsbQueue();
    ctx_.needVersion = true;
    ctx_.route = dspRouteFromSetting(ctx_.reg().DspTelemetry);

    QPointer<TfrmMain> self(this);
    ctx_.scheduler().setOperation(
        SlotPollUsbStatus, [self] { self->PollUsbStatus(); }, [self] { return !self.isNull(); });
    ctx_.windows().bindSlots(ctx_.scheduler());
    ctx_.settings().LoadCatSettings();
    addCatServerItem(ctx_, this);
    // Every menu and item reachable by its letter, none twice in one menu.
    giveAccessKeys(menuBar());
    // A field without a name of its own is named by its label, in every window.
    NameControlsOfEveryWindow(this);
    // Also where the main window is made without the program's start (the window tests).
    InstallAccessibleScrollAreas();

    Timer_Startup->setInterval(200);
    Timer_Startup->setSingleShot(true);
    // A coarse timer may fire up to 10 ms late (or early); the start-up pause is meant exactly.
    Timer_Startup->setTimerType(Qt::PreciseTimer);
    Timer_USBstatus->setInterval(500);
    connect(Timer_Startup, &QTimer::timeout, this, &TfrmMain::Timer_StartupTimer);
    connect(Timer_USBstatus, &QTimer::timeout, this, &TfrmMain::Timer_USBstatusTimer);
    ctx_.startScheduler();

    QCoreApplication::processEvents();
    Timer_Startup->start();
    markStartupPhase("startup-timer-started");
}

TfrmMain::~TfrmMain() {
    moduleFailed() = nullptr;
    ctx_.linkRules().showStatus = nullptr;
    ctx_.stopScheduler();
    ctx_.scheduler().ClearUsbQueue();
    ctx_.setMainWindow(nullptr, nullptr);
}

void TfrmMain::Request(int slot) {
    ctx_.request(slot);
}

void TfrmMain::Withdraw(int slot) {
    ctx_.withdraw(slot);
}

void TfrmMain::ClearUsbQueue() {
    ctx_.scheduler().ClearUsbQueue();
}

bool TfrmMain::ComPortOpen() const {
    return ctx_.serialPort().isOpen();
}

// The width the menu bar needs to show every menu without folding some into its extension button,
// laid out the way the menu bar lays out its items.
static int fullMenuBarWidth(QMenuBar* bar) {
    QStyle* style = bar->style();
    const int spacing = style->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, bar);
    int width = 2 * (style->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, bar) +
                     style->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, bar));
    for (QAction* a : bar->actions()) {
        if (!a->isVisible())
            continue;
        QStyleOptionMenuItem opt;
        opt.initFrom(bar);
        opt.menuItemType = QStyleOptionMenuItem::Normal;
        opt.text = a->text();
        const QSize text = bar->fontMetrics().size(Qt::TextShowMnemonic, a->text());
        width += style->sizeFromContents(QStyle::CT_MenuBarItem, &opt, text, bar).width() + spacing;
    }
    return width;
}

QSize TfrmMain::FirstRunSize(const QRect& available) const {
    // The whole menu bar and every pane (the serial port pane with room for a device name), and room
    // for the DSP window beside that.
    const int frame = 16;
    const int menuWidth = fullMenuBarWidth(menuBar()) + 2 * frame;
    const int panesWidth = RzStatusPane_left->sizeHint().width() + RzStatusPane_Kelvox->sizeHint().width() +
                           RzStatusPane_COM->fontMetrics().horizontalAdvance("/dev/ttyUSB0") +
                           RzClockStatus1->sizeHint().width() + 8 * frame;
    QSize want(std::max({1100, menuWidth, panesWidth}), 760);
    return want.boundedTo(available.size() - QSize(frame, 2 * frame + 24)); // the frame and title bar
}

void TfrmMain::useFirstRunSize() {
    const QRect available = QGuiApplication::primaryScreen()
                                ? QGuiApplication::primaryScreen()->availableGeometry()
                                : QRect(0, 0, 1024, 768);
    const QSize size = FirstRunSize(available);
    ctx_.reg().MainWidth = size.width();
    ctx_.reg().MainHeight = size.height();
    ctx_.reg().MainLeft = std::clamp(ctx_.reg().MainLeft, available.left(),
                                     std::max(available.left(), available.right() - size.width()));
    ctx_.reg().MainTop = std::clamp(ctx_.reg().MainTop, available.top(),
                                    std::max(available.top(), available.bottom() - size.height()));
    ctx_.settings().SaveMainCoordinates();
}

void TfrmMain::buildStatusBar() {
    RzStatusPane_left->setObjectName("RzStatusPane_left");
    RzStatusPane_Kelvox->setObjectName("RzStatusPane_Kelvox");
    RzStatusPane_COM->setObjectName("RzStatusPane_COM");
    RzClockStatus1->setObjectName("RzClockStatus1");
    // The panes' widths are meant for a 9 pt font; a larger desktop font widens them in step (the left
    // pane grows with a long text anyway).
    const double fontScale = std::max(1.0, statusBar()->font().pointSizeF() / 9.0);
    RzStatusPane_Kelvox->setMaximumWidth(qRound(120 * fontScale));
    for (QLabel* pane : {RzStatusPane_left, RzStatusPane_Kelvox, RzStatusPane_COM, RzClockStatus1})
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusBar()->addWidget(RzStatusPane_left);
    statusBar()->addWidget(RzStatusPane_Kelvox);
    statusBar()->addWidget(RzStatusPane_COM, 1);
    statusBar()->addPermanentWidget(RzClockStatus1);
    auto tickClock = [this] {
        QDateTime now = QDateTime::currentDateTime();
        QLocale l;
        RzClockStatus1->setText(l.toString(now.date(), QLocale::ShortFormat) + " " +
                                l.toString(now.time(), QLocale::ShortFormat));
    };
    tickClock();
    connect(clockTimer_, &QTimer::timeout, this, tickClock);
    clockTimer_->start(1000);
}

void TfrmMain::buildToolBar() {
    toolBar_ = addToolBar("Tools");
    toolBar_->setObjectName("ToolBar1");
    toolBar_->setMovable(false);
}

QAction* TfrmMain::addItem(QMenu* menu, const QString& caption, const QString& name, std::function<void()> fn,
                           bool available) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    available_[a] = available;
    a->setEnabled(available);
    if (fn)
        connect(a, &QAction::triggered, this, [fn] { fn(); });
    return a;
}

QAction* TfrmMain::action(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

// What a registry item does when clicked: its checks, then its slot or its window.
void TfrmMain::runEntry(const WindowEntry& e) {
    if (e.needsVantorFolder && !VantorFolderExists())
        return;
    if (e.needsComPort && !ComPortOpen())
        return;
    if (e.requestSlot >= 0)
        Request(e.requestSlot);
    else if (e.open)
        e.open(ctx_);
}

// The menus that are not windows: File, the web links and manual chapters, the Window list. The
// registry's items go into them afterwards.
void TfrmMain::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");

    QMenu* file = bar->addMenu("&File");
    file->setObjectName("Menu_File");
    addItem(file, "&Exit", "MI_Exit", [this] { close(); });

    bar->addMenu("&View")->setObjectName("Menu_View");
    bar->addMenu("&Tools")->setObjectName("Menu_Tools");
    bar->addMenu("&Setup")->setObjectName("Menu_Setup");

    QMenu* web = bar->addMenu("&Website links");
    web->setObjectName("Menu_Website");
    int n = 0;
    // The web links and the manual's chapters open in the web module's window.
    for (const WebLink& link : WebsiteLinks()) {
        QString url = QString::fromStdString(link.url);
        moduleItems_["web"] << addItem(web, QString::fromStdString(link.caption),
                                       QString("MI_Web%1").arg(++n), [this, url] { ShowWebPage(url); });
    }

    bar->addMenu("&Database")->setObjectName("Menu_Database");

    QMenu* manual = bar->addMenu("Vantor-&manual");
    manual->setObjectName("Menu_Manual");
    n = 0;
    for (const WebLink& chapter : ManualChapters()) {
        QString url = QString::fromStdString(chapter.url);
        moduleItems_["web"] << addItem(manual, QString::fromStdString(chapter.caption),
                                       QString("MI_Manual%1").arg(++n), [this, url] { ShowWebPage(url); });
    }

    Menu_Window = bar->addMenu("W&indow");
    Menu_Window->setObjectName("Menu_Window");
    // The window list follows the MDI children, so the menu is rebuilt each time it opens.
    connect(Menu_Window, &QMenu::aboutToShow, this, [this] {
        Menu_Window->clear();
        QAction* tile = Menu_Window->addAction("Tile", mdiArea_, &QMdiArea::tileSubWindows);
        tile->setObjectName("MI_Tile");
        QAction* cascade = Menu_Window->addAction("Cascade", mdiArea_, &QMdiArea::cascadeSubWindows);
        cascade->setObjectName("MI_Cascade");
        const auto windows = mdiArea_->subWindowList();
        if (!windows.isEmpty())
            Menu_Window->addSeparator();
        for (QMdiSubWindow* w : windows) {
            // A title's own "&" is text here.
            QString title = w->windowTitle();
            QAction* a = Menu_Window->addAction(title.replace("&", "&&"), w,
                                                [this, w] { mdiArea_->setActiveSubWindow(w); });
            a->setCheckable(true);
            a->setChecked(w == mdiArea_->activeSubWindow());
        }
        giveAccessKeys(Menu_Window);
    });
    emit Menu_Window->aboutToShow();
}

// The Help menu, last on the bar: the help's contents, its search and the keyboard shortcuts (the help
// module's viewer), and the About box.
void TfrmMain::buildHelpMenu() {
    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("Menu_Help");
    QAction* contents = addItem(help, "&Contents", "MI_HelpContents", [this] {
        ShowWebPage(QString::fromStdString(helpPageForWindow("TfrmHelp")));
    });
    contents->setShortcut(QKeySequence::HelpContents);
    QAction* search = addItem(help, "&Search", "MI_HelpSearch", [this] {
        QString why;
        if (const ModuleContents* m = loadModule("help", &why); m && m->showHelpSearch)
            m->showHelpSearch(this);
        else
            messages().error("The help cannot be shown: " + why.toStdString());
    });
    QAction* keys = addItem(help, "&Keyboard shortcuts", "MI_HelpShortcuts",
                            [this] { ShowWebPage(QString::fromStdString(helpPageUrl("shortcuts.html"))); });
    moduleItems_["help"] << contents << search << keys;
    help->addSeparator();
    addItem(help, "&About", "MI_HelpAbout", [this] {
        if (const WindowEntry* about = ctx_.windows().find("TAboutBox"))
            runEntry(*about);
    });
}

// The registry's items, in its order: menu items into their menus (submenus made where their first
// item goes), buttons onto the tool bar.
void TfrmMain::addRegistryItems() {
    const WindowRegistry& registry = ctx_.windows();
    auto menuNamed = [this, &registry](const QString& name) -> QMenu* {
        if (QMenu* m = findChild<QMenu*>(name))
            return m;
        for (const SubmenuEntry& s : registry.submenus()) {
            if (s.name != name)
                continue;
            QMenu* parent = findChild<QMenu*>(s.parent);
            if (!parent)
                return nullptr;
            QMenu* sub = parent->addMenu(s.caption);
            sub->setObjectName(s.name);
            sub->menuAction()->setObjectName(s.item);
            available_[sub->menuAction()] = true;
            if (s.needsLink)
                linkItems_ << sub->menuAction();
            return sub;
        }
        return nullptr;
    };
    for (const WindowEntry& e : registry.entries()) {
        if (e.item.isEmpty())
            continue;
        const WindowEntry* entry = &e;
        if (e.place == "ToolBar1") {
            auto* b = new QToolButton(toolBar_);
            b->setObjectName(e.item);
            b->setText(e.caption);
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            b->setMinimumWidth(60);
            toolBar_->addWidget(b);
            b->setEnabled(e.built);
            if (e.built)
                connect(b, &QToolButton::clicked, this, [this, entry] { runEntry(*entry); });
            if (e.item == "RzBitBtn_Debug")
                RzBitBtn_Debug = b;
            else if (e.item == "RzBitBtn_DSP")
                RzBitBtn_DSP = b;
            else if (e.item == "RzBitBtn_DDS")
                RzBitBtn_DDS = b;
            // The same window from a menu, with its shortcut: the keyboard's way to it.
            if (QMenu* m = e.menuPlace.isEmpty() ? nullptr : menuNamed(e.menuPlace)) {
                std::function<void()> fn;
                if (e.built)
                    fn = [this, entry] { runEntry(*entry); };
                QAction* a = addItem(m, e.menuCaption, e.menuItem, fn, e.built);
                if (!e.shortcut.isEmpty()) {
                    a->setShortcut(QKeySequence(e.shortcut));
                    b->setToolTip(
                        QString("%1 (%2)").arg(e.caption, a->shortcut().toString(QKeySequence::NativeText)));
                }
            }
            continue;
        }
        QMenu* menu = menuNamed(e.place);
        if (!menu)
            continue;
        std::function<void()> fn;
        if (e.built)
            fn = [this, entry] { runEntry(*entry); };
        QAction* a = addItem(menu, e.caption, e.item, fn, e.built);
        if (!e.module.isEmpty())
            moduleItems_[e.module] << a;
        if (e.needsLink)
            linkItems_ << a;
        if (e.shownWhen) {
            conditionalItems_.append({a, e.shownWhen});
            a->setVisible(e.shownWhen());
        }
        if (e.needsComPort) {
            directLoaderItem_ = a;
            // Enabled by OpenComPort once the serial port is open.
            a->setEnabled(false);
        }
    }
}

void TfrmMain::giveAccessKeys(QWidget* menuOrBar) {
    QList<QAction*> items;
    std::vector<std::string> captions;
    for (QAction* a : menuOrBar->actions()) {
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        items << a;
        captions.push_back(a->text().toStdString());
    }
    const std::vector<std::string> keyed = WithAccessKeys(captions);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString text = QString::fromStdString(keyed[static_cast<size_t>(i)]);
        if (items[i]->text() != text)
            items[i]->setText(text);
        if (QMenu* sub = items[i]->menu())
            giveAccessKeys(sub);
    }
}

void TfrmMain::disableModuleItems(const QString& module, const QString& why) {
    const QString text = "Not available: " + why;
    for (QAction* a : moduleItems_.value(module)) {
        available_[a] = false;
        a->setEnabled(false);
        a->setToolTip(text);
        a->setStatusTip(text);
        if (auto* menu = qobject_cast<QMenu*>(a->parent()))
            menu->setToolTipsVisible(true);
    }
}

void TfrmMain::setLinkItems(bool enabled) {
    for (QAction* a : linkItems_)
        a->setEnabled(enabled && available_.value(a, false));
}

void TfrmMain::showConditionalItems() {
    for (const auto& [a, shown] : conditionalItems_)
        a->setVisible(shown());
}

void TfrmMain::setPane(QLabel* pane, const QString& text, const QString& colour, bool strikeOut) {
    pane->setText(text);
    QFont f = pane->font();
    f.setBold(false);
    f.setItalic(false);
    f.setStrikeOut(strikeOut);
    pane->setFont(f);
    pane->setStyleSheet(QString("color: %1;").arg(colour));
    // Room for the whole text at the desktop's font (the pane's own size hint can lag behind a larger
    // desktop font), within the pane's maximum.
    pane->setMinimumWidth(std::min(pane->maximumWidth(), statusBar()->fontMetrics().horizontalAdvance(text) +
                                                             2 * pane->frameWidth() + 8));
}

void TfrmMain::Timer_StartupTimer() {
    markStartupPhase("startup-timer-fired");
    ctx_.usb().ErrorReportEnabled = false;
    Timer_Startup->stop();
    ctx_.dataFileName = FormTempFiles();
    // A new program folder gets the default SWR calibration files the settings name.
    InstallDefaultCalibrationFiles();
    Timer_USBstatus->start();
    // The first poll goes out now rather than one status period later, so the link shows at once.
    Timer_USBstatusTimer();
    ctx_.tickSoon();
    OpenComPort();
}

void TfrmMain::Timer_USBstatusTimer() {
    if (!ClosingDown)
        Request(SlotPollUsbStatus);
}

void TfrmMain::PollUsbStatus() {
    StatusPollResult r = tarnix::PollUsbStatus(
        ctx_.usb(), ctx_.scheduler(), ctx_.needVersion, [this](const StatusPollResult& link) {
            RzStatusPane_left->setText(QString::fromStdString(link.leftText));
            emit ctx_.statusPollAnswered();
        });
    RzStatusPane_left->setText(QString::fromStdString(r.leftText));
    RzStatusPane_left->setToolTip(r.linkUp ? QString()
                                           : QString::fromStdString(r.leftText) + "\n\n" + NoKelvoxHelp);
    showConditionalItems();
    if (r.kelvoxText) {
        setPane(RzStatusPane_Kelvox, QString::fromStdString(*r.kelvoxText), "black");
        emit ctx_.controllerReady();
    }
    if (r.clearKelvox)
        RzStatusPane_Kelvox->clear();
    setLinkItems(r.linkUp);
}

void TfrmMain::ToggleMox() {
    ctx_.toggleMox();
}

bool TfrmMain::VantorFolderExists() {
    return ctx_.vantorFolderExists();
}

void TfrmMain::ShowWebPage(const QString& url) {
    if (WebPageOpener())
        WebPageOpener()(url);
}

void TfrmMain::OpenComPort() {
    ctx_.openComPort();
}

void TfrmMain::showComPort(const QString& name, ComPortState state) {
    const bool open = state == ComPortState::Open;
    if (directLoaderItem_)
        directLoaderItem_->setEnabled(open && available_.value(directLoaderItem_, false));
    if (state == ComPortState::None) {
        setPane(RzStatusPane_COM, "No COM port", "red");
    } else if (open) {
        setPane(RzStatusPane_left, RzStatusPane_left->text(), "black");
        setPane(RzStatusPane_COM, name, "black");
    } else {
        setPane(RzStatusPane_COM, name, "red", true);
    }
}

void TfrmMain::closeEvent(QCloseEvent* e) {
    // Not in the middle of an exchange (a close from File > Exit while the display flash runs, or
    // from a signal while an operation lets messages run): the status bar says so, and the close
    // runs, this same way, when the exchange has ended.
    if (linkGuard().open()) {
        e->ignore();
        ctx_.linkRules().closeAfterTransaction(this);
        return;
    }
    ClosingDown = true;
    keepWindowPlace(*this, ctx_.settings(), WindowPlace::Main);
    // The transmitter goes back to receive before anything else closes: nobody is left to release it.
    ctx_.releaseTransmitter("the main window closes");
    // Open windows go after their own delays; the program does not wait for them.
    ctx_.windows().closeWindows();
    e->accept();
}

} // namespace tarnix
