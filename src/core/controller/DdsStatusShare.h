#pragma once
// The transceiver's last status, shared by everything that asks the controller for it (the DDS window's
// 100 ms poll and the CAT server), so that together they read it at most once per poll interval.
#include "controller/DdsStatus.h"

#include <functional>
#include <limits>
#include <optional>

namespace tarnix {

class DdsStatusShare {
public:
    // A complete status was read at nowMs.
    void update(const DdsStatusBlock& block, double nowMs) {
        last_ = block;
        readAtMs_ = nowMs;
        if (onUpdate)
            onUpdate();
    }
    const std::optional<DdsStatusBlock>& last() const { return last_; }
    double readAtMs() const { return readAtMs_; }
    // Whether a further read at nowMs keeps to one read per poll interval.
    bool mayRead(double nowMs, double intervalMs) const { return nowMs - readAtMs_ >= intervalMs; }

    // True while a window polls the status on its own timer: others wait for its reads instead of
    // reading themselves.
    bool pollerRunning = false;
    // Hears of every update.
    std::function<void()> onUpdate;

private:
    std::optional<DdsStatusBlock> last_;
    double readAtMs_ = -std::numeric_limits<double>::infinity();
};

} // namespace tarnix
