/*
 * The project browser window. It keeps the rows from the database in Projects and rebuilds a tree
 * model from them on every sort, grouping or reload. A project row may have one child preview row
 * that spans the width. Every item carries its project's index into Projects under ProjectRole,
 * which focus, printing and preview colouring read back; the focused project is restored by id
 * after a rebuild. The menu asks for the password, then reuses the single frmDatabase window,
 * which makes a new connection at each opening. Closing hides the window and drops the comments
 * cache. The file also builds the window-list entry and its tour steps.
 */
#include "database/UfrmDatabase.h"

#include "base/Messages.h"
#include "database/UfrmDBRtf.h"
#include "database/UfrmDBpassword.h"
#include "shell/AppContext.h"
#include "shell/UIniData.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace tarnix {

// The single browser the menu reuses; the destructor clears it.
TfrmDatabase* frmDatabase = nullptr;

namespace {

// Indexed by column number in cellText, GroupBy and the group captions, so the order must follow
// the Col constants.
const char* const kHeaders[TfrmDatabase::ColumnCount] = {
    "username",  "name",        "callsign",   "project title",
    "startdate", "qsodate",     "controller", "vantorpcbs",
    "encoder",   "display",     "touchpanel", "encoders8",
    "bpf",       "mixer",       "roofer",     "URL of project description on a website",
    "id",        "description", "comments"};

const QColor kFocusBack(240, 236, 224);
const QColor kMaroon(128, 0, 0);

// Coded columns show CodeText and sort and group by their number instead of their text.
std::optional<CodeColumn> codeOf(int column) {
    switch (column) {
    case TfrmDatabase::ColController:
        return CodeColumn::Controller;
    case TfrmDatabase::ColVantorpcbs:
        return CodeColumn::VantorPcbs;
    case TfrmDatabase::ColEncoder:
        return CodeColumn::Encoder;
    case TfrmDatabase::ColDisplay:
        return CodeColumn::Display;
    case TfrmDatabase::ColEncoders8:
        return CodeColumn::Encoders8;
    case TfrmDatabase::ColBpf:
        return CodeColumn::Bpf;
    default:
        return std::nullopt;
    }
}

// Each browser its own connection name, so that two browsers (the tour makes a second) never share one.
QString connectionName() {
    // The counter only grows: the first browser gets "tarnix-browser-1" and a later probe gets
    // "tarnix-browser-2".
    static int n = 0;
    return "tarnix-browser-" + QString::number(++n);
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Line breaks of the stored texts (CR LF, or the preview's LF CR) shown as line breaks.
QString shownLines(QString s) {
    // CR LF is replaced first, so "a\r\nb" becomes one break, "a\nb", instead of two.
    s.replace("\r\n", "\n").replace("\n\r", "\n").replace('\r', '\n');
    return s;
}

} // namespace

TfrmDatabase::TfrmDatabase(AppContext& ctx, QWidget* parent) : QWidget(parent, Qt::Window), ctx_(ctx) {
    setObjectName("frmDatabase");
    setWindowTitle("TARNIX  -  Project database browser");
    resize(PreferredSize);
    // Settings are loaded before the connection object is made; the connection is not opened until
    // OpenProjectBrowser.
    ctx_.settings().LoadDatabaseSettings();
    database_ = std::make_unique<ProjectDatabase>(ctx_.reg().Database, connectionName());

    RzLabel_groupPanel = new QLabel("Group by:", this);
    RzLabel_groupPanel->setObjectName("RzLabel_groupPanel");
    GroupPanel = new QComboBox(this);
    GroupPanel->setObjectName("GroupPanel");
    // Data -1 means no grouping, matching groupColumn_ < 0; the other items carry their column
    // number for GroupBy.
    GroupPanel->addItem("(no grouping)", -1);
    for (int c = 0; c < ColumnCount; ++c)
        if (groupable(c))
            GroupPanel->addItem(kHeaders[c], c);

    Model = new QStandardItemModel(0, ColumnCount, this);
    QStringList headers;
    for (const char* h : kHeaders)
        headers << h;
    Model->setHorizontalHeaderLabels(headers);
    dxDBGrid_projects = new QTreeView(this);
    dxDBGrid_projects->setObjectName("dxDBGrid_projects");
    dxDBGrid_projects->setAccessibleName("Projects");
    dxDBGrid_projects->setModel(Model);
    dxDBGrid_projects->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dxDBGrid_projects->setSelectionBehavior(QAbstractItemView::SelectRows);
    dxDBGrid_projects->setSelectionMode(QAbstractItemView::SingleSelection);
    dxDBGrid_projects->setUniformRowHeights(false);
    dxDBGrid_projects->setRootIsDecorated(false);
    dxDBGrid_projects->setAlternatingRowColors(false);
    dxDBGrid_projects->header()->setSectionsClickable(true);
    dxDBGrid_projects->header()->setSortIndicatorShown(true);
    // Id, description and comments stay in the model for sorting and lookups but are not shown as
    // columns.
    for (int c : {int(ColId), int(ColDescription), int(ColComments)})
        dxDBGrid_projects->setColumnHidden(c, true);
    // The focused row on a light stone colour with navy text.
    QPalette pal = dxDBGrid_projects->palette();
    pal.setColor(QPalette::Highlight, kFocusBack);
    pal.setColor(QPalette::HighlightedText, QColor(Qt::darkBlue));
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    dxDBGrid_projects->setPalette(pal);

    RzURLLabel_url = new QLabel(this);
    RzURLLabel_url->setObjectName("RzURLLabel_url");
    RzURLLabel_url->setTextFormat(Qt::RichText);
    RzURLLabel_url->setOpenExternalLinks(true);
    RzBitBtn_Up = new QPushButton("Up", this);
    RzBitBtn_Up->setObjectName("RzBitBtn_Up");
    RzBitBtn_down = new QPushButton("Down", this);
    RzBitBtn_down->setObjectName("RzBitBtn_down");
    RzBitBtn_printSelected = new QPushButton("Print selected project", this);
    RzBitBtn_printSelected->setObjectName("RzBitBtn_printSelected");
    RzBitBtn_clode = new QPushButton("Close", this);
    RzBitBtn_clode->setObjectName("RzBitBtn_clode");

    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(RzLabel_groupPanel);
    top->addWidget(GroupPanel);
    top->addStretch(1);
    v->addLayout(top);
    v->addWidget(dxDBGrid_projects, 1);
    v->addWidget(RzURLLabel_url);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(RzBitBtn_Up);
    buttons->addWidget(RzBitBtn_down);
    buttons->addStretch(1);
    buttons->addWidget(RzBitBtn_printSelected);
    buttons->addWidget(RzBitBtn_clode);
    v->addLayout(buttons);

    // activated fires only on user choices, so the setCurrentIndex inside GroupBy does not call
    // GroupBy again.
    connect(GroupPanel, &QComboBox::activated, this,
            [this](int i) { GroupBy(GroupPanel->itemData(i).toInt()); });
    connect(dxDBGrid_projects->header(), &QHeaderView::sectionClicked, this, [this](int c) {
        // Clicking the current ascending column flips it to descending. Any other click starts
        // ascending.
        SortBy(c, c == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                       : Qt::AscendingOrder);
    });
    connect(dxDBGrid_projects->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { dxDBGrid_projectsChangeNodeEx(); });
    connect(RzBitBtn_Up, &QPushButton::clicked, this, [this] { RzBitBtn_UpClick(); });
    connect(RzBitBtn_down, &QPushButton::clicked, this, [this] { RzBitBtn_downClick(); });
    connect(RzBitBtn_printSelected, &QPushButton::clicked, this, [this] { RzBitBtn_printSelectedClick(); });
    connect(RzBitBtn_clode, &QPushButton::clicked, this, [this] { RzBitBtn_clodeClick(); });
    dxDBGrid_projectsReloadGroupList();
}

TfrmDatabase::~TfrmDatabase() {
    if (frmDatabase == this)
        frmDatabase = nullptr;
}

void TfrmDatabase::Menu_projectDBClick(AppContext& ctx) {
    {
        // The password dialog is destroyed before the browser shows. Cancelling leaves an existing
        // browser as it was.
        TfrmDBpassword password(ctx.mainWindow());
        if (password.exec() != QDialog::Accepted)
            return;
    }
    if (!frmDatabase)
        frmDatabase = new TfrmDatabase(ctx, ctx.mainWindow());
    frmDatabase->placeOnScreen();
    frmDatabase->show();
    frmDatabase->raise();
    frmDatabase->OpenProjectBrowser();
}

// The first call sizes and centres the window. Later calls leave it where the user put it while
// the framed window still fits. For example, a 1024x600 work area limits it to 1008x552 before
// centring.
void TfrmDatabase::placeOnScreen() {
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Room for the window manager's frame and title bar, which the geometry does not count.
    const QSize frame(16, 48);
    const QRect framed(pos(), size() + frame);
    if (placed_ && available.contains(framed))
        return; // where the user left it
    placed_ = true;
    resize(PreferredSize.boundedTo(available.size() - frame));
    QRect r(QPoint(), size() + frame);
    r.moveCenter(available.center());
    move(r.topLeft());
}

bool TfrmDatabase::groupable(int column) {
    // Only columns numbered from ColController to ColBpf, plus mixer and roofer, can be grouped.
    return (column >= ColController && column <= ColBpf) || column == ColMixer || column == ColRoofer;
}

void TfrmDatabase::OpenProjectBrowser() {
    // A new comments cache replaces the one FormClose dropped. It is filled before the rows are
    // built so the previews can use it.
    Comments = std::make_unique<ProjectComments>();
    RzURLLabel_url->clear();
    // Settings changed since the last opening (another server) take effect now.
    ctx_.settings().LoadDatabaseSettings();
    database_ = std::make_unique<ProjectDatabase>(ctx_.reg().Database, connectionName());
    LoadProjectComments();
    std::string error;
    const auto rows = database_->LoadProjects(&error);
    // If the project query fails, Projects keeps its earlier rows, and the error is shown after
    // the rebuild.
    if (rows)
        Projects = *rows;
    rebuild();
    if (!rows)
        messages().error(error);
}

void TfrmDatabase::LoadProjectComments() {
    std::string error;
    const auto c = database_->LoadProjectComments(&error);
    // A failed comments query is silent; the previews then show only descriptions.
    if (c && Comments)
        *Comments = *c;
}

QString TfrmDatabase::cellText(const ProjectRecord& p, int column) const {
    // Coded columns are handled before the switch, so the switch only covers text columns.
    if (const auto code = codeOf(column))
        return qs(CodeText(*code, p.code(*code)));
    switch (column) {
    case ColUsername:
        return qs(p.username);
    case ColName:
        return qs(p.name);
    case ColCallsign:
        return qs(p.callsign);
    case ColTitle:
        return qs(p.title);
    case ColStartdate:
        return qs(p.startdate);
    case ColQsodate:
        return qs(p.qsodate);
    case ColTouchpanel:
        return qs(p.touchpanel);
    case ColMixer:
        return qs(p.mixer);
    case ColRoofer:
        return qs(p.roofer);
    case ColUrl:
        return qs(p.url);
    case ColId:
        return QString::number(p.id);
    case ColDescription:
        return qs(p.description);
    case ColComments:
        return qs(p.comments);
    default:
        return {};
    }
}

QList<QStandardItem*> TfrmDatabase::rowItems(size_t index) const {
    const ProjectRecord& p = Projects[index];
    QList<QStandardItem*> row;
    for (int c = 0; c < ColumnCount; ++c) {
        auto* item = new QStandardItem(cellText(p, c));
        // Every cell stores the project's index, so a click in any column finds the record.
        item->setData(qlonglong(index), ProjectRole);
        if (c == ColUsername || c == ColName || c == ColCallsign || c == ColTitle) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
            item->setForeground(c == ColTitle ? QColor(Qt::blue) : kMaroon);
        }
        row << item;
    }
    const std::string comments = Comments ? Comments->lookup(p.id) : std::string();
    const QString preview = qs(PreviewText(p.description, comments));
    // The preview child is added only when PreviewText returns text. It keeps the raw text in
    // PreviewRole and shows the line-broken form.
    if (!preview.isEmpty()) {
        auto* item = new QStandardItem(shownLines(preview));
        item->setData(preview, PreviewRole);
        item->setData(qlonglong(index), ProjectRole);
        item->setForeground(Qt::black);
        row.front()->appendRow(item);
    }
    return row;
}

void TfrmDatabase::rebuild() {
    // The focused id is taken before the rows are removed, because focusedProject reads the model.
    const ProjectRecord* before = focusedProject();
    const long long focusedId = before ? before->id : -1;
    Model->removeRows(0, Model->rowCount());
    std::vector<size_t> order(Projects.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (sortColumn_ >= 0) {
        // A stable sort over indices keeps query order for equal keys.
        std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
            const ProjectRecord &x = Projects[a], &y = Projects[b];
            // Codes compare as numbers, so 2 comes before 10; ids below do the same, and other
            // columns use locale-aware text.
            if (const auto code = codeOf(sortColumn_))
                return sortOrder_ == Qt::AscendingOrder ? x.code(*code) < y.code(*code)
                                                        : y.code(*code) < x.code(*code);
            if (sortColumn_ == ColId)
                return sortOrder_ == Qt::AscendingOrder ? x.id < y.id : y.id < x.id;
            const int r = QString::localeAwareCompare(cellText(x, sortColumn_), cellText(y, sortColumn_));
            return sortOrder_ == Qt::AscendingOrder ? r < 0 : r > 0;
        });
    }
    if (groupColumn_ < 0) {
        dxDBGrid_projects->setRootIsDecorated(false);
        for (size_t i : order)
            Model->appendRow(rowItems(i));
    } else {
        dxDBGrid_projects->setRootIsDecorated(true);
        // Groups in the order of their values (codes by number), projects in sort order within.
        std::map<std::pair<int, QString>, std::vector<size_t>> groups;
        const auto code = codeOf(groupColumn_);
        for (size_t i : order) {
            const ProjectRecord& p = Projects[i];
            groups[{code ? p.code(*code) : 0, cellText(p, groupColumn_)}].push_back(i);
        }
        for (const auto& [key, members] : groups) {
            auto* group = new QStandardItem(
                QString("%1 : %2 (%3)").arg(kHeaders[groupColumn_], key.second).arg(members.size()));
            QFont f = group->font();
            f.setBold(true);
            group->setFont(f);
            QList<QStandardItem*> row{group};
            // Filler items give the group row the full column count.
            for (int c = 1; c < ColumnCount; ++c)
                row << new QStandardItem;
            Model->appendRow(row);
            for (size_t i : members)
                group->appendRow(rowItems(i));
        }
    }
    // Preview rows span the grid's width.
    std::function<void(const QModelIndex&)> span = [&](const QModelIndex& parent) {
        for (int r = 0; r < Model->rowCount(parent); ++r) {
            const QModelIndex i = Model->index(r, 0, parent);
            if (i.data(PreviewRole).isValid())
                dxDBGrid_projects->setFirstColumnSpanned(r, parent, true);
            else if (groupColumn_ >= 0 && !i.data(ProjectRole).isValid())
                dxDBGrid_projects->setFirstColumnSpanned(r, parent, true);
            span(i);
        }
    };
    span(QModelIndex());
    dxDBGrid_projects->expandAll();
    dxDBGrid_projects->header()->setSortIndicator(sortColumn_, sortOrder_);
    for (int c : {int(ColUsername), int(ColName), int(ColCallsign), int(ColTitle)})
        dxDBGrid_projects->resizeColumnToContents(c);
    // Focus returns to the earlier project. Otherwise it goes to the first project in sort order,
    // which when grouped may not be the first row shown.
    if (focusedId < 0 || !focusProject(focusedId)) {
        if (!Projects.empty())
            focusProject(Projects[order.front()].id);
    }
    dxDBGrid_projectsReloadGroupList();
}

