#pragma once
// Fault switches of the simulated DSP's serial line:
//   rx-lose=N[@SKIP]   N bytes the PC writes never reach the DSP, after SKIP more have got through
//   rx-lose=P%         every byte the PC writes is lost with probability P percent
//   tx-lose=N[@SKIP]   the same for the bytes the DSP sends (telemetry, line noise)
//   tx-lose=P%
//   garbage[=N]        N random bytes (default 8) before every telemetry frame; the noise never
//                      holds two "~" in a row, starts or ends with "~", so it cannot pass for a frame
//   vanish[=N]         the line goes away once the DSP has received N more bytes (default 0: at
//                      once): the pseudo-terminal is closed and the device disappears until the DSP
//                      comes back
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnix {

struct PtyDspFault {
    enum Kind { RxLose, TxLose, Garbage, Vanish };
    Kind kind = RxLose;
    size_t count = 0;    // bytes lost (lose), noise bytes (garbage), bytes received first (vanish)
    size_t skip = 0;     // lose: bytes that get through first
    double percent = -1; // lose: the chance of each byte instead of a count (-1: a count is given)
    static constexpr size_t DefaultGarbageBytes = 8;
};

// nullopt with *error set for a malformed switch.
std::optional<PtyDspFault> parsePtyDspFault(std::string_view text, std::string* error = nullptr);
std::string ptyDspFaultSyntax();

} // namespace tarnix
