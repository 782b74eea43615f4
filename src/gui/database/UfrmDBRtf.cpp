/*
 * The printout window for one project. It reuses TfrmRtf's editor and sets its own caption and
 * file name. PrepareProjectPrintout() borrows the browser's connection only while the document is
 * built with the controls disabled. BuildProjectPrintout() loads the record, writes RTF into the
 * scratch file and loads that file back into the editor.
 */
#include "database/UfrmDBRtf.h"

#include "base/Messages.h"
#include "database/ProjectQueries.h"
#include "shell/Globals.h"
#include "shell/UIniData.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QTextEdit>

namespace tarnix {

TfrmDBRtf::TfrmDBRtf(AppContext& ctx, QWidget* parent) : TfrmRtf(ctx, parent) {
    setObjectName("frmDBRtf");
    CaptionPrefix = " TARNIX - Database record printing: [ ";
    CreditText = "Project printout from the builders' database, printed by Tarnix";
    setFileName(FileName);
}

void TfrmDBRtf::PrepareProjectPrintout(ProjectDatabase& database, long long projectId) {
    database_ = &database;
    projectId_ = projectId;
    DBRichText.BaseFontSize = 9;
    DBRichText.FontName = "Ariel";
    enableControls(false);
    BuildProjectPrintout();
    enableControls(true);
    database_ = nullptr; // the browser's connection is only borrowed for the build
}

void TfrmDBRtf::BuildProjectPrintout() {
    StatusPane->clear();
    // Tabs are one date-string wide, so date columns in the printout line up.
    DBRichText.TabUnit = QFontMetrics(QApplication::font()).horizontalAdvance("23/12/2004");
    FontName->setCurrentIndex(-1);
    DBRichText.DateText =
        QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
    std::optional<ProjectRecord> project;
    // With no database set, the printout is built without a record. A failed query stops here
    // after its error is shown.
    if (database_) {
        std::string error;
        const auto found = database_->LoadProject(projectId_, &error);
        if (!found) {
            messages().error(error);
            return;
        }
        project = *found;
    }
    try {
        BuildProjectPrintoutText(DBRichText, project, printInColour(), scratchFile());
    } catch (const std::exception&) {
        messages().warning("Error creating RTF file");
        return;
    }
    LoadBuiltDocument(scratchFile());
}

} // namespace tarnix
