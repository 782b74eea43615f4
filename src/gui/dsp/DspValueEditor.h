#pragma once
// The value editor of the DSP window's parameter grids: a spin box whose right-click shows the grid's
// menu. A typed value counts once the edit is committed (Return, or leaving the cell), never per
// keystroke; the arrows and the wheel step the value at once. Any number may be typed: one outside the
// range is refused when committed, with the range said, instead of being cut down to something the user
// did not type.
#include <QDoubleSpinBox>
#include <functional>

class QMenu;

namespace tarnix {

// Where an editor's menu opens: beside the edited cell, so that it hides no value cell of the grid.
QPoint DspEditorMenuPlace(QWidget* editor);

class DspValueEditor : public QDoubleSpinBox {
public:
    DspValueEditor(QWidget* parent, QMenu* menu);

    // Asked with the typed text (the decimal point as '.') when an edit is committed; false refuses it.
    std::function<bool(const QString&)> acceptTyped;

    // Commits what was typed, if anything: a refused text gives way to the value the editor had, a
    // taken one becomes the value (valueChanged, when it differs).
    void commitTyped();

    QValidator::State validate(QString& input, int& pos) const override;

protected:
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    QMenu* menu_;
};

} // namespace tarnix
