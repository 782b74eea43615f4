#include "shell/AccessibleReading.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocumentFragment>
#include <QWidget>
#include <iterator>

namespace tarnix {

namespace {

QSet<const ReadingWidget*>& living() {
    static QSet<const ReadingWidget*> all;
    return all;
}

class AccessibleReadingWidget : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    AccessibleReadingWidget(QWidget* w, ReadingWidget* reading)
        : QAccessibleWidget(w, reading->accessibleRole()), reading_(reading) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Value:
            return now().text;
        case QAccessible::Description: {
            const QString given = widget()->accessibleDescription();
            return given.isEmpty() ? now().text : given;
        }
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QVariant currentValue() const override { return now().value; }
    // A reading is shown, not set: what the widget stands for comes from the radio or the operator's
    // own keys, never from here.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return now().maximum; }
    QVariant minimumValue() const override { return now().minimum; }
    QVariant minimumStepSize() const override { return 0; }

private:
    // The reading, or nothing once the widget is on its way out.
    AccessibleValue now() const {
        return ReadingWidget::alive(reading_) ? reading_->accessibleValue() : AccessibleValue{};
    }

public:
private:
    ReadingWidget* reading_;
};

// The reading widgets by their QObject, registered as they are made: the factory is asked about every
// object of the program, and looks here before it casts.
QHash<const QObject*, ReadingWidget*>& readingOf() {
    static QHash<const QObject*, ReadingWidget*> h;
    return h;
}

QAccessibleInterface* readingFactory(const QString&, QObject* object) {
    // Widgets only: a dynamic_cast on an object of a library built without type information (the web
    // engine's items) is undefined.
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return nullptr;
    ReadingWidget* reading = readingOf().value(object);
    if (!reading)
        reading = dynamic_cast<ReadingWidget*>(w);
    if (!reading || !ReadingWidget::alive(reading))
        return nullptr;
    return new AccessibleReadingWidget(w, reading);
}

// The layout that holds w directly, searched from top.
QLayout* holder(QLayout* top, QWidget* w) {
    if (!top)
        return nullptr;
    if (top->indexOf(w) >= 0)
        return top;
    for (int i = 0; i < top->count(); ++i)
        if (QLayout* found = holder(top->itemAt(i)->layout(), w))
            return found;
    return nullptr;
}

QLabel* labelBefore(QWidget* w) {
    QWidget* parent = w->parentWidget();
    QLayout* l = parent ? holder(parent->layout(), w) : nullptr;
    if (!l)
        return nullptr;
    const int at = l->indexOf(w);
    if (auto* form = qobject_cast<QFormLayout*>(l))
        return qobject_cast<QLabel*>(form->labelForField(w));
    if (auto* grid = qobject_cast<QGridLayout*>(l)) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(at, &row, &column, &rows, &columns);
        // The label on its left, or above it when it heads a column.
        for (auto [r, c] : {std::pair{row, column - 1}, std::pair{row - 1, column}}) {
            QLayoutItem* item = r >= 0 && c >= 0 ? grid->itemAtPosition(r, c) : nullptr;
            if (auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr)
                return label;
        }
        return nullptr;
    }
    for (int i = at - 1; i >= 0; --i) {
        QWidget* before = l->itemAt(i)->widget();
        if (!before)
            continue; // a stretch or spacing
        return qobject_cast<QLabel*>(before);
    }
    return nullptr;
}

QString labelText(const QLabel* label) {
    QString t = label->text();
    if (Qt::mightBeRichText(t))
        t = QTextDocumentFragment::fromHtml(t).toPlainText();
    t = t.simplified();
    t.remove(QRegularExpression("&(?!&)"));
    while (t.endsWith(':'))
        t.chop(1);
    return t.trimmed();
}

class ControlNamer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && (w->isWindow() || qobject_cast<QMdiSubWindow*>(w)))
                NameControlsByTheirLabels(w);
            // A view's inner part that comes later (a web page's surface) takes the view's name.
            QWidget* p = w ? w->parentWidget() : nullptr;
            if (p && p->focusProxy() == w && w->accessibleName().isEmpty() && !p->accessibleName().isEmpty())
                w->setAccessibleName(p->accessibleName());
        }
        return false;
    }
};

} // namespace

void NameControlsByTheirLabels(QWidget* root) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->accessibleName().isEmpty() || qobject_cast<QLabel*>(w))
            continue;
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
        if (!i || !i->text(QAccessible::Name).trimmed().isEmpty())
            continue;
        if (QLabel* label = labelBefore(w)) {
            const QString text = labelText(label);
            if (!text.isEmpty())
                w->setAccessibleName(text);
        } else if (QWidget* p = w->parentWidget();
                   p && p->focusProxy() == w && !p->accessibleName().isEmpty()) {
            w->setAccessibleName(p->accessibleName()); // the inner part of a named view
        }
    }
}

void NameControlsOfEveryWindow(QObject* owner) {
    qApp->installEventFilter(new ControlNamer(owner));
}

ReadingWidget::ReadingWidget() {
    living().insert(this);
}

ReadingWidget::~ReadingWidget() {
    living().remove(this);
    for (auto it = readingOf().begin(); it != readingOf().end();)
        it = it.value() == this ? readingOf().erase(it) : std::next(it);
}

bool ReadingWidget::alive(const ReadingWidget* r) {
    return living().contains(r);
}

void ReadingWidget::adopt(QWidget* self, QWidget* parent) {
    static const bool installed = [] {
        QAccessible::installFactory(readingFactory);
        return true;
    }();
    (void)installed;
    // Called from the reading widget's own constructor: the object is of its class by now.
    if (auto* reading = dynamic_cast<ReadingWidget*>(self))
        readingOf().insert(self, reading);
    if (parent)
        self->setParent(parent);
}

void ReadingWidget::readingChanged(QWidget* w, const AccessibleValue& now) {
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent e(w, now.value);
    QAccessible::updateAccessibility(&e);
}

} // namespace tarnix
