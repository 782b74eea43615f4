/*
 * A table view that routes mouse and keyboard input into the value column's editor. Clicks open
 * it, a right click over an enabled editor shows that editor's menu, and a printable key opens the
 * focused row's editor and is passed on to it. The editable predicate decides, per model row,
 * whether typing may open an editor. An editor is taken to be the widget found through indexWidget
 * on the cell.
 */
#include "dsp/DspGridView.h"

#include "dsp/DspGridModel.h"
#include "dsp/DspValueEditor.h"

#include <QAbstractSpinBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace tarnix {

DspGridView::DspGridView(QWidget* parent, QMenu* editorMenu, std::function<bool(int)> editable)
    : QTableView(parent), menu_(editorMenu), editable_(std::move(editable)) {}

void DspGridView::contextMenuEvent(QContextMenuEvent* e) {
    const QModelIndex at = indexAt(e->pos());
    QWidget* editor = at.isValid() ? indexWidget(at) : nullptr;
    if (editor && editor->isEnabled() && menu_)
        menu_->exec(DspEditorMenuPlace(editor));
    else
        QTableView::contextMenuEvent(e);
}

void DspGridView::mousePressEvent(QMouseEvent* e) {
    // The base handler runs first, so selection and focus follow the click before the editor
    // opens. An editor opens only where none is present yet.
    QTableView::mousePressEvent(e);
    const QModelIndex at = indexAt(e->position().toPoint());
    if (at.isValid() && at.column() == DspColValue && !indexWidget(at) &&
        (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)) {
        setCurrentIndex(at);
        edit(at);
    }
}

void DspGridView::keyPressEvent(QKeyEvent* e) {
    const QString text = e->text();
    // Shift is allowed, so capitals and symbols count as typed. Keys like arrows, Tab and Enter,
    // which carry no printable text, go to the normal table handling.
    const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                       !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!typed) {
        QTableView::keyPressEvent(e);
        return;
    }
    // Accepted even when it is dropped below, so typing on a row that may not be edited does not
    // reach the parent.
    e->accept();
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !editable_(current.row()))
        return;
    const QModelIndex value = model()->index(current.row(), DspColValue);
    QWidget* editor = indexWidget(value);
    const bool opened = !editor;
    if (opened) {
        setCurrentIndex(value);
        edit(value);
        editor = indexWidget(value);
    }
    if (!editor || !editor->isEnabled())
        return;
    editor->setFocus();
    // The value is selected only when the editor was just opened, so the typed character replaces
    // it. In an editor that was already open it is inserted.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor); spin && opened)
        spin->selectAll(); // the typed number replaces the value, as in an editor opened by typing
    QCoreApplication::sendEvent(editor, e);
}

} // namespace tarnix
