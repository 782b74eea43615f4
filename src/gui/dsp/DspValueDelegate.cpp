#include "dsp/DspValueDelegate.h"

#include "dsp/DspValueEditor.h"

#include <QKeyEvent>

namespace tarnix {

DspValueDelegate::DspValueDelegate(QMenu* menu, const QString& editorName, Hooks hooks, QObject* parent)
    : QStyledItemDelegate(parent), menu_(menu), editorName_(editorName), hooks_(std::move(hooks)) {}

QWidget* DspValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex&) const {
    auto* e = new DspValueEditor(parent, menu_);
    e->setObjectName(editorName_);
    e->setFrame(false);
    e->setAlignment(Qt::AlignRight);
    return e;
}

void DspValueDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* e = static_cast<QDoubleSpinBox*>(editor);
    if (hooks_.current() == e)
        return; // already set up; later model updates do not move an editor the user works in
    hooks_.opened(e, index.row());
}

void DspValueDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const {
    // The edit is committed: a typed value goes to the DSP now (steps went as they were made); the
    // grid shows what the next status says.
    if (auto* e = dynamic_cast<DspValueEditor*>(editor); e && hooks_.current() == e)
        e->commitTyped();
}

bool DspValueDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* e = dynamic_cast<DspValueEditor*>(watched);
        if (e && hooks_.current() == e && (key == Qt::Key_Return || key == Qt::Key_Enter))
            e->commitTyped();
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

void DspValueDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    hooks_.destroyed(editor);
    QStyledItemDelegate::destroyEditor(editor, index);
}

} // namespace tarnix
