#include "shell/HintTimings.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>
#include <QWidget>

namespace tarnix {

namespace {

// The application's own style, with the hint pause.
class HintStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ToolTip_WakeUpDelay)
            return HintPauseMs;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

bool HintTimings::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* w = static_cast<QWidget*>(watched);
    // Controls that work out their hint themselves (item views, menus) keep their own handling.
    if (w->toolTip().isEmpty())
        return QObject::eventFilter(watched, event);
    const auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::showText(help->globalPos(), w->toolTip(), w, QRect(), HintHidePauseMs);
    return true;
}

void InstallHintTimings(QApplication& app) {
    QApplication::setStyle(new HintStyle);
    app.installEventFilter(new HintTimings(&app));
}

} // namespace tarnix
