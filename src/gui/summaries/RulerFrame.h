#pragma once
#include <QFrame>
#include <QPainter>
#include <QTextDocument>
#include <QTextEdit>

namespace tarnix {

// Draws a tick at every default tab stop of the editor, as the ruler's text of tabs and bars shows.
class RulerFrame : public QFrame {
public:
    RulerFrame(QWidget* parent, QTextEdit* editor) : QFrame(parent), editor_(editor) {}

protected:
    void paintEvent(QPaintEvent* e) override {
        QFrame::paintEvent(e);
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const double step = editor_->document()->defaultTextOption().tabStopDistance();
        const double start = editor_->document()->documentMargin();
        for (int i = 1; i <= 100 && start + i * step < width(); ++i) {
            const int x = int(start + i * step);
            p.drawLine(x, height() - 8, x, height() - 3);
        }
        p.drawLine(0, height() - 1, width(), height() - 1);
    }

private:
    QTextEdit* editor_;
};

} // namespace tarnix
