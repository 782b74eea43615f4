#pragma once
#include <QMainWindow>
#include <QMap>
#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;

namespace tarnix {

class AppContext;
enum class ComPortState;
struct WindowEntry;

// The MDI frame: menus and tool bar (built from the window registry), the status bar, the start-up
// and status timers. The program's state lives in the application context it is given.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmMain() override;

    AppContext& context() const { return ctx_; }

    // Requests and withdraws a transaction (the "W" / "X" of the slot).
    void Request(int slot);
    void Withdraw(int slot);

    bool VantorFolderExists();
    void ShowWebPage(const QString& url);
    void OpenComPort();
    void ClearUsbQueue();
    // True while the serial port to the DSP is open.
    bool ComPortOpen() const;

    // The size of a first start (no settings file yet): the whole menu bar and every status pane
    // shown, within the available part of the screen.
    QSize FirstRunSize(const QRect& available) const;

    // Where ShowWebPage sends the address; the system browser unless replaced (tests).
    static std::function<void(const QString&)>& WebPageOpener();

    QMdiArea* mdiArea() const { return mdiArea_; }
    QAction* action(const QString& objectName) const;

    bool ClosingDown = false;

    QLabel* RzStatusPane_left;
    QLabel* RzStatusPane_Kelvox;
    QLabel* RzStatusPane_COM;
    QLabel* RzClockStatus1;
    QToolButton* RzBitBtn_Debug = nullptr;
    QToolButton* RzBitBtn_DSP = nullptr;
    QToolButton* RzBitBtn_DDS = nullptr;
    QTimer* Timer_Startup;
    QTimer* Timer_USBstatus;
    QTimer* Timer_USBqueue; // the context's scheduler tick
    QMenu* Menu_Window = nullptr;

    // The menu items and buttons that follow the link state.
    QList<QAction*> LinkDependentItems() const { return linkItems_; }

public slots:
    void Timer_StartupTimer();
    void Timer_USBstatusTimer();
    void PollUsbStatus();
    void ToggleMox();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildMenus();
    void buildHelpMenu();
    void buildToolBar();
    void buildStatusBar();
    void useFirstRunSize();
    void addRegistryItems();
    // Access keys for a menu bar's menus or a menu's items (and its submenus'), distinct in each.
    void giveAccessKeys(QWidget* menuOrBar);
    QAction* addItem(QMenu* menu, const QString& caption, const QString& name, std::function<void()> action,
                     bool available = true);
    void runEntry(const WindowEntry& e);
    void setLinkItems(bool enabled);
    void showConditionalItems();
    // The items whose window lives in a module that is missing or failed: disabled, saying why.
    void disableModuleItems(const QString& module, const QString& why);
    void setPane(QLabel* pane, const QString& text, const QString& colour, bool strikeOut = false);
    void showComPort(const QString& name, ComPortState state);

    AppContext& ctx_;
    QMdiArea* mdiArea_;
    QToolBar* toolBar_ = nullptr;
    QList<QAction*> linkItems_;
    QMap<QAction*, bool> available_;             // items whose window exists in this build
    QMap<QString, QList<QAction*>> moduleItems_; // the items of each module's windows
    QAction* directLoaderItem_ = nullptr;
    QList<QPair<QAction*, std::function<bool()>>> conditionalItems_; // shown while their test holds
    QTimer* clockTimer_;
};

} // namespace tarnix
