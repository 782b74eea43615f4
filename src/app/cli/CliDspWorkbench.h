#pragma once
// tarnix-cli dsp record, history, differences, undo and redo: the DSP window's tuning workbench from
// the command line, through the same core code.
#include "Cli.h"

namespace tarnix::cli {

int dspRecord(Context& ctx, Args& args);
int dspHistory(Context& ctx, Args& args);
int dspDifferences(Context& ctx, Args& args);
int dspUndo(Context& ctx, Args& args, bool redo);

} // namespace tarnix::cli
