/*
 * Runs the program's help in one window. A Qt help engine reads the help collection; its contents
 * and index widgets and a search tab share a tab control beside a browser that loads pages from
 * the engine. Contents links, index entries and search results all end by setting the viewer's
 * source. Each source change moves the contents selection back to that page. The window deletes
 * itself when closed, so the global pointer is cleared in the destructor; the free functions
 * create the window when the pointer is null and otherwise reuse it.
 */
#include "update/UfrmHelp.h"

#include "shell/HelpLink.h"
#include "update/HelpSearch.h"
#include "update/HelpTopics.h"

#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tarnix {

// The open help window, or null; set by the Show functions and cleared when that window is
// destroyed.
TfrmHelp* frmHelp = nullptr;

HelpBrowser::HelpBrowser(QHelpEngine* engine, QWidget* parent) : QTextBrowser(parent), engine_(engine) {
    setOpenLinks(true);
    setOpenExternalLinks(false);
}

// Addresses with the qthelp scheme come from the collection's stored files, so a page's pictures
// load the same way as the page; any other address falls to QTextBrowser's own loading.
QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    if (name.scheme() == "qthelp")
        return engine_->fileData(name);
    return QTextBrowser::loadResource(type, name);
}

TfrmHelp::TfrmHelp(QWidget* owner)
    : QWidget(owner, Qt::Window), engine_(new QHelpEngine(helpCollectionPath(), this)) {
    setObjectName("frmHelp");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("TARNIX help");
    engine_->setReadOnly(true);
    // The collection counts as usable only when its data can be read and it registers at least one
    // documentation; otherwise ShowPage keeps the error page and Search lists nothing.
    ok_ = engine_->setupData() && !engine_->registeredDocumentations().isEmpty();

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    PageControl->setAccessibleName("Contents and index");
    QHelpContentWidget* contents = engine_->contentWidget();
    contents->setObjectName("TreeView_Contents");
    contents->setAccessibleName("Contents");
    QHelpIndexWidget* index = engine_->indexWidget();
    index->setObjectName("ListView_Index");
    index->setAccessibleName("Index");
    PageControl->addTab(contents, "&Contents");
    PageControl->addTab(index, "&Index");

    // The search: every word of the query in a page's text; Return searches, a result opens its page.
    searchTab_ = new QWidget(PageControl);
    auto* searchLabel = new QLabel("&Words to find:", searchTab_);
    Edit_Search = new QLineEdit(searchTab_);
    Edit_Search->setObjectName("Edit_Search");
    Edit_Search->setClearButtonEnabled(true);
    searchLabel->setBuddy(Edit_Search);
    List_SearchResults = new QListWidget(searchTab_);
    List_SearchResults->setObjectName("List_SearchResults");
    auto* searchLayout = new QVBoxLayout(searchTab_);
    searchLayout->setContentsMargins(2, 2, 2, 2);
    searchLayout->addWidget(searchLabel);
    searchLayout->addWidget(Edit_Search);
    searchLayout->addWidget(List_SearchResults);
    PageControl->addTab(searchTab_, "&Search");
    connect(Edit_Search, &QLineEdit::returnPressed, this, [this] { Search(Edit_Search->text()); });
    connect(List_SearchResults, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (const QUrl u = item->data(Qt::UserRole).toUrl(); u.isValid())
            Viewer->setSource(u);
    });

    Viewer = new HelpBrowser(engine_, this);
    Viewer->setObjectName("Viewer");
    Viewer->setAccessibleName("Help page");
    Viewer->setTabChangesFocus(true); // Tab goes on to the contents, not from link to link
    auto* split = new QSplitter(this);
    split->addWidget(PageControl);
    split->addWidget(Viewer);
    split->setStretchFactor(1, 3);
    // The page has room for the widest picture a page shows, inside a numbered step's indent.
    const int contentsWidth = 260;
    const int pageWidth = HelpPictureWidth + 80;
    split->setSizes({contentsWidth, pageWidth});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(split);

    connect(contents, &QHelpContentWidget::linkActivated, Viewer,
            [this](const QUrl& u) { Viewer->setSource(u); });
    connect(index, &QHelpIndexWidget::documentActivated, Viewer,
            [this](const QHelpLink& link, const QString&) { Viewer->setSource(link.url); });
    connect(index, &QHelpIndexWidget::documentsActivated, Viewer,
            [this](const QList<QHelpLink>& links, const QString&) {
                // An index keyword with several pages opens the first one; an empty list opens
                // nothing.
                if (!links.isEmpty())
                    Viewer->setSource(links.first().url);
            });
    // The contents open two levels deep (the tasks shown) once the engine has read them.
    connect(engine_->contentModel(), &QHelpContentModel::contentsCreated, contents,
            [contents] { contents->expandToDepth(1); });
    // The contents show where the page lies.
    connect(Viewer, &QTextBrowser::sourceChanged, contents, [contents](const QUrl& u) {
        const QModelIndex i = contents->indexOf(u);
        if (i.isValid())
            contents->setCurrentIndex(i);
    });
    if (!ok_)
        Viewer->setHtml(QString("<p>The help collection %1 cannot be opened.</p>").arg(helpCollectionPath()));
    // The width adds the splitter handle and 8 for the layout's two 4-pixel margins, so the panes
    // open at the sizes set above.
    resize(contentsWidth + pageWidth + split->handleWidth() + 8, 640);
}

