#pragma once
// The tuning workbench of the DSP window without its widgets: every change the window sends is recorded
// in the change history (in memory for the panel, and in the day's file), undo and redo send earlier
// values through the window's own change path, and a parameter file's value can be sent back the same
// way.
#include "dsp/DspControl.h"
#include "dsp/DspHistory.h"
#include "dsp/ParamCompare.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnix {

class DspWorkbench {
public:
    // Hooks itself to control's sent changes. clock gives the time of each record (the wall clock).
    DspWorkbench(DspControl& control, std::string historyFolder, std::function<long long()> clock = {});
    DspWorkbench(const DspWorkbench&) = delete;
    DspWorkbench& operator=(const DspWorkbench&) = delete;

    // Reads the history files: the panel and the undo stack start from them.
    const DspHistoryRead& open();
    const DspHistoryRead& lastRead() const { return read_; }
    // Every record since the history was opened, oldest first.
    const std::vector<DspChangeRecord>& records() const { return records_; }
    const DspUndoStack& stack() const { return stack_; }

    // A change went out (or failed to): recorded, and told to onRecorded.
    void recordSent(const DspSentChange& c);
    std::function<void(const DspChangeRecord&)> onRecorded;
    // Why the last history line could not be written (empty while they all were).
    const std::string& writeError() const { return writeError_; }

    // Undo: the previous value of the last change that is not undone goes out; Redo: the value of the last
    // undone change again. nullopt when it was sent (through slot 42, recorded once it has run), else why
    // not. rows: the grid rows to repaint.
    std::optional<std::string> Undo(const DspUndoState& s, std::vector<int>* rows = nullptr);
    std::optional<std::string> Redo(const DspUndoState& s, std::vector<int>* rows = nullptr);
    // The file's value of a difference goes to the DSP, for the set the DSP runs only.
    std::optional<std::string> SendFileValue(const DspFileDifference& d, const DspUndoState& s,
                                             std::vector<int>* rows = nullptr);

private:
    DspControl& control_;
    DspChangeHistory history_;
    std::function<long long()> clock_;
    DspHistoryRead read_;
    std::vector<DspChangeRecord> records_;
    DspUndoStack stack_;
    std::string writeError_;
};

// "14 AGC decay 1.00 -> 1.50" (an undo or redo names itself, a failed send says so): the mark of a change
// on the strip chart and the hint of the undo button.
std::string DspChangeLabel(const DspChangeRecord& r);

} // namespace tarnix
