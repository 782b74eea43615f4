/*
 * Prints a wall-clock nanosecond timestamp for each named start-up phase, only when
 * TARNIX_BENCH_READY holds a non-empty value.
 */
#include "devtools/StartupPhases.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tarnix {

void markStartupPhase(const char* name) {
    // Read once, on the first mark; later changes to the environment are ignored.
    static const bool on = [] {
        const char* v = std::getenv("TARNIX_BENCH_READY");
        return v && *v;
    }();
    if (!on)
        return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    std::printf("phase %s %lld\n", name, static_cast<long long>(ns));
    std::fflush(stdout);
}

} // namespace tarnix
