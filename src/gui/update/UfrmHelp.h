#pragma once
// The help window: the program's help collection with its contents and index beside the page. One
// window, created on first use and gone when closed; Help buttons and context numbers open their page
// in it.
#include <QTextBrowser>
#include <QWidget>

class QHelpEngine;
class QLineEdit;
class QListWidget;
class QTabWidget;

namespace tarnix {

// Shows pages of the help collection (and its images) by their qthelp addresses.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    HelpBrowser(QHelpEngine* engine, QWidget* parent);
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QHelpEngine* engine_;
};

class TfrmHelp : public QWidget {
    Q_OBJECT
public:
    explicit TfrmHelp(QWidget* owner);
    ~TfrmHelp() override;

    // Shows the window and the page at the address (a qthelp address of the collection).
    void ShowPage(const QString& url);
    // False when the collection could not be opened (the window then says so in its page).
    bool collectionOk() const { return ok_; }
    // Shows the window with its Search tab, the query field ready for typing.
    void ShowSearch();
    // Searches the pages' text for every word of the query and lists the pages found, best first.
    void Search(const QString& query);

    QTabWidget* PageControl;
    QLineEdit* Edit_Search;
    QListWidget* List_SearchResults;
    HelpBrowser* Viewer;

private:
    QHelpEngine* engine_;
    bool ok_ = false;
    QWidget* searchTab_ = nullptr;
};

extern TfrmHelp* frmHelp;

// Creates the help window when there is none and shows the page.
TfrmHelp* ShowHelpWindow(QWidget* owner, const QString& url);
// Creates the help window when there is none and shows its search.
TfrmHelp* ShowHelpSearch(QWidget* owner);
// Shows the help page of a window class, or of a context number.
void ShowWindowHelp(QWidget* owner, const QString& windowClass);
void ShowHelpContext(QWidget* owner, int context);

} // namespace tarnix
