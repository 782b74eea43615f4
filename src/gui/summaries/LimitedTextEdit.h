#pragma once
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <algorithm>

namespace tarnix {

// The summary editor: what is typed, pasted or dropped stops at its limit of characters, so that the limit
// holds without cutting anything afterwards (and undo keeps to what was really inserted). Documents
// read from files come in through the document itself and are never cut.
class LimitedTextEdit : public QTextEdit {
public:
    LimitedTextEdit(int maxChars, QWidget* parent) : QTextEdit(parent), maxChars_(maxChars) {}

protected:
    // How many characters may still come in, the selection they would replace counted.
    int room() const {
        const QTextCursor c = textCursor();
        return maxChars_ - (document()->characterCount() - 1) + (c.selectionEnd() - c.selectionStart());
    }
    void keyPressEvent(QKeyEvent* e) override {
        const bool inserts = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter ||
                             (!e->text().isEmpty() && !e->text().front().isNull() &&
                              (e->text().front().isPrint() || e->text() == "\t"));
        const bool shortcut = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (inserts && !shortcut && !isReadOnly() && room() < std::max<int>(1, int(e->text().size()))) {
            e->accept(); // the editor is full
            return;
        }
        QTextEdit::keyPressEvent(e);
    }
    void insertFromMimeData(const QMimeData* source) override {
        QString text = source->hasHtml() ? QTextDocumentFragment::fromHtml(source->html()).toPlainText()
                                         : source->text();
        if (text.size() <= room()) {
            QTextEdit::insertFromMimeData(source);
            return;
        }
        // Only what fits, as plain text.
        text.truncate(std::max(0, room()));
        textCursor().insertText(text);
    }
    void inputMethodEvent(QInputMethodEvent* e) override {
        if (e->commitString().size() > room()) {
            QInputMethodEvent cut(e->preeditString(), e->attributes());
            cut.setCommitString(e->commitString().left(std::max(0, room())), e->replacementStart(),
                                e->replacementLength());
            QTextEdit::inputMethodEvent(&cut);
            return;
        }
        QTextEdit::inputMethodEvent(e);
    }

private:
    int maxChars_;
};

} // namespace tarnix