bool TfrmDatabase::GroupBy(int column) {
    // -1 clears the grouping; a column that cannot be grouped is refused with no change.
    if (column >= 0 && !groupable(column))
        return false;
    groupColumn_ = column;
    // Keeps the combo in step when GroupBy is called from code.
    const int i = GroupPanel->findData(column);
    if (i >= 0)
        GroupPanel->setCurrentIndex(i);
    rebuild();
    return true;
}

void TfrmDatabase::SortBy(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount)
        return;
    sortColumn_ = column;
    sortOrder_ = order;
    rebuild();
}

void TfrmDatabase::dxDBGrid_projectsReloadGroupList() {
    // Up and Down walk only top-level rows, so they are off while the grid is grouped.
    const bool ungrouped = groupColumn_ < 0;
    RzBitBtn_Up->setEnabled(ungrouped);
    RzBitBtn_down->setEnabled(ungrouped);
}

const ProjectRecord* TfrmDatabase::focusedProject() const {
    const QModelIndex i = dxDBGrid_projects->currentIndex();
    // Group headers carry no ProjectRole, so they give nullptr, as does an index outside Projects.
    const QVariant v = i.siblingAtColumn(0).data(ProjectRole);
    if (!v.isValid() || v.toULongLong() >= Projects.size())
        return nullptr;
    return &Projects[size_t(v.toULongLong())];
}

