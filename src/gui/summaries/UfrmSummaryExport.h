#pragma once
// " Export the summary as a *.RTF file to another program": where the document goes and what is
// started with it.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class QFileSystemModel;

namespace tarnix {

class Settings;

class TfrmSummaryExport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSummaryExport(Settings& settings, QWidget* parent = nullptr);

    void PrepareExport();
    void UpdateCommandLabel();
    void RzEdit_ExportFileChange();
    void RzBitBtn_ExecuteClick();
    void RzBitBtn_SaveClick();
    void RzBitBtn_ExitClick();

    // The folder chosen in the tree.
    QString folder() const;
    void setFolder(const QString& folder);

    // Results: empty unless Execute was used.
    QString ExportProgram, ExportParameters, ExportPath;

    QTreeView* RzShellTree_Folder;
    QLineEdit* RzEdit_ExportFile;
    QLineEdit* Text_before;
    QLineEdit* Text_after;
    QLabel* RzLabel_Command;
    QPushButton* RzBitBtn_Execute;
    QPushButton* RzBitBtn_Save;
    QPushButton* RzBitBtn_Exit;
    QPushButton* RzBitBtn_Help;

private:
    Settings& settings_;
    QFileSystemModel* model_;
    QString folder_;
    bool changing_ = false;
};

} // namespace tarnix
