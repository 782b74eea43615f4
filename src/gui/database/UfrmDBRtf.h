#pragma once
// The printout of one project of the users' database: the summary window's editor, tool bar, ruler,
// menus, printing and export, with the document built from the project's record.
#include "database/UDBRichText.h"
#include "summaries/UfrmRtf.h"

namespace tarnix {

class ProjectDatabase;

class TfrmDBRtf : public TfrmRtf {
    Q_OBJECT
public:
    explicit TfrmDBRtf(AppContext& ctx, QWidget* parent = nullptr);

    // Builds the printout of the project (the grid's focused row) read from the database.
    void PrepareProjectPrintout(ProjectDatabase& database, long long projectId);
    void BuildProjectPrintout();

    TDBRichText DBRichText;

private:
    ProjectDatabase* database_ = nullptr;
    long long projectId_ = 0;
};

} // namespace tarnix
