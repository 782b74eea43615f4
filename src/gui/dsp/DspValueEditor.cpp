/*
 * A spin box for the DSP grids that holds typed text until commitTyped. That call strips the
 * locale's group separators, turns its decimal point into '.', and asks acceptTyped. A refusal
 * puts back the text of the current value; an accepted text goes to interpretText. validate lets
 * more text through while typing than the spin box's own check would.
 */
#include "dsp/DspValueEditor.h"

#include "dsp/DspControl.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>

namespace tarnix {

// The point is one pixel past the editor's right edge at its top, in screen coordinates.
QPoint DspEditorMenuPlace(QWidget* editor) {
    return editor->mapToGlobal(QPoint(editor->width() + 1, 0));
}

DspValueEditor::DspValueEditor(QWidget* parent, QMenu* menu) : QDoubleSpinBox(parent), menu_(menu) {
    // With keyboard tracking off, keystrokes alone emit no valueChanged; only a commit or a step
    // does.
    setKeyboardTracking(false);
}

void DspValueEditor::commitTyped() {
    const QString typed = cleanText();
    // A disabled editor, or text that still reads as the current value, leaves nothing to commit.
    if (!isEnabled() || typed == textFromValue(value()))
        return;
    QString plain = typed;
    plain.remove(locale().groupSeparator());
    plain.replace(locale().decimalPoint(), QString("."));
    if (acceptTyped && !acceptTyped(plain)) {
        // The blocker keeps restoring the old text from emitting signals.
        const QSignalBlocker block(this);
        lineEdit()->setText(textFromValue(value()));
        selectAll();
        return;
    }
    interpretText();
}

QValidator::State DspValueEditor::validate(QString& input, int& pos) const {
    const QValidator::State s = QDoubleSpinBox::validate(input, pos);
    if (s != QValidator::Invalid)
        return s;
    QString plain = input.trimmed();
    plain.remove(locale().groupSeparator());
    plain.replace(locale().decimalPoint(), QString("."));
    // Text the spin box refuses outright, such as a number outside the range, still counts as
    // Intermediate if DspEditorTextTypable allows it at the editor's decimals.
    return DspEditorTextTypable(plain.toStdString(), decimals()) ? QValidator::Intermediate
                                                                 : QValidator::Invalid;
}

void DspValueEditor::contextMenuEvent(QContextMenuEvent*) {
    if (menu_)
        menu_->exec(DspEditorMenuPlace(this));
}

} // namespace tarnix
