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

// What the DSP holds now against what an undo expects (the value its change left) or a redo expects
// (the value its change replaced). Where the two differ (the parameters were loaded or changed by other
// means since, perhaps in another session) or what the DSP holds is not known, the undo does not go out
// blindly: the operator is asked.
struct DspUndoQuestion {
    std::optional<uint8_t> now; // what the DSP holds (nullopt: not known)
    bool alreadyThere = false;  // it holds the value the undo (redo) would send
    std::string text;           // the question, with what Yes, No and Cancel do
};

// nullopt when now bears the history out (or, for a redo of a change whose value before is not known,
// nothing tells otherwise). kind: Undo or Redo. nowText: now as the grid shows it.
std::optional<DspUndoQuestion> DspUndoMismatch(const DspChangeRecord& target, DspChangeKind kind,
                                               std::optional<uint8_t> now, const std::string& nowText,
                                               DspRoute route);

// The operator's answer to a DspUndoQuestion.
enum class DspUndoChoice {
    Send, // the history's value goes out all the same
    Keep  // nothing goes out; the DSP keeps its value and undo (redo) goes on past that change
};
struct DspUndoAnswer {
    DspUndoChoice choice = DspUndoChoice::Send;
    std::optional<uint8_t> now; // what the DSP held when the question was put (DspUndoQuestion::now)
};

// What an undo or redo did.
struct DspUndoOutcome {
    enum class What { Sent, Kept, Refused, Ask };
    What what = What::Refused;
    std::string text;           // Refused: why; Ask: the question; Kept: what was gone past
    std::optional<uint8_t> now; // Ask: to give back with the answer
    std::vector<int> rows;      // Sent: the grid rows to repaint
};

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
    // Undo (kind Undo) or redo (kind Redo) that first holds the history against what the DSP holds now:
    // where they disagree it asks (What::Ask) and goes out, or goes past the change (What::Kept, nothing
    // sent, in this session only), once called again with the operator's answer. An answer given to a
    // question about another value than the DSP holds now is refused. Undo and Redo above refuse with the
    // question where it arises.
    DspUndoOutcome Step(DspChangeKind kind, const DspUndoState& s, std::optional<DspUndoAnswer> answer = {});
    // The question the next undo (redo) would ask now; nullopt when there is nothing to undo (redo) or it
    // would go out without one.
    std::optional<DspUndoQuestion> Question(DspChangeKind kind) const;
    // A parameter's multiplier, for the texts of its values.
    int multiplierOf(int param) const;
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

    std::string valueText(int param, uint8_t value) const {
        return DspChangeValueText(param, multiplierOf(param), value);
    }
};

// Changes of one parameter that follow closely on each other (a spin box's arrow clicked ten times) are
// one mark on the strip chart: from the first one's value before to the last one's value after, with how
// many changes it stands for. The history keeps each of them.
constexpr long long DspMarkRunMs = 3000; // the longest pause within a run

class DspChangeMarks {
public:
    struct Mark {
        long long timeMs = 0; // the run's first change
        std::string label;
        // The mark of the run so far is to be relabelled (previous: its label) rather than a new one made.
        bool continues = false;
        std::string previous;
    };
    Mark add(const DspChangeRecord& r);

private:
    std::optional<DspChangeRecord> run_; // the first change with the last one's value after
    long long lastMs_ = 0;
    int count_ = 0;
    std::string label_;
};

// "14 AGC decay 1.00 -> 1.50" (an undo or redo names itself, a failed send says so): the mark of a change
// on the strip chart and the hint of the undo button.
std::string DspChangeLabel(const DspChangeRecord& r);

} // namespace tarnix
