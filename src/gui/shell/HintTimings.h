#pragma once
// The program's hints: a hint shows when the pointer has rested 500 ms on a control and hides again
// after 4000 ms.
#include <QObject>

class QApplication;

namespace tarnix {

constexpr int HintPauseMs = 500;
constexpr int HintHidePauseMs = 4000;

// Watches every hint request of the application and shows the hint for HintHidePauseMs.
class HintTimings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Sets both pauses for the whole program: the style's wake-up delay and a HintTimings filter owned by
// the application.
void InstallHintTimings(QApplication& app);

} // namespace tarnix
