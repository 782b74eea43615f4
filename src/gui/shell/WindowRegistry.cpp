/*
 * Looks up entries by window class, gives the scheduler every entry's slot operations, and asks
 * windows to close.
 */
#include "shell/WindowRegistry.h"

#include "shell/UsbScheduler.h"

namespace tarnix {

const WindowEntry* WindowRegistry::find(const QString& windowClass) const {
    // The first match wins; the pointer refers into the vector, so a later add can invalidate it.
    for (const WindowEntry& e : entries_)
        if (e.windowClass == windowClass)
            return &e;
    return nullptr;
}

void WindowRegistry::bindSlots(UsbScheduler& scheduler) const {
    for (const WindowEntry& e : entries_)
        for (const WindowSlot& s : e.slotOps)
            scheduler.setOperation(s.slot, s.run, s.alive);
}

void WindowRegistry::closeWindows() const {
    for (const WindowEntry& e : entries_)
        if (e.requestClose)
            e.requestClose();
}

} // namespace tarnix
