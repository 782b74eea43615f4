#pragma once
// The pop-up value editor of a "value" column of the DSP window's grids, with its right-click menu. The
// window keeps the one editor open at a time and sets it up as it opens.
#include <QStyledItemDelegate>
#include <functional>

class QDoubleSpinBox;
class QMenu;

namespace tarnix {

class DspValueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Hooks {
        std::function<QWidget*()> current;                         // the editor open now, or nullptr
        std::function<void(QDoubleSpinBox*, int modelRow)> opened; // set up a new editor for a row
        std::function<void(QWidget*)> destroyed;                   // an editor goes
    };
    // menu: the editor's right-click menu; editorName: the editor's objectName.
    DspValueDelegate(QMenu* menu, const QString& editorName, Hooks hooks, QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

protected:
    // Return takes a typed value before the delegate's own handling can turn it back unsaid.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMenu* menu_;
    QString editorName_;
    Hooks hooks_;
};

} // namespace tarnix
