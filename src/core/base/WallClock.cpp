/*
 * Reads the system clock in milliseconds since the Unix epoch and formats such a time as local
 * date and time text. It splits the value into seconds and milliseconds and passes the seconds to
 * localtime_r.
 */
#include "base/WallClock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tarnix {

long long wallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

std::tm localParts(long long epochMs, int* millis) {
    long long seconds = epochMs / 1000;
    int ms = static_cast<int>(epochMs % 1000);
    // Floors toward minus infinity for times before 1970: -1 ms gives second -1 and millisecond
    // 999, not second 0 and millisecond -1.
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    localtime_r(&t, &parts);
    if (millis)
        *millis = ms;
    return parts;
}

} // namespace

std::string localTimeText(long long epochMs) {
    int ms = 0;
    const std::tm p = localParts(epochMs, &ms);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.tm_year + 1900, p.tm_mon + 1,
                  p.tm_mday, p.tm_hour, p.tm_min, p.tm_sec, ms);
    return text;
}

std::string localDateText(long long epochMs) {
    const std::tm p = localParts(epochMs, nullptr);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", p.tm_year + 1900, p.tm_mon + 1, p.tm_mday);
    return text;
}

} // namespace tarnix
