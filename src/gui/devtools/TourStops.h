#pragma once
// The tour's stops, keyed by window class: how the tour opens each window (with made-up contents
// where the window needs some), lets it work before the picture, and closes it again. The program
// itself never runs them.
#include "shell/WindowRegistry.h"

#include <vector>

namespace tarnix {

// The stops that go with a registry entry, in the tour's order: the entry's window, then the windows
// the tour shows beside it (the DSP window's panels and chart after the DSP window, the loading
// window after the direct loader, ...). Empty for an entry the tour passes by. Several entries of one
// class (the two calibration channels) share its stops: the tour takes them at the first.
std::vector<TourStop> TourStopsOf(const WindowEntry& entry);

// Lets the program run (polls, transactions) for ms: the stops that need time.
void runFor(int ms);
// Lets the program run until its first status poll and version query after the start are answered.
void waitForTheStart(AppContext& ctx);

// Closes what a stop opened: by the stop's own close where it has one, else closed and deleted.
void CloseTourStop(const TourStop& stop, QWidget* w);

} // namespace tarnix
