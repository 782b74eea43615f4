#pragma once
// The wall clock, for what is stamped with the time of day (the change history, recorded meters),
// and its local-time texts. Pauses and time-outs use the pacer, not this.
#include <string>

namespace tarnix {

// Milliseconds since 1970-01-01 UTC.
long long wallClockMs();

// "2031-05-06 07:08:09.123" in local time.
std::string localTimeText(long long epochMs);
// "2031-05-06", the local date.
std::string localDateText(long long epochMs);

} // namespace tarnix