QString TfrmDatabase::previewOf(long long id) const {
    // Searches the whole tree for the preview row of that project id.
    std::function<QString(const QModelIndex&)> find = [&](const QModelIndex& parent) -> QString {
        for (int r = 0; r < Model->rowCount(parent); ++r) {
            const QModelIndex i = Model->index(r, 0, parent);
            const QVariant preview = i.data(PreviewRole);
            const QVariant project = i.data(ProjectRole);
            if (preview.isValid() && project.isValid() && Projects[size_t(project.toULongLong())].id == id)
                return preview.toString();
            const QString inner = find(i);
            if (!inner.isNull())
                return inner;
        }
        return QString();
    };
    const QString found = find(QModelIndex());
    // A project with no preview gives an empty string rather than a null QString.
    return found.isNull() ? QString("") : found;
}

bool TfrmDatabase::focusProject(long long id) {
    std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& parent) -> QModelIndex {
        for (int r = 0; r < Model->rowCount(parent); ++r) {
            const QModelIndex i = Model->index(r, 0, parent);
            const QVariant project = i.data(ProjectRole);
            // Preview rows also carry ProjectRole, so they are skipped to land on the project row
            // itself.
            if (!i.data(PreviewRole).isValid() && project.isValid() &&
                Projects[size_t(project.toULongLong())].id == id)
                return i;
            const QModelIndex inner = find(i);
            if (inner.isValid())
                return inner;
        }
        return {};
    };
    const QModelIndex i = find(QModelIndex());
    if (!i.isValid())
        return false;
    dxDBGrid_projects->setCurrentIndex(i);
    dxDBGrid_projects->scrollTo(i);
    return true;
}

