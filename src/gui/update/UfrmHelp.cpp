#include "update/UfrmHelp.h"

#include "base/BuildTree.h"
#include "base/Files.h"
#include "update/HelpTopics.h"

#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace tarnix {

TfrmHelp* frmHelp = nullptr;

QString helpCollectionPath() {
    if (const QByteArray v = qgetenv("TARNIX_HELP"); !v.isEmpty())
        return QString::fromLocal8Bit(v);
    const std::string share = shareFolder();
    // A build reads its share/ from the source tree; its help collection is built into the build tree.
    auto same = [](std::string a, std::string b) {
        while (a.size() > 1 && a.back() == '/')
            a.pop_back();
        while (b.size() > 1 && b.back() == '/')
            b.pop_back();
        return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
    };
    if (same(share, buildtree::kSourceShare))
        return QString::fromStdString(joinPath(buildtree::kBuildDir, "help/tarnix.qhc"));
    return QString::fromStdString(joinPath(share, "help/tarnix.qhc"));
}

HelpBrowser::HelpBrowser(QHelpEngine* engine, QWidget* parent) : QTextBrowser(parent), engine_(engine) {
    setOpenLinks(true);
    setOpenExternalLinks(false);
}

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
    PageControl->addTab(contents, "Contents");
    PageControl->addTab(index, "Index");

    Viewer = new HelpBrowser(engine_, this);
    Viewer->setObjectName("Viewer");
    Viewer->setAccessibleName("Help page");
    Viewer->setTabChangesFocus(true); // Tab goes on to the contents, not from link to link
    auto* split = new QSplitter(this);
    split->addWidget(PageControl);
    split->addWidget(Viewer);
    split->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(split);

    connect(contents, &QHelpContentWidget::linkActivated, Viewer,
            [this](const QUrl& u) { Viewer->setSource(u); });
    connect(index, &QHelpIndexWidget::documentActivated, Viewer,
            [this](const QHelpLink& link, const QString&) { Viewer->setSource(link.url); });
    connect(index, &QHelpIndexWidget::documentsActivated, Viewer,
            [this](const QList<QHelpLink>& links, const QString&) {
                if (!links.isEmpty())
                    Viewer->setSource(links.first().url);
            });
    // The contents open one level deep once the engine has read them.
    connect(engine_->contentModel(), &QHelpContentModel::contentsCreated, contents,
            [contents] { contents->expandToDepth(0); });
    // The contents show where the page lies.
    connect(Viewer, &QTextBrowser::sourceChanged, contents, [contents](const QUrl& u) {
        const QModelIndex i = contents->indexOf(u);
        if (i.isValid())
            contents->setCurrentIndex(i);
    });
    if (!ok_)
        Viewer->setHtml(QString("<p>The help collection %1 cannot be opened.</p>").arg(helpCollectionPath()));
    resize(900, 640);
}

TfrmHelp::~TfrmHelp() {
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
