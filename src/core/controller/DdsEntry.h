#pragma once
// Typed frequency entry on a VFO label: a right click (or, with the display focused, a digit or the
// menu key) starts it, then eight digits give the frequency in Hz (03727000 is 3,727,000 Hz). Enter
// takes fewer: the digits stand where they were typed and the places not typed are zeros (0372 and
// Enter is 3,720,000 Hz, as the label shows "03.72_"). Esc cancels, Backspace takes back the last
// digit; other keys do nothing.
#include <array>
#include <cstdint>
#include <string>

namespace tarnix {

constexpr int DdsEntryDigits = 8;
// The frequencies the window tunes to: never below 0 Hz (the spin buttons and the wheel stop there),
// and a typed frequency has at most eight digits. A frequency typed anywhere else (tarnix-cli) keeps
// to the same range.
constexpr int32_t DdsLowestHz = 0;
constexpr int32_t DdsEntryHighestHz = 99'999'999;
// How long the complete number stays in view before it is sent.
constexpr int DdsEntryHoldMs = 500;

enum class DdsEntryKey { Digit, Escape, Backspace, Enter, Other };

enum class DdsEntryOutcome {
    Ignored,   // no entry, or a key it does not take
    Changed,   // a digit more or less: show text()
    Cancelled, // the entry ended: show the VFO's frequency again
    Completed, // the eighth digit, or Enter after at least one: show text(), then send value()
};

class DdsManualEntry {
public:
    bool active() const { return active_; }
    int vfo() const { return vfo_; }
    int count() const { return count_; }

    // Starts an entry for a VFO (a running one starts afresh).
    void start(int vfo);
    // A key while the entry runs; digit is '0'..'9' for DdsEntryKey::Digit.
    DdsEntryOutcome key(DdsEntryKey k, char digit = 0);
    // The digits with "." after the second and the fifth, and "_" while fewer than eight are held.
    std::string text() const;
    // The digits as a number of Hz, the places not typed as zeros.
    int32_t value() const;
    void end() { active_ = false; }

private:
    bool active_ = false;
    int vfo_ = 0;
    int count_ = 0;
    std::array<char, DdsEntryDigits> digits_{};
};

} // namespace tarnix