void TfrmDatabase::dxDBGrid_projectsChangeNodeEx() {
    const QModelIndex current = dxDBGrid_projects->currentIndex();
    // A preview row hands the focus to its project's row.
    if (current.isValid() && current.siblingAtColumn(0).data(PreviewRole).isValid()) {
        // Moving to the parent fires currentChanged again, and that call does the rest for the
        // project row.
        dxDBGrid_projects->setCurrentIndex(current.parent());
        return;
    }
    // The focused row's preview on the focused row's colours, the others black on white.
    if (QStandardItem* last = Model->itemFromIndex(focusedPreview_)) {
        last->setBackground(Qt::white);
        last->setForeground(Qt::black);
    }
    focusedPreview_ = QPersistentModelIndex();
    if (QStandardItem* row = Model->itemFromIndex(current.siblingAtColumn(0)); row && row->rowCount() > 0) {
        QStandardItem* preview = row->child(0);
        if (preview->data(PreviewRole).isValid()) {
            preview->setBackground(kFocusBack);
            preview->setForeground(QColor(Qt::darkBlue));
            focusedPreview_ = preview->index();
        }
    }
    const ProjectRecord* p = focusedProject();
    if (!p || p->url.empty()) {
        RzURLLabel_url->clear();
        return;
    }
    // The URL is HTML-escaped before it goes into the rich-text label; OpensAsLink decides whether
    // it becomes a link.
    const QString url = qs(p->url).toHtmlEscaped();
    if (OpensAsLink(p->url))
        RzURLLabel_url->setText("<a href=\"" + url + "\">" + url + "</a>");
    else
        RzURLLabel_url->setText(url); // shown, never opened
    RzURLLabel_url->setToolTip(qs(p->url));
}

