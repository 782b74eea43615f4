#pragma once
// A serial line as the far end sees it. Bytes handed to the port queue in the driver and leave one
// after another at the line rate of the baud (ten bit times a byte: start, eight data bits, stop),
// on the virtual pacer's clock. Handing a byte over takes no time; drain() waits (moves the clock on)
// until the line is empty. Each byte's start and end on the wire is recorded, so a test can measure
// the gaps the far end sees.
#include "base/Pacer.h"
#include "dsp/SerialPlan.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace tarnix::test {

class SerialLineModel : public SerialSink {
public:
    struct OnWire {
        uint8_t byte;
        double startMs, endMs;
    };

    explicit SerialLineModel(VirtualPacer& clock, int baud = SerialBaud)
        : clock_(clock), byteMs_(serialLineMs(1, baud)) {}

    bool open() override {
        open_ = true;
        return true;
    }
    bool write(uint8_t byte) override {
        if (!open_)
            return false;
        const double start = std::max(clock_.nowMs(), lineFreeAt_);
        lineFreeAt_ = start + byteMs_;
        wire.push_back({byte, start, lineFreeAt_});
        return true;
    }
    bool drain() override {
        ++drains;
        if (clock_.nowMs() < lineFreeAt_)
            clock_.advance(lineFreeAt_ - clock_.nowMs());
        return true;
    }
    // Closing the port discards whatever is still queued: those bytes never reach the far end.
    void close() override {
        if (!open_)
            return;
        open_ = false;
        for (const OnWire& w : wire)
            if (w.endMs > clock_.nowMs())
                ++cutOff;
        closedAt.push_back(clock_.nowMs());
    }

    // Idle time on the line before byte i (infinite before the first).
    double gapBefore(size_t i) const {
        return i == 0 ? std::numeric_limits<double>::infinity() : wire[i].startMs - wire[i - 1].endMs;
    }

    std::vector<OnWire> wire;
    std::vector<double> closedAt;
    int cutOff = 0; // bytes still queued at a close
    int drains = 0;

private:
    VirtualPacer& clock_;
    double byteMs_;
    double lineFreeAt_ = 0;
    bool open_ = false;
};

} // namespace tarnix::test
