#pragma once
// "Compare parameter files": two parameter files (or a file and its .BAK) side by side, one row per
// parameter in both tables, every cell that differs highlighted in both. The same comparison as
// "tarnix-cli params diff".
#include "config/UParams.h"
#include "dsp/ParamCompare.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <set>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace tarnix {

// One side of the comparison: the rows are the parameters either file defines (or only those that
// differ), the same rows on both sides.
class ParamCompareModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        No,
        Name,
        User,
        SsbGreen,
        SsbYellow,
        SsbRed,
        CwGreen,
        CwYellow,
        CwRed,
        Min,
        Max,
        X,
        Page,
        Columns
    };
    ParamCompareModel(const TParams& set, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    // The rows (parameter numbers) and the cells that differ (parameter, column).
    void show(std::vector<int> params, std::set<std::pair<int, int>> differing);
    bool differs(int row, int column) const;

private:
    const TParams& set_;
    std::vector<int> params_;
    std::set<std::pair<int, int>> differing_;
};

class TfrmParamCompare : public QDialog {
    Q_OBJECT
public:
    // Starts with the two files given (b empty: a's .BAK) and compares them at once.
    TfrmParamCompare(const QString& a, const QString& b, QWidget* parent = nullptr);

    QLineEdit* Edit_FileA;
    QLineEdit* Edit_FileB;
    QPushButton* RzBitBtn_BrowseA;
    QPushButton* RzBitBtn_BrowseB;
    QPushButton* RzBitBtn_AgainstBak; // B := A's .BAK
    QPushButton* RzBitBtn_Compare;
    QCheckBox* RzChBox_OnlyDifferences;
    QLabel* RzLabel_Summary; // "3 differences", "The files are equal", or why a file does not read
    QTableView* Grid_A;
    QTableView* Grid_B;
    QPushButton* RzBitBtn_Help;
    QPushButton* RzBitBtn_Close;
    ParamCompareModel* ModelA;
    ParamCompareModel* ModelB;

    // Reads both files and shows them; false when one does not read (the summary says why).
    bool Compare();
    const std::vector<ParamFileDifference>& differences() const { return differences_; }

private:
    void showRows();
    void browse(QLineEdit* edit);

    TParams a_{"", ""}, b_{"", ""};
    std::vector<ParamFileDifference> differences_;
};

} // namespace tarnix
