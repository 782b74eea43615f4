/*
 * Implements the pause and message-pump services. pause() clamps the length, runs the concrete
 * doPause and then reports to onPause. The steady pacer sleeps on the real clock; the virtual one
 * only records the pause and advances its clock. The program-wide pacer, pause hook and pump live
 * in file-scope state that the setters replace, and the pump counts how deeply it is nested.
 */
#include "base/Pacer.h"

#include <chrono>
#include <numeric>
#include <thread>

namespace tarnix {

void Pacer::pause(int ms) {
    // A negative length pauses for zero, and onPause then reports the clamped value.
    if (ms < 0)
        ms = 0;
    doPause(ms);
    if (onPause)
        onPause(ms);
}

static long long steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SteadyPacer::SteadyPacer() : startNs_(steadyNs()) {}

double SteadyPacer::nowMs() const {
    return static_cast<double>(steadyNs() - startNs_) / 1e6;
}

namespace {
std::function<void()>& pauseHook() {
    static std::function<void()> f;
    return f;
}
} // namespace

void setPauseHook(std::function<void()> hook) {
    pauseHook() = std::move(hook);
}

void SteadyPacer::doPause(int ms) {
    // sleep_until on the steady clock so that a short wake-up does not shorten the pause.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (const auto& hook = pauseHook())
        hook();
    while (std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_until(until);
}

void VirtualPacer::doPause(int ms) {
    pauses_.push_back(ms);
    now_ += ms;
}

int VirtualPacer::totalPaused() const {
    return std::accumulate(pauses_.begin(), pauses_.end(), 0);
}

namespace {
SteadyPacer& steadyPacer() {
    static SteadyPacer p;
    return p;
}
Pacer* currentPacer = nullptr;
std::function<void()>& pumpHook() {
    static std::function<void()> f;
    return f;
}
} // namespace

Pacer& pacer() {
    return currentPacer ? *currentPacer : steadyPacer();
}
void setPacer(Pacer* p) {
    currentPacer = p;
}

void setPump(std::function<void()> pump) {
    pumpHook() = std::move(pump);
}
namespace {
int pumpDepthNow = 0;
}

void pumpMessages() {
    if (!pumpHook())
        return;
    ++pumpDepthNow;
    // The guard lowers the depth again even if the pump throws.
    struct Leave {
        ~Leave() { --pumpDepthNow; }
    } leave;
    pumpHook()();
}

int pumpDepth() {
    return pumpDepthNow;
}

} // namespace tarnix
