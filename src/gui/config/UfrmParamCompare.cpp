/*
 * Builds the side-by-side comparison of two parameter files. Compare reads each file on its own
 * into a_ or b_ and takes their differences from CompareParamSets. showRows turns those
 * differences into marked (parameter, column) cells and a row list. Both models get the same rows
 * and marks, so row i is the same parameter on each side. Each model reads its TParams by
 * reference whenever a cell is drawn, so the sets must be refilled before show is called. The
 * grids' scroll bars and clicked rows are kept in step.
 */
#include "config/UfrmParamCompare.h"

#include "dsp/DspControl.h"
#include "shell/HelpLink.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace tarnix {

namespace {

// Background of every marked cell, on both sides.
const QColor Differs(0xFF, 0xF0, 0x80);

// The column of a difference's "what" and mode.
int columnOf(const ParamFileDifference& d) {
    if (d.what == "name")
        return ParamCompareModel::Name;
    if (d.what == "user#")
        return ParamCompareModel::User;
    if (d.what == "min")
        return ParamCompareModel::Min;
    if (d.what == "max")
        return ParamCompareModel::Max;
    if (d.what == "x")
        return ParamCompareModel::X;
    if (d.what == "page")
        return ParamCompareModel::Page;
    // Set values carry a mode group and a colour, each counted from 1; for example, mode group 2
    // with colour 3 gives SsbGreen + 3 + 2, which is CwRed.
    if (d.colour > 0)
        return ParamCompareModel::SsbGreen + (d.modeGroup - 1) * 3 + (d.colour - 1);
    return -1; // "defined": the whole row
}

} // namespace

ParamCompareModel::ParamCompareModel(const TParams& set, QObject* parent)
    : QAbstractTableModel(parent), set_(set) {}

int ParamCompareModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the root has rows, one for each parameter number in params_.
    return parent.isValid() ? 0 : static_cast<int>(params_.size());
}

int ParamCompareModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Columns;
}

QVariant ParamCompareModel::headerData(int section, Qt::Orientation o, int role) const {
    // Must stay in the order of the Column enum, since section indexes it directly.
    static const char* const titles[Columns] = {"No",   "Parameter name", "User#", "SSB G", "SSB Y", "SSB R",
                                                "CW G", "CW Y",           "CW R",  "Min",   "Max",   "x",
                                                "Page"};
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= Columns)
        return {};
    return titles[section];
}

bool ParamCompareModel::differs(int row, int column) const {
    // Uses at(), so a row beyond the shown list throws; data() checks the row before it gets here.
    const int p = params_.at(static_cast<size_t>(row));
    // A cell differs when its own column is marked or when the parameter carries -1, the whole-row
    // mark.
    return differing_.count({p, column}) || differing_.count({p, -1});
}

QVariant ParamCompareModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int p = params_[static_cast<size_t>(index.row())];
    const int c = index.column();
    if (role == Qt::BackgroundRole && differs(index.row(), c))
        return Differs;
    if (role == Qt::FontRole && differs(index.row(), c)) {
        QFont f;
        f.setBold(true);
        return f;
    }
    // Everything except the name is right-aligned, so the numbers line up.
    if (role == Qt::TextAlignmentRole && c != Name)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    // The number is shown even when this file lacks the parameter, so a parameter defined only on
    // the other side still has a numbered, otherwise empty row here.
    if (c == No)
        return p;
    if (set_.Names[p].empty())
        return {}; // this file does not define it
    switch (c) {
    case Name:
        return QString::fromStdString(set_.Names[p]);
    case User:
        return set_.UserNo[p];
    case Min:
        return set_.MinValue[p];
    case Max:
        return set_.MaxValue[p];
    case X:
        return QString::fromStdString(MultiplierText(set_.Multiplier[p]));
    case Page:
        return set_.Page[p];
    default: {
        // For example, column CwYellow (7) gives k = 4, so colour k % 3 + 1 = 2 and mode group k /
        // 3 + 1 = 2.
        const int k = c - SsbGreen; // SSB green, yellow, red, CW green, yellow, red
        const int v = set_.SetValues[p][SetIndex(k % 3 + 1, k / 3 + 1)];
        // Formatted with the parameter's multiplier, as the x column shows it.
        return QString::fromStdString(DspValueText(set_.Multiplier[p], v));
    }
    }
}

