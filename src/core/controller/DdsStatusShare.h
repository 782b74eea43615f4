#pragma once
// The transceiver's last status and SWR readings, shared by everything that asks the controller for
// them (the DDS window's polls and the CAT server), so that together they read the status at most once
// per poll interval and the CAT server answers from what the window read.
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

    // SWR readings were read at nowMs.
    void swrRead(const SwrReadings& readings, double nowMs) {
        swr_ = readings;
        swrAtMs_ = nowMs;
        if (onSwr)
            onSwr();
    }
    const std::optional<SwrReadings>& lastSwr() const { return swr_; }
    double swrReadAtMs() const { return swrAtMs_; }

    // True while a window polls the status on its own timer: others wait for its reads instead of
    // reading themselves.
    bool pollerRunning = false;
    // Hear of every status update and of every SWR reading.
    std::function<void()> onUpdate;
    std::function<void()> onSwr;

private:
    std::optional<DdsStatusBlock> last_;
    double readAtMs_ = -std::numeric_limits<double>::infinity();
    std::optional<SwrReadings> swr_;
    double swrAtMs_ = -std::numeric_limits<double>::infinity();
};

} // namespace tarnix
