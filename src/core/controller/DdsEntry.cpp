/*
 * Runs the typed frequency entry. start clears it, key moves it through digits, Backspace, Enter
 * and Esc, and text and value show what is held. Digits are kept as characters in typing order,
 * and count_ says how many are valid. After a Backspace, digits past count_ stay in the array, but
 * neither text nor value reads them.
 */
#include "controller/DdsEntry.h"

namespace tarnix {

void DdsManualEntry::start(int vfo) {
    active_ = true;
    vfo_ = vfo;
    count_ = 0;
    digits_.fill(0);
}

DdsEntryOutcome DdsManualEntry::key(DdsEntryKey k, char digit) {
    // key never lets count_ pass 8, so only an inactive entry is refused here.
    if (!active_ || count_ > DdsEntryDigits)
        return DdsEntryOutcome::Ignored;
    switch (k) {
    case DdsEntryKey::Escape:
        active_ = false;
        return DdsEntryOutcome::Cancelled;
    case DdsEntryKey::Backspace:
        if (count_ > 0)
            --count_;
        return DdsEntryOutcome::Changed;
    case DdsEntryKey::Digit:
        if (digit < '0' || digit > '9' || count_ >= DdsEntryDigits)
            return DdsEntryOutcome::Ignored;
        digits_[static_cast<size_t>(count_++)] = digit;
        // The eighth digit completes the entry at once, without Enter.
        return count_ == DdsEntryDigits ? DdsEntryOutcome::Completed : DdsEntryOutcome::Changed;
    case DdsEntryKey::Enter:
        // Nothing typed is nothing chosen: the entry ends and the VFO keeps its frequency.
        if (count_ == 0) {
            active_ = false;
            return DdsEntryOutcome::Cancelled;
        }
        return DdsEntryOutcome::Completed;
    case DdsEntryKey::Other:
        break;
    }
    return DdsEntryOutcome::Ignored;
}

std::string DdsManualEntry::text() const {
    std::string t;
    for (int i = 0; i < count_; ++i) {
        t += digits_[static_cast<size_t>(i)];
        // Example: "0372" shows as "03.72_".
        if (i == 1 || i == 4)
            t += '.';
    }
    if (count_ < DdsEntryDigits)
        t += '_';
    return t;
}

int32_t DdsManualEntry::value() const {
    int32_t v = 0;
    for (int i = 0; i < DdsEntryDigits; ++i)
        v = v * 10 + (i < count_ ? digits_[static_cast<size_t>(i)] - '0' : 0);
    return v;
}

} // namespace tarnix