void ParamCompareModel::show(std::vector<int> params, std::set<std::pair<int, int>> differing) {
    // Rows and marks change together, so a full reset replaces both at once.
    beginResetModel();
    params_ = std::move(params);
    differing_ = std::move(differing);
    endResetModel();
}

TfrmParamCompare::TfrmParamCompare(const QString& a, const QString& b, QWidget* parent) : QDialog(parent) {
    setObjectName("frmParamCompare");
    setWindowTitle("Compare parameter files");
    auto* top = new QVBoxLayout(this);
    auto* files = new QGridLayout;
    top->addLayout(files);
    // Builds one file row: caption, edit and browse button; the caption's text without its colon
    // ("A" or "B") names the side in the accessible names.
    auto fileRow = [&](int row, const char* label, QLineEdit*& edit, const char* editName,
                       QPushButton*& browse, const char* browseName) {
        auto* caption = new QLabel(label, this);
        files->addWidget(caption, row, 0);
        edit = new QLineEdit(this);
        edit->setObjectName(editName);
        caption->setBuddy(edit);
        const QString side = QString(label).remove(':');
        edit->setAccessibleName("File " + side);
        files->addWidget(edit, row, 1);
        browse = new QPushButton("...", this);
        browse->setObjectName(browseName);
        browse->setAutoDefault(false);
        browse->setAccessibleName("Browse for file " + side);
        browse->setMaximumWidth(32);
        files->addWidget(browse, row, 2);
    };
    fileRow(0, "A:", Edit_FileA, "Edit_FileA", RzBitBtn_BrowseA, "RzBitBtn_BrowseA");
    fileRow(1, "B:", Edit_FileB, "Edit_FileB", RzBitBtn_BrowseB, "RzBitBtn_BrowseB");
    // Sits at the end of B's row, because it fills B from A.
    RzBitBtn_AgainstBak = new QPushButton("A's .BAK", this);
    RzBitBtn_AgainstBak->setObjectName("RzBitBtn_AgainstBak");
    RzBitBtn_AgainstBak->setAutoDefault(false);
    files->addWidget(RzBitBtn_AgainstBak, 1, 3);

    auto* bar = new QHBoxLayout;
    top->addLayout(bar);
    RzBitBtn_Compare = new QPushButton("Compare", this);
    RzBitBtn_Compare->setObjectName("RzBitBtn_Compare");
    // Enter in a file name compares (nothing is written).
    RzBitBtn_Compare->setDefault(true);
    RzChBox_OnlyDifferences = new QCheckBox("Only differences", this);
    RzChBox_OnlyDifferences->setObjectName("RzChBox_OnlyDifferences");
    RzLabel_Summary = new QLabel(this);
    RzLabel_Summary->setObjectName("RzLabel_Summary");
    RzLabel_Summary->setWordWrap(true);
    bar->addWidget(RzBitBtn_Compare);
    bar->addWidget(RzChBox_OnlyDifferences);
    bar->addWidget(RzLabel_Summary, 1);

    auto* sides = new QHBoxLayout;
    top->addLayout(sides, 1);
    // The models keep references to a_ and b_, which are members and so live as long as the
    // dialog; they are still empty until Compare reads them.
    ModelA = new ParamCompareModel(a_, this);
    ModelB = new ParamCompareModel(b_, this);
    auto grid = [this, sides](const char* name, ParamCompareModel* model) {
        auto* v = new QTableView(this);
        v->setObjectName(name);
        v->setModel(model);
        v->verticalHeader()->hide();
        v->verticalHeader()->setDefaultSectionSize(18);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setTabKeyNavigation(false);
        // The last letter of the object name ("A" or "B") names the side.
        v->setAccessibleName(QString("Parameters of file %1").arg(QString(name).back()));
        v->setColumnWidth(ParamCompareModel::No, 30);
        v->setColumnWidth(ParamCompareModel::Name, 140);
        // The six set-value columns are 50 wide, and the other narrow columns are 40.
        for (int c = ParamCompareModel::User; c < ParamCompareModel::Columns; ++c)
            v->setColumnWidth(c, c >= ParamCompareModel::SsbGreen && c <= ParamCompareModel::CwRed ? 50 : 40);
        sides->addWidget(v, 1);
        return v;
    };
    Grid_A = grid("Grid_A", ModelA);
    Grid_B = grid("Grid_B", ModelB);
    // The two sides scroll and select together, row beside row.
    connect(Grid_A->verticalScrollBar(), &QScrollBar::valueChanged, Grid_B->verticalScrollBar(),
            &QScrollBar::setValue);
    // The connections in both directions do not loop, because setValue emits valueChanged only
    // when the value really changes.
    connect(Grid_B->verticalScrollBar(), &QScrollBar::valueChanged, Grid_A->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(Grid_A->horizontalScrollBar(), &QScrollBar::valueChanged, Grid_B->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(Grid_B->horizontalScrollBar(), &QScrollBar::valueChanged, Grid_A->horizontalScrollBar(),
            &QScrollBar::setValue);
    // The rows are shared, so selecting the clicked row in the other grid picks the same parameter
    // there.
    connect(Grid_A, &QTableView::clicked, this, [this](const QModelIndex& i) { Grid_B->selectRow(i.row()); });
    connect(Grid_B, &QTableView::clicked, this, [this](const QModelIndex& i) { Grid_A->selectRow(i.row()); });

    RzBitBtn_Help = new QPushButton("Help", this);
    RzBitBtn_Help->setObjectName("RzBitBtn_Help");
    RzBitBtn_Help->setAutoDefault(false);
    BindHelpButton(RzBitBtn_Help, "TfrmParamCompare");
    RzBitBtn_Close = new QPushButton("Close", this);
    RzBitBtn_Close->setObjectName("RzBitBtn_Close");
    RzBitBtn_Close->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(RzBitBtn_Help);
    bottom->addWidget(RzBitBtn_Close);
    top->addLayout(bottom);

    connect(RzBitBtn_BrowseA, &QPushButton::clicked, this, [this] { browse(Edit_FileA); });
    connect(RzBitBtn_BrowseB, &QPushButton::clicked, this, [this] { browse(Edit_FileB); });
    // Points B at A's backup and compares at once.
    connect(RzBitBtn_AgainstBak, &QPushButton::clicked, this, [this] {
        Edit_FileB->setText(QString::fromStdString(BackupPath(Edit_FileA->text().toStdString())));
        Compare();
    });
    connect(RzBitBtn_Compare, &QPushButton::clicked, this, &TfrmParamCompare::Compare);
    // Toggling only filters again from differences_; neither file is read again.
    connect(RzChBox_OnlyDifferences, &QCheckBox::toggled, this, [this] { showRows(); });
    connect(RzBitBtn_Close, &QPushButton::clicked, this, &QDialog::accept);

    Edit_FileA->setText(a);
    // With A given and B empty, B becomes A's backup path; when both are empty, B stays empty.
    Edit_FileB->setText(b.isEmpty() && !a.isEmpty() ? QString::fromStdString(BackupPath(a.toStdString()))
                                                    : b);
    resize(1280, 640);
    // With no A, nothing is compared until the user picks files.
    if (!a.isEmpty())
        Compare();
}

void TfrmParamCompare::browse(QLineEdit* edit) {
    const QString path =
        QFileDialog::getOpenFileName(this, "Parameter file", QFileInfo(edit->text()).path(),
                                     "Parameter files (*.kvq *.KVQ *.bak *.BAK);;All files (*)");
    // A cancelled dialog gives an empty path and leaves the edit and the result unchanged.
    if (!path.isEmpty()) {
        edit->setText(path);
        Compare();
    }
}

bool TfrmParamCompare::Compare() {
    // Cleared first, so a comparison that fails leaves no earlier differences for showRows or
    // differences().
    differences_.clear();
    Diagnostics found;
    a_.ResetSet();
    b_.ResetSet();
    // A file that does not read is said; the other one, when it reads, is still shown on its side.
    QStringList problems;
    // Each side lists its own defined parameters. These lists are used only when a file fails, so
    // then the rows need not line up and no cells are marked.
    std::vector<int> shown[2];
    int side = 0;
    for (auto [edit, set] : {std::pair{Edit_FileA, &a_}, std::pair{Edit_FileB, &b_}}) {
        const std::string path = edit->text().trimmed().toStdString();
        // found gathers the conversion diagnostics of both files; a returned problem means the
        // file did not read.
        if (auto problem = ReadParamFileAlone(path, *set, found)) {
            QString why = QString::fromStdString(problem->reason);
            // A line of 0 or less adds no line number to the reason.
            if (problem->line > 0)
                why += QString(" (line %1)").arg(problem->line);
            problems << why;
        } else {
            // Parameter numbers run from 1 to ParamCount; an empty name means the file does not
            // define that parameter.
            for (int p = 1; p <= ParamCount; ++p)
                if (!set->Names[p].empty())
                    shown[side].push_back(p);
        }
        ++side;
    }
    // All reasons show together in red, one per line, while the side that did read is still
    // listed.
    if (!problems.isEmpty()) {
        RzLabel_Summary->setStyleSheet("color: red;");
        RzLabel_Summary->setText(problems.join("\n"));
        ModelA->show(shown[0], {});
        ModelB->show(shown[1], {});
        return false;
    }
    // Fields that do not convert keep the previous line's value; that is worth a word beside the result.
    differences_ = CompareParamSets(a_, b_);
    // Clears the red left by an earlier failure.
    RzLabel_Summary->setStyleSheet(QString());
    // For example, 0 differences gives "The files are equal.", 1 gives "1 difference." and 3 gives
    // "3 differences.".
    QString summary = differences_.empty()       ? QString("The files are equal.")
                      : differences_.size() == 1 ? QString("1 difference.")
                                                 : QString("%1 differences.").arg(differences_.size());
    // The count covers both files together.
    if (!found.empty())
        summary += QString(" %1 field(s) did not read as numbers and kept the line before's value.")
                       .arg(found.size());
    RzLabel_Summary->setText(summary);
    showRows();
    return true;
}

void TfrmParamCompare::showRows() {
    // The set also merges several differences that fall on the same cell.
    std::set<std::pair<int, int>> differing;
    for (const ParamFileDifference& d : differences_)
        differing.insert({d.param, columnOf(d)});
    std::vector<int> params;
    for (int p = 1; p <= ParamCount; ++p) {
        // A parameter that neither file defines never gets a row, even with the filter off.
        if (a_.Names[p].empty() && b_.Names[p].empty())
            continue;
        // A parameter counts as differing when any of its cells is marked, including the whole-row
        // mark -1.
        const bool differs =
            std::any_of(differing.begin(), differing.end(), [p](const auto& k) { return k.first == p; });
        if (!RzChBox_OnlyDifferences->isChecked() || differs)
            params.push_back(p);
    }
    // Both models get identical rows and marks; A gets a copy, and B takes the originals.
    ModelA->show(params, differing);
    ModelB->show(params, std::move(differing));
}

} // namespace tarnix
