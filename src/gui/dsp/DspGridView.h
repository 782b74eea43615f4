#pragma once
// A parameter grid of the DSP window. Typing never moves to another row: the grid has no type-ahead
// search, and a typed character goes to the value editor of the focused row, opened for it, when that
// row may be edited; otherwise the key does nothing.
#include <QTableView>
#include <functional>

class QMenu;

namespace tarnix {

class DspGridView : public QTableView {
public:
    // editable tells whether a model row's value may be edited now.
    DspGridView(QWidget* parent, QMenu* editorMenu, std::function<bool(int)> editable);

    void keyboardSearch(const QString&) override {}

protected:
    // A right click that opened a value editor shows the editor's menu (the click itself went to the
    // grid, which was under the mouse when it was pressed).
    void contextMenuEvent(QContextMenuEvent* e) override;
    // A left click in a value cell opens its editor; so does a right click, whose menu is the editor's.
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QMenu* menu_;
    std::function<bool(int)> editable_;
};

} // namespace tarnix