void TfrmDatabase::moveFocus(int step) {
    if (groupColumn_ >= 0)
        return;
    // With no current row, row is -1: Down goes to row 0 and Up does nothing. At either end the
    // focus stays put.
    const int row = dxDBGrid_projects->currentIndex().isValid()
                        ? dxDBGrid_projects->currentIndex().siblingAtColumn(0).row()
                        : -1;
    const int next = row + step;
    if (next < 0 || next >= Model->rowCount())
        return;
    dxDBGrid_projects->setCurrentIndex(Model->index(next, 0));
}

void TfrmDatabase::RzBitBtn_UpClick() {
    moveFocus(-1);
}

void TfrmDatabase::RzBitBtn_downClick() {
    moveFocus(1);
}

void TfrmDatabase::RzBitBtn_printSelectedClick() {
    const ProjectRecord* p = focusedProject();
    // A modal printout that borrows this browser's connection. With no focused project the id is
    // -1.
    TfrmDBRtf w(ctx_, this);
    w.PrepareProjectPrintout(*database_, p ? p->id : -1);
    w.exec();
}

void TfrmDatabase::RzBitBtn_clodeClick() {
    close();
}

void TfrmDatabase::closeEvent(QCloseEvent* e) {
    FormClose();
    e->accept(); // hidden, not destroyed: the next opening reuses the window
}

