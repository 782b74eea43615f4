#pragma once
// Widgets that show a reading (the meters, the VFO displays, the strip charts) as assistive technology
// sees them: an object with a name, a current value within a range, and the value in words
// ("S9 plus 10 dB", "SWR 1.3") as its value text and description.
#include <QAccessible>
#include <QString>

class QWidget;

namespace tarnix {

struct AccessibleValue {
    double value = 0;
    double minimum = 0;
    double maximum = 0;
    QString text; // the value in words
};

// Mixed into a widget that shows a reading.
class ReadingWidget {
public:
    ReadingWidget();
    virtual ~ReadingWidget();
    ReadingWidget(const ReadingWidget&) = delete;
    ReadingWidget& operator=(const ReadingWidget&) = delete;
    // Whether r is a reading widget not yet destroyed (its QWidget part outlives it while it goes, and
    // assistive technology may ask it about itself meanwhile).
    static bool alive(const ReadingWidget* r);
    virtual AccessibleValue accessibleValue() const = 0;
    virtual QAccessible::Role accessibleRole() const { return QAccessible::ProgressBar; }

protected:
    // Installs the accessible factory once and puts the widget, constructed without a parent, into its
    // parent. Every ReadingWidget's constructor ends with it: assistive technology asks for a widget's
    // accessible object as soon as it has a parent, and keeps the first it gets, so the widget must be
    // whole by then.
    static void adopt(QWidget* self, QWidget* parent);
    // Tells assistive technology that the reading of w changed (only when one listens).
    static void readingChanged(QWidget* w, const AccessibleValue& now);
};

// Controls that take the focus but have no name of their own (a field, a list, a spin box beside its
// caption) take the text of the label before them in their layout, as a reader of the window would
// pair them. Names already given (accessibleName, a label's buddy, a caption) stay.
void NameControlsByTheirLabels(QWidget* root);
// Does that for every window as it is first shown, for as long as owner lives.
void NameControlsOfEveryWindow(QObject* owner);

} // namespace tarnix
