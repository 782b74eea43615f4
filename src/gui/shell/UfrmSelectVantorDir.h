#pragma once
#include <QDialog>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QTimer;
class QTreeView;

namespace tarnix {

class Settings;

// Choice of the Vantor folder, the folder of the DSP software files.
class TfrmSelectVantorDir : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelectVantorDir(Settings& settings, QWidget* parent = nullptr);

    QString CurrentPath() const;
    // Moves the folder list to a folder; false when it does not exist.
    bool SetPath(const QString& path);

    QComboBox* DriveCombo;
    QTreeView* DirectoryListBox1;
    QLabel* RzLabel_Dir;

protected:
    void showEvent(QShowEvent* e) override;

private slots:
    void AcceptClick();
    void DriveChanged(int index);

private:
    // Selects the current folder, opens its parents and scrolls it into the middle of the tree.
    void revealCurrent();

    Settings& settings_;
    QFileSystemModel* model_;
    QTimer* scrollTimer_; // scrolls to the folder once the rows have settled
    QString current_;
    bool following_ = true;
};

} // namespace tarnix
