/*
 * Draws the meter as a row of rectangles, one per entry in colours_, so the size of that vector is
 * the segment count and every reshape clamps value_ back into it. Segments below value_ are drawn
 * in their colour, the rest darkened. What assistive technology hears comes from the lit count
 * until setReading is first called; after that only the explicit reading is announced, and only
 * when it differs.
 */
#include "dsp/SegmentMeter.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace tarnix {

// Ten green segments by default.
SegmentMeter::SegmentMeter(QWidget* parent) : SegmentMeter(10, Qt::green, parent) {}

SegmentMeter::SegmentMeter(int segments, const QColor& colour, QWidget* parent) : QWidget(nullptr) {
    setSegments(segments, colour);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    adopt(this, parent);
}

// A negative count gives zero segments. Clamping keeps the lit count within the new size: value 8
// with setSegments(5) leaves 5 lit.
void SegmentMeter::setSegments(int count, const QColor& colour) {
    colours_ = QVector<QColor>(std::max(count, 0), colour);
    value_ = std::clamp(value_, 0, segments());
    updateGeometry();
    update();
}

// Groups are appended low end first, and a group with a count of zero or less adds nothing. {{4,
// lime}, {4, yellow}, {4, red}} gives 12 segments, indexes 0..3 lime.
void SegmentMeter::setSegmentGroups(const QVector<QPair<int, QColor>>& groups) {
    colours_.clear();
    for (const auto& [count, colour] : groups)
        for (int i = 0; i < count; ++i)
            colours_.append(colour);
    value_ = std::clamp(value_, 0, segments());
    updateGeometry();
    update();
}

void SegmentMeter::setValue(int v) {
    v = std::clamp(v, 0, segments());
    if (v == value_)
        return;
    value_ = v;
    update();
    // Once an explicit reading has been set, it stands for the meter, so changes in the lit count
    // are not announced.
    if (!hasReading_)
        readingChanged(this, accessibleValue());
}

void SegmentMeter::setReading(double value, double minimum, double maximum, const QString& words) {
    const AccessibleValue now{value, minimum, maximum, words};
    // Every field is compared exactly, so only a real change in value, range or words is
    // announced.
    if (hasReading_ && now.value == reading_.value && now.minimum == reading_.minimum &&
        now.maximum == reading_.maximum && now.text == reading_.text)
        return;
    hasReading_ = true;
    reading_ = now;
    readingChanged(this, now);
}

AccessibleValue SegmentMeter::accessibleValue() const {
    if (hasReading_)
        return reading_;
    // With value 3 of 12 segments this gives {3, 0, 12, "3 of 12"}.
    return {double(value_), 0, double(segments()), QString("%1 of %2").arg(value_).arg(segments())};
}

void SegmentMeter::setVertical(bool vertical) {
    if (vertical == vertical_)
        return;
    vertical_ = vertical;
    setSizePolicy(vertical ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                  vertical ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    updateGeometry();
    update();
}

QSize SegmentMeter::sizeHint() const {
    // Eight pixels per segment along the bar, counting at least one segment so an empty meter
    // still has a size: 12 segments give 96 x 16.
    const int along = std::max(segments(), 1) * 8;
    return vertical_ ? QSize(16, along) : QSize(along, 16);
}

QSize SegmentMeter::minimumSizeHint() const {
    const int along = std::max(segments(), 1) * 3;
    return vertical_ ? QSize(8, along) : QSize(along, 8);
}

void SegmentMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x20, 0x20, 0x20));
    const int n = segments();
    if (n == 0)
        return;
    const int gap = 1;
    const int length = vertical_ ? height() : width();
    const int thickness = vertical_ ? width() : height();
    for (int i = 0; i < n; ++i) {
        // Spread the rounding over the segments so the bar fills the widget exactly.
        const int a = i * length / n + gap;
        const int b = (i + 1) * length / n - gap;
        // In a widget too small for its segments, a segment no wider than its gaps is skipped.
        if (b <= a)
            continue;
        QColor c = colours_[i];
        if (i >= value_)
            c = c.darker(400);
        // When vertical, positions count from the bottom, so height() - b is the top edge of the
        // segment.
        const QRect r = vertical_ ? QRect(gap, height() - b, thickness - 2 * gap, b - a)
                                  : QRect(a, gap, b - a, thickness - 2 * gap);
        p.fillRect(r, c);
    }
}

} // namespace tarnix
