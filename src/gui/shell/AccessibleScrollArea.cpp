#include "shell/AccessibleScrollArea.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QScrollBar>
#include <QString>
#include <QWidget>

namespace tarnix {

namespace {

class AccessibleScrollArea : public QAccessibleWidget {
public:
    explicit AccessibleScrollArea(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

    int childCount() const override { return int(shown().size()); }

    QAccessibleInterface* child(int index) const override {
        const QWidgetList children = shown();
        if (index < 0 || index >= children.size())
            return nullptr; // asked with a count from before a scroll bar went
        return QAccessible::queryAccessibleInterface(children.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(shown().indexOf(static_cast<QWidget*>(child->object())));
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QWidgetList children = shown();
        for (QWidget* w : children) {
            if (QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
                i && i->rect().contains(x, y))
                return i;
        }
        return nullptr;
    }

private:
    // The viewport, then each scroll bar's holder and the corner widget while they are shown.
    QWidgetList shown() const {
        QWidgetList children;
        auto* area = qobject_cast<QAbstractScrollArea*>(object());
        if (!area)
            return children;
        if (QWidget* viewport = area->viewport())
            children.append(viewport);
        for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
            if (bar && bar->isVisible() && bar->parentWidget())
                children.append(bar->parentWidget());
        }
        if (QWidget* corner = area->cornerWidget(); corner && corner->isVisible())
            children.append(corner);
        return children;
    }
};

} // namespace

QAccessibleInterface* AccessibleScrollAreaFactory(const QString& className, QObject* object) {
    // Asked once for each class of the object from its own upwards: an item view or a text edit has
    // been given Qt's object for its own class before its scroll-area base is asked for.
    if (className != QLatin1String("QScrollArea") && className != QLatin1String("QAbstractScrollArea"))
        return nullptr;
    auto* area = qobject_cast<QAbstractScrollArea*>(object);
    return area ? new AccessibleScrollArea(area) : nullptr;
}

void InstallAccessibleScrollAreas() {
    static const bool installed = [] {
        QAccessible::installFactory(AccessibleScrollAreaFactory);
        return true;
    }();
    (void)installed;
}

} // namespace tarnix
