#pragma once
// Marks of the program's start-up for the start-up benchmark: with TARNIX_BENCH_READY set, each mark
// prints "phase NAME EPOCH_NS" (the wall-clock time in nanoseconds) on standard output, so that the
// benchmark can tell where the time from the process start to the first status poll goes. Without it a
// mark does nothing.
namespace tarnix {

void markStartupPhase(const char* name);

} // namespace tarnix
