/*
 * Keeps a single browser window alive through the global frmWeb. ShowWebWindow creates it only
 * when frmWeb is empty, and NavigateTo shows it, places it from the settings and loads the
 * address. The window deletes itself on close, and both closeEvent and the destructor clear frmWeb
 * so the next call builds a fresh window. Pages load through a private profile that has no HTTP
 * cache and no persistent cookies. The bar's buttons lead either to the view's own slots or to
 * navigate(), which is the single path into WB->load. LayoutWebBar re-fits the URL row and the
 * page area whenever the width changes.
 */
#include "update/UfrmWeb.h"

#include "shell/UIniData.h"
#include "shell/WindowPlace.h"
#include "update/HelpTopics.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>

namespace tarnix {

TfrmWeb* frmWeb = nullptr;

namespace {

// Bar geometry in pixels: the button row starts at y 4, each row is 26 high, and the URL box
// starts at x 40 after its label.
constexpr int BarTop = 4;
constexpr int RowHeight = 26;
constexpr int UrlLeft = 40;

// Bar buttons are not auto-default, so Return in the URL box reaches returnPressed rather than
// pressing a button.
QPushButton* barButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfrmWeb::TfrmWeb(Settings& settings, QWidget* owner)
    : QWidget(owner, Qt::Window), RzEdit_URL(new QLineEdit(this)),
      RzBitBtn_URLexec(barButton(this, "RzBitBtn_URLexec", "Go")),
      RzBitBtn_Back(barButton(this, "RzBitBtn_Back", "Back")),
      RzBitBtn_Forward(barButton(this, "RzBitBtn_Forward", "Forward")),
      RzBitBtn_Kelvoxhome(barButton(this, "RzBitBtn_Kelvoxhome", "Kelvox home")),
      RzBitBtn_Search(barButton(this, "RzBitBtn_Search", "Search")),
      RzBitBtn_Home(barButton(this, "RzBitBtn_Home", "Home")),
      RzBitBtn_Refresh(barButton(this, "RzBitBtn_Refresh", "Refresh")),
      RzBitBtn_Stop(barButton(this, "RzBitBtn_Stop", "Stop")),
      RzBitBtn_Print(barButton(this, "RzBitBtn_Print", "Print")),
      RzBitBtn_Close(barButton(this, "RzBitBtn_Close", "Close")), settings_(settings) {
    setObjectName("frmWeb");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Kelvox/TARNIX - web browser");
    RzEdit_URL->setObjectName("RzEdit_URL");
    auto* urlLabel = new QLabel("URL", this);
    urlLabel->setObjectName("RzLabel_URL");
    urlLabel->setBuddy(RzEdit_URL);
    RzEdit_URL->setAccessibleName("Address");
    urlLabel->setGeometry(8, BarTop + RowHeight + 4, UrlLeft - 10, RowHeight - 4);

    // Every page comes from the network, never from a cache, and none is kept on disk.
    profile_ = new QWebEngineProfile(this);
    profile_->setHttpCacheType(QWebEngineProfile::NoCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // The page is parented to WB and built on profile_, which is why the destructor must remove WB
    // before the profile goes with the window's children.
    WB = new QWebEngineView(this);
    WB->setObjectName("WB");
    WB->setAccessibleName("Web page");
    WB->setPage(new QWebEnginePage(profile_, WB));
    WB->setAcceptDrops(true);

    // Buttons are laid left to right from x 8, each as wide as its text plus 24, with a 4 pixel
    // gap: a 40 pixel text gives a 64 wide button and the next one starts 68 further on.
    int x = 8;
    for (QPushButton* b : {RzBitBtn_Back, RzBitBtn_Forward, RzBitBtn_Kelvoxhome, RzBitBtn_Search,
                           RzBitBtn_Home, RzBitBtn_Refresh, RzBitBtn_Stop, RzBitBtn_Print}) {
        const int w = b->fontMetrics().horizontalAdvance(b->text()) + 24;
        b->setGeometry(x, BarTop, w, RowHeight);
        x += w + 4;
    }

    connect(RzEdit_URL, &QLineEdit::returnPressed, this, &TfrmWeb::RzBitBtn_URLexecClick);
    connect(RzBitBtn_URLexec, &QPushButton::clicked, this, &TfrmWeb::RzBitBtn_URLexecClick);
    // With no history to go to, back and forward do nothing.
    connect(RzBitBtn_Back, &QPushButton::clicked, WB, &QWebEngineView::back);
    connect(RzBitBtn_Forward, &QPushButton::clicked, WB, &QWebEngineView::forward);
    connect(RzBitBtn_Kelvoxhome, &QPushButton::clicked, this, &TfrmWeb::RzBitBtn_KelvoxhomeClick);
    connect(RzBitBtn_Search, &QPushButton::clicked, this,
            [this] { navigate(QUrl(QString::fromStdString(projectSearchPage()))); });
    connect(RzBitBtn_Home, &QPushButton::clicked, this,
            [this] { navigate(QUrl(QString::fromStdString(projectHomePage()))); });
    connect(RzBitBtn_Refresh, &QPushButton::clicked, WB, &QWebEngineView::reload);
    connect(RzBitBtn_Stop, &QPushButton::clicked, WB, &QWebEngineView::stop);
    connect(RzBitBtn_Print, &QPushButton::clicked, this, &TfrmWeb::RzBitBtn_PrintClick);
    connect(RzBitBtn_Close, &QPushButton::clicked, this, &QWidget::close);
    // The address reached (after redirections too) goes into the URL box.
    connect(WB, &QWebEngineView::printFinished, this, [this](bool) { printer_.reset(); });
    connect(WB, &QWebEngineView::urlChanged, this,
            [this](const QUrl& u) { RzEdit_URL->setText(u.toString()); });
    // This is the first size from the saved settings; NavigateTo later places the window again
    // through placeWindow.
    resize(settings_.reg().WebWidth, settings_.reg().WebHeight);
}

TfrmWeb::~TfrmWeb() {
    // The page goes before the profile it was made with.
    delete WB;
    WB = nullptr;
    if (frmWeb == this)
        frmWeb = nullptr;
}

// For a width of 800 the URL box spans 40 to 730, Go sits at 737, Close at 741, and the page
// starts at y 66, taking the rest of the height (never negative).
void TfrmWeb::LayoutWebBar() {
    const int w = width();
    const int urlWidth = w - 110;
    RzEdit_URL->setGeometry(UrlLeft, BarTop + RowHeight + 4, urlWidth, RowHeight - 2);
    RzBitBtn_URLexec->setGeometry(urlWidth + 47, BarTop + RowHeight + 3, 50, RowHeight);
    RzBitBtn_Close->setGeometry(w - 59, BarTop, 50, RowHeight);
    const int top = BarTop + 2 * RowHeight + 10;
    WB->setGeometry(0, top, w, std::max(0, height() - top));
}

void TfrmWeb::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    LayoutWebBar();
}

void TfrmWeb::NavigateTo(const QString& url) {
    show();
    // Without a primary screen, a 1024 by 768 screen is assumed for the saved web coordinates.
    QSize screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1024, 768);
    settings_.LoadWebCoordinates(screen.width(), screen.height());
    // Placement and layout follow show(), so the geometry applies to the visible window.
    placeWindow(*this, settings_, WindowPlace::Web);
    LayoutWebBar();
    navigate(QUrl::fromUserInput(url));
    raise();
    activateWindow();
}

void TfrmWeb::navigate(const QUrl& url) {
    WB->load(url);
}

void TfrmWeb::RzBitBtn_URLexecClick() {
    // Text that is no address becomes one (a host name gets its scheme).
    navigate(QUrl::fromUserInput(RzEdit_URL->text()));
}

void TfrmWeb::RzBitBtn_KelvoxhomeClick() {
    navigate(QUrl(QString::fromStdString(projectMainPage())));
}

void TfrmWeb::RzBitBtn_PrintClick() {
    // Only one print job runs at a time, because printer_ is set until printFinished or a
    // cancelled dialog releases it.
    if (printer_)
        return; // the last page is still printing
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer_.get(), this);
    if (dialog.exec() != QDialog::Accepted) {
        printer_.reset();
        return;
    }
    // The page prints in the background; the printer goes when it is done.
    WB->print(printer_.get());
}

void TfrmWeb::closeEvent(QCloseEvent* e) {
    // The window's place is stored before it closes; with WA_DeleteOnClose it is deleted
    // afterwards.
    keepWindowPlace(*this, settings_, WindowPlace::Web);
    QCoreApplication::processEvents();
    if (frmWeb == this)
        frmWeb = nullptr;
    e->accept();
}

TfrmWeb* ShowWebWindow(Settings& settings, QWidget* owner, const QString& url) {
    // An existing window is reused, so a second link loads into the same window.
    if (!frmWeb)
        frmWeb = new TfrmWeb(settings, owner);
    frmWeb->NavigateTo(url);
    return frmWeb;
}

} // namespace tarnix
