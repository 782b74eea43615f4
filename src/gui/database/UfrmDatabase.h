#pragma once
// The users' project database browser: one grid row per project with its builder, dates and hardware,
// the description and comments as preview text under each row, sorting by any column, grouping by a
// hardware column, the project's URL as a link and a printout of the focused project. Read-only.
#include "database/ProjectDb.h"
#include "database/ProjectQueries.h"
#include "shell/WindowRegistry.h"

#include <QPersistentModelIndex>
#include <QWidget>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace tarnix {

class AppContext;
class TfrmDatabase;

// The browser, once created (it is only hidden when closed).
extern TfrmDatabase* frmDatabase;

class TfrmDatabase : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDatabase(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmDatabase() override;

    // What the menu item does: the password, then the browser (created once), shown and filled.
    static void Menu_projectDBClick(AppContext& ctx);
    // Opened first (and whenever it would lie partly off the screen): its size, bounded by the
    // screen's free area, frame included, and centred on it.
    void placeOnScreen();
    static constexpr QSize PreferredSize{1100, 640};

    void OpenProjectBrowser();
    void LoadProjectComments();
    void RzBitBtn_UpClick();
    void RzBitBtn_downClick();
    void RzBitBtn_printSelectedClick();
    void RzBitBtn_clodeClick();
    void dxDBGrid_projectsReloadGroupList();
    void dxDBGrid_projectsChangeNodeEx();

    // The grid's columns, in band order; the hardware columns are the ones that can be grouped by.
    enum Column {
        ColUsername,
        ColName,
        ColCallsign,
        ColTitle,
        ColStartdate,
        ColQsodate,
        ColController,
        ColVantorpcbs,
        ColEncoder,
        ColDisplay,
        ColTouchpanel,
        ColEncoders8,
        ColBpf,
        ColMixer,
        ColRoofer,
        ColUrl,
        ColId,
        ColDescription,
        ColComments,
        ColumnCount
    };
    static bool groupable(int column);
    // Groups by a column (-1: no grouping); a column that is not a hardware column is refused.
    bool GroupBy(int column);
    int groupColumn() const { return groupColumn_; }
    void SortBy(int column, Qt::SortOrder order);

    // The focused project (nullptr when the focus is on a group or nothing).
    const ProjectRecord* focusedProject() const;
    // The preview text of a project's row, as the grid shows it.
    QString previewOf(long long id) const;
    // Focuses the project with that id; false when it is not in the grid.
    bool focusProject(long long id);

    ProjectDatabase& database() { return *database_; }
    std::vector<ProjectRecord> Projects;
    std::unique_ptr<ProjectComments> Comments; // the comments cache, while the browser is open

    QLabel* RzLabel_groupPanel;
    QComboBox* GroupPanel;
    QTreeView* dxDBGrid_projects;
    QStandardItemModel* Model;
    QLabel* RzURLLabel_url;
    QPushButton* RzBitBtn_Up;
    QPushButton* RzBitBtn_down;
    QPushButton* RzBitBtn_printSelected;
    QPushButton* RzBitBtn_clode;

    // Roles of the grid's items: the project index in Projects (rows), the raw preview (preview rows).
    static constexpr int ProjectRole = Qt::UserRole + 1;
    static constexpr int PreviewRole = Qt::UserRole + 2;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    bool placed_ = false;
    void rebuild();
    QList<QStandardItem*> rowItems(size_t index) const;
    QString cellText(const ProjectRecord& p, int column) const;
    void FormClose();
    void moveFocus(int step);

    AppContext& ctx_;
    std::unique_ptr<ProjectDatabase> database_;
    QPersistentModelIndex focusedPreview_; // the preview drawn in the focused row's colours
    int groupColumn_ = -1;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

// The "Users' projects browser" item.
WindowEntry projectsBrowserEntry();

} // namespace tarnix