void TfrmDatabase::FormClose() {
    // The projects stay loaded; only the comments cache is released until the next opening.
    Comments.reset();
}

namespace {

// The tour shows the browser only when its server answers (the demo starts one when mariadbd is
// installed); otherwise its stops are skipped with a note instead of an error box.
bool tourServerAnswers(AppContext& ctx) {
    ctx.settings().LoadDatabaseSettings();
    // The probe has its own connection name and is destroyed at the end of the function, so the
    // browser gets a separate connection.
    ProjectDatabase probe(ctx.reg().Database, connectionName());
    std::string error;
    if (probe.open(&error))
        return true;
    std::fprintf(stderr, "tour: the project database browser is skipped: %s\n", error.c_str());
    return false;
}

} // namespace

WindowEntry projectsBrowserEntry() {
    WindowEntry e;
    e.windowClass = "TfrmDatabase";
    e.place = "Menu_Database";
    e.item = "MI_ProjectsBrowser";
    e.caption = "Users' projects browser";
    e.open = [](AppContext& c) { TfrmDatabase::Menu_projectDBClick(c); };
    e.requestClose = [] {
        if (frmDatabase)
            frmDatabase->close();
    };
    // The password dialog, then the browser filled from the configured server (the demo's own server
    // under --demo) with the printout of its first project.
    e.tour = {
        {"TfrmDBpassword", [](AppContext& c) -> QWidget* { return new TfrmDBpassword(c.mainWindow()); }},
        {"TfrmDatabase",
         [](AppContext& c) -> QWidget* {
             if (!tourServerAnswers(c))
                 return nullptr;
             auto* w = new TfrmDatabase(c, c.mainWindow());
             w->OpenProjectBrowser();
             return w;
         }},
        {"TfrmDBRtf", [](AppContext& c) -> QWidget* {
             if (!tourServerAnswers(c))
                 return nullptr;
             // A browser without a parent loads the rows and is deleted once the printout is
             // built, since the printout keeps no pointer to its connection after
             // PrepareProjectPrintout.
             auto* db = new TfrmDatabase(c, nullptr);
             db->OpenProjectBrowser();
             auto* w = new TfrmDBRtf(c, c.mainWindow());
             if (!db->Projects.empty())
                 w->PrepareProjectPrintout(db->database(), db->Projects.front().id);
             delete db;
             w->resize(760, 700);
             return w;
         }}};
    return e;
}

} // namespace tarnix