TfrmHelp::~TfrmHelp() {
    // Cleared only when this is the registered window, so a window made some other way cannot null
    // the pointer of the shown one.
    if (frmHelp == this)
        frmHelp = nullptr;
}

void TfrmHelp::ShowPage(const QString& url) {
    show();
    raise();
    activateWindow();
    if (ok_)
        Viewer->setSource(QUrl(url));
}

void TfrmHelp::ShowSearch() {
    show();
    raise();
    activateWindow();
    PageControl->setCurrentWidget(searchTab_);
    Edit_Search->setFocus();
    Edit_Search->selectAll();
}

void TfrmHelp::Search(const QString& query) {
    List_SearchResults->clear();
    // A query given from code is put into the field, so the field matches the list; the compare
    // skips a needless setText when the query came from typing.
    if (Edit_Search->text() != query)
        Edit_Search->setText(query);
    if (!ok_)
        return;
    // Each search reads every html file of every registered documentation in full, keyed by its
    // address.
    std::vector<HelpPage> pages;
    for (const QString& ns : engine_->registeredDocumentations())
        for (const QUrl& u : engine_->files(ns, QString(), "html"))
            pages.push_back({u.toString().toStdString(), engine_->fileData(u).toStdString()});
    const std::vector<HelpHit> hits = searchHelp(pages, query.toStdString());
    for (const HelpHit& h : hits) {
        auto* item = new QListWidgetItem(QString::fromStdString(h.title), List_SearchResults);
        item->setData(Qt::UserRole, QUrl(QString::fromStdString(h.name)));
        item->setToolTip(item->text());
    }
    // A blank query with no hits leaves the list empty; a real query with no hits gets a line
    // without flags and without an address, so activating it opens nothing.
    if (hits.empty() && !query.trimmed().isEmpty()) {
        auto* none =
            new QListWidgetItem(QString("No page holds \"%1\".").arg(query.trimmed()), List_SearchResults);
        none->setFlags(Qt::NoItemFlags);
    } else if (!hits.empty()) {
        // Otherwise the best hit is selected and its page opened at once.
        List_SearchResults->setCurrentRow(0);
        Viewer->setSource(List_SearchResults->item(0)->data(Qt::UserRole).toUrl());
    }
}

TfrmHelp* ShowHelpSearch(QWidget* owner) {
    if (!frmHelp) {
        frmHelp = new TfrmHelp(owner);
        // A new window first opens the help window's own page, so the viewer is not blank beside
        // the search; an existing window keeps its page.
        frmHelp->ShowPage(QString::fromStdString(helpPageForWindow("TfrmHelp")));
    }
    frmHelp->ShowSearch();
    return frmHelp;
}

TfrmHelp* ShowHelpWindow(QWidget* owner, const QString& url) {
    if (!frmHelp)
        frmHelp = new TfrmHelp(owner);
    frmHelp->ShowPage(url);
    return frmHelp;
}

void ShowWindowHelp(QWidget* owner, const QString& windowClass) {
    ShowHelpWindow(owner, QString::fromStdString(helpPageForWindow(windowClass.toStdString())));
}

void ShowHelpContext(QWidget* owner, int context) {
    ShowHelpWindow(owner, QString::fromStdString(helpPageForContext(context)));
}

} // namespace tarnix
