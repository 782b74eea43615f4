#include "shell/WindowPlace.h"

#include "shell/UIniData.h"

#include <QWidget>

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
        break;
    }
    return {&d.SummLeft, &d.SummTop};
}

} // namespace

void placeWindow(QWidget& w, const Settings& s, WindowPlace place) {
    TRegIniData d = s.reg();
    const Fields f = fieldsOf(d, place);
    if (place == WindowPlace::Summary) {
        w.setGeometry(*f.left, *f.top, *f.width, *f.height);
        return;
    }
    w.move(*f.left, *f.top);
    if (f.width)
        w.resize(*f.width, *f.height);
}

bool keepWindowPlace(const QWidget& w, Settings& s, WindowPlace place) {
    const Fields f = fieldsOf(s.reg(), place);
    *f.left = w.x();
    *f.top = w.y();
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
    return s.SaveCalSummCoordinates();
}

} // namespace tarnix
