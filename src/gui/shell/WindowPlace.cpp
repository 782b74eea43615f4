/*
 * Maps each window place to its left, top and, where kept, size fields in the settings, and
 * restores windows from them, moved onto the screen that overlaps the stored place most. It also
 * stores a window's place and size back into those fields and saves the group that holds them.
 * RememberPlace and PlaceOnScreen work on any pair of fields, so they can also be used apart from
 * the places.
 */
#include "shell/WindowPlace.h"

#include "shell/UIniData.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace tarnix {

namespace {

// The fields of one place in the settings; no size for the places that keep only a corner.
struct Fields {
    int* left;
    int* top;
    int* width = nullptr;
    int* height = nullptr;
};

Fields fieldsOf(TRegIniData& d, WindowPlace place) {
    switch (place) {
    case WindowPlace::Main:
        return {&d.MainLeft, &d.MainTop, &d.MainWidth, &d.MainHeight};
    case WindowPlace::Web:
        return {&d.WebLeft, &d.WebTop, &d.WebWidth, &d.WebHeight};
    case WindowPlace::Calibration:
        return {&d.CalLeft, &d.CalTop};
    case WindowPlace::Summary:
        return {&d.SummLeft, &d.SummTop, &d.SummWidth, &d.SummHeight};
    case WindowPlace::SummaryExport:
        // SummaryExport falls through to the viewers' corner with no size, so the export dialog
        // shares their left and top but never their size.
        break;
    }
    return {&d.SummLeft, &d.SummTop};
}

// The room a window manager's frame and title bar take, while a window not yet shown has none.
QSize frameOf(const QWidget* w) {
    const QSize frame = w->frameGeometry().size() - w->geometry().size();
    // Before a window is shown, its frame and inner geometry match and the difference is zero; the
    // guess is then 16 wide by 2*16+24 = 56 high.
    return frame.width() <= 0 && frame.height() <= 0 ? QSize(16, 2 * 16 + 24) : frame;
}

} // namespace

void placeWindow(QWidget& w, const Settings& s, WindowPlace place) {
    // s is const, so the fields point into a local copy and are only read.
    TRegIniData d = s.reg();
    const Fields f = fieldsOf(d, place);
    PlaceOnScreen(&w, *f.left, *f.top, f.width ? *f.width : 0, f.height ? *f.height : 0,
                  place == WindowPlace::Summary);
}

bool keepWindowPlace(const QWidget& w, Settings& s, WindowPlace place) {
    const Fields f = fieldsOf(s.reg(), place);
    // On Wayland, left and top keep their stored values, but the size is still taken.
    RememberPlace(&w, *f.left, *f.top);
    if (f.width) {
        *f.width = w.width();
        *f.height = w.height();
    }
    switch (place) {
    case WindowPlace::Main:
        return s.SaveMainCoordinates();
    case WindowPlace::Web:
        return s.SaveWebCoordinates();
    case WindowPlace::Calibration:
    case WindowPlace::Summary:
    case WindowPlace::SummaryExport:
        break;
    }
    // Calibration and both summary places share one saved group.
    return s.SaveCalSummCoordinates();
}

bool WindowPlacesKnown() {
    return !QGuiApplication::platformName().startsWith("wayland");
}

void RememberPlace(const QWidget* w, int& left, int& top) {
    if (!WindowPlacesKnown())
        return;
    left = w->x();
    top = w->y();
}

void PlaceOnScreen(QWidget* w, int left, int top, int width, int height, bool inner) {
    QSize size(width > 0 ? width : w->width(), height > 0 ? height : w->height());
    const QRect wanted(QPoint(left, top), size);
    QScreen* best = nullptr;
    qint64 most = 0;
    // The screen that overlaps most wins; on a tie the first one listed is kept.
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect common = s->geometry().intersected(wanted);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (area > most) {
            most = area;
            best = s;
        }
    }
    if (!best)
        best = QGuiApplication::primaryScreen();
    if (best) {
        const QRect room = best->availableGeometry();
        const QSize frame = frameOf(w);
        // The minimum size is applied last, so it wins even where it is larger than the screen's
        // room.
        size = size.boundedTo(room.size() - frame).expandedTo(w->minimumSize());
        // Example: room 0..1919, width 800, frame 16: the largest left is 1920-800-16 = 1104, so a
        // left of 1500 becomes 1104. std::max keeps the upper bound from falling below the lower
        // one.
        left = std::clamp(left, room.left(),
                          std::max(room.left(), room.right() + 1 - size.width() - frame.width()));
        top = std::clamp(top, room.top(),
                         std::max(room.top(), room.bottom() + 1 - size.height() - frame.height()));
    }
    if (!WindowPlacesKnown()) {
        w->resize(size);
    } else if (inner) {
        // setGeometry places the inner area, while move places the frame.
        w->setGeometry(left, top, size.width(), size.height());
    } else {
        w->move(left, top);
        w->resize(size);
    }
}

} // namespace tarnix
