#include "shell/WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace tarnix {

namespace {

// The room a window manager's frame and title bar take, while a window not yet shown has none.
QSize frameOf(const QWidget* w) {
    const QSize frame = w->frameGeometry().size() - w->geometry().size();
    return frame.width() <= 0 && frame.height() <= 0 ? QSize(16, 2 * 16 + 24) : frame;
}

} // namespace

bool WindowPlacesKnown() {
    return !QGuiApplication::platformName().startsWith("wayland");
}

void RememberPlace(const QWidget* w, int& left, int& top) {
    if (!WindowPlacesKnown())
        return;
    left = w->x();
    top = w->y();
}

void PlaceOnScreen(QWidget* w, int left, int top, int width, int height) {
    QSize size(width > 0 ? width : w->width(), height > 0 ? height : w->height());
    const QRect wanted(QPoint(left, top), size);
    QScreen* best = nullptr;
    qint64 most = 0;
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
        size = size.boundedTo(room.size() - frame).expandedTo(w->minimumSize());
        left = std::clamp(left, room.left(),
                          std::max(room.left(), room.right() + 1 - size.width() - frame.width()));
        top = std::clamp(top, room.top(),
                         std::max(room.top(), room.bottom() + 1 - size.height() - frame.height()));
    }
    if (WindowPlacesKnown())
        w->move(left, top);
    w->resize(size);
}

} // namespace tarnix
