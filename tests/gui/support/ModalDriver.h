#pragma once
// Answers modal windows as they come up: handle gets the active modal window every 20 ms.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace tarnix {

class ModalDriver {
public:
    explicit ModalDriver(std::function<void(QWidget*)> handle) : handle_(std::move(handle)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* w = QApplication::activeModalWidget())
                handle_(w);
        });
        timer_.start(20);
    }

private:
    QTimer timer_;
    std::function<void(QWidget*)> handle_;
};

} // namespace tarnix
