/*
 * Ties the DSP control to the change history and the undo stack. The constructor hooks the
 * control's onSent, so every change it sends is stamped, appended to its day file, kept in
 * records_ and applied to the stack. open() loads the files and replays them, so undo and redo
 * reach changes from earlier sessions. Undo and redo go through Step: first DspUndoRefusal, then
 * DspUndoMismatch asks the operator whenever the DSP's value differs from what the history
 * expects, and only then does SendChange run. DspChangeMarks folds quick repeated changes of one
 * parameter into a single labelled run.
 */
#include "dsp/DspWorkbench.h"

#include "base/WallClock.h"

namespace tarnix {

// An empty clock falls back to wallClockMs. The hook captures this, so the workbench must outlive
// every send made through control.
DspWorkbench::DspWorkbench(DspControl& control, std::string historyFolder, std::function<long long()> clock)
    : control_(control), history_(std::move(historyFolder)), clock_(clock ? std::move(clock) : wallClockMs) {
    control_.onSent = [this](const DspSentChange& c) { recordSent(c); };
}

const DspHistoryRead& DspWorkbench::open() {
    // records_ starts as the loaded records, oldest first, and each later send is appended to it.
    read_ = history_.load();
    records_ = read_.records;
    stack_.replay(records_);
    return read_;
}

void DspWorkbench::recordSent(const DspSentChange& c) {
    // A parameter number above 99 takes entry 0's information.
    DspChangeRecord r = DspRecordOf(c, control_.params()[c.param <= 99 ? c.param : 0], clock_());
    std::string error;
    // writeError_ holds only the latest failure's text and clears on the next successful write.
    // The record is kept in memory and on the stack even when the write failed.
    if (history_.append(r, &error))
        writeError_.clear();
    else
        writeError_ = error;
    records_.push_back(r);
    stack_.apply(r);
    if (onRecorded)
        onRecorded(r);
}

std::optional<std::string> DspWorkbench::Undo(const DspUndoState& s, std::vector<int>* rows) {
    // No answer is passed here. When a question arises, Step returns Ask, and its text comes back
    // to the caller like a refusal. rows are filled only when something was sent.
    DspUndoOutcome o = Step(DspChangeKind::Undo, s);
    if (o.what != DspUndoOutcome::What::Sent)
        return o.text;
    if (rows)
        *rows = std::move(o.rows);
    return std::nullopt;
}

std::optional<std::string> DspWorkbench::Redo(const DspUndoState& s, std::vector<int>* rows) {
    DspUndoOutcome o = Step(DspChangeKind::Redo, s);
    if (o.what != DspUndoOutcome::What::Sent)
        return o.text;
    if (rows)
        *rows = std::move(o.rows);
    return std::nullopt;
}

// Parameters outside 0..99 read entry 0's multiplier.
int DspWorkbench::multiplierOf(int param) const {
    return control_.params()[param >= 0 && param <= 99 ? static_cast<size_t>(param) : 0].multiplier;
}

std::optional<DspUndoQuestion> DspWorkbench::Question(DspChangeKind kind) const {
    const bool redo = kind == DspChangeKind::Redo;
    const DspChangeRecord* target = redo ? stack_.nextRedo() : stack_.nextUndo();
    // An undo whose earlier value is unknown raises no question here. now is the value the control
    // reports for the parameter, and it is shown as "?" when that is not known.
    if (!target || (!redo && !target->before))
        return std::nullopt;
    const std::optional<uint8_t> now = control_.valueBefore(target->param);
    return DspUndoMismatch(*target, kind, now, now ? valueText(target->param, *now) : "?", control_.Route);
}

DspUndoOutcome DspWorkbench::Step(DspChangeKind kind, const DspUndoState& s,
                                  std::optional<DspUndoAnswer> answer) {
    using What = DspUndoOutcome::What;
    const bool redo = kind == DspChangeKind::Redo;
    const DspChangeRecord* target = redo ? stack_.nextRedo() : stack_.nextUndo();
    DspUndoOutcome out;
    // The refusal is checked before any question, so an operator is never asked about a step that
    // could not go out anyway.
    if (auto why = DspUndoRefusal(target, s, redo ? DspChangeKind::Redo : DspChangeKind::Undo)) {
        out.text = *why;
        return out;
    }
    if (const auto q = Question(kind)) {
        if (!answer) {
            out.what = What::Ask;
            out.text = q->text;
            out.now = q->now;
            return out;
        }
        const std::string who =
            std::to_string(target->param) + (target->name.empty() ? "" : " " + target->name);
        // The answer carries the value the question showed. If the DSP has moved since, for
        // example it was asked at 5 and now holds 7, the answer is discarded and nothing is sent.
        if (answer->now != q->now) {
            out.text = "The DSP's value of " + who + " changed while the question was open; " +
                       (redo ? "redo" : "undo") + " again to see it.";
            return out;
        }
        // Keep moves the stack past the change without sending anything. An answer of Yes falls
        // through to the send below.
        if (answer->choice == DspUndoChoice::Keep) {
            out.what = What::Kept;
            out.text = "Gone past " + DspChangeLabel(*target) + ": nothing sent, the DSP keeps " +
                       (q->now ? valueText(target->param, *q->now) : std::string("its value")) + ".";
            if (redo)
                stack_.passRedo();
            else
                stack_.passUndo();
            return out;
        }
    }
    // Redo sends the recorded value after the change and undo the value before it. The target's id
    // goes along so the new record refers to it.
    out.rows =
        control_.SendChange(static_cast<uint8_t>(target->param), redo ? target->after : *target->before,
                            redo ? DspChangeKind::Redo : DspChangeKind::Undo, target->id);
    out.what = What::Sent;
    return out;
}

std::optional<DspUndoQuestion> DspUndoMismatch(const DspChangeRecord& target, DspChangeKind kind,
                                               std::optional<uint8_t> now, const std::string& nowText,
                                               DspRoute route) {
    const bool redo = kind == DspChangeKind::Redo;
    // Undo sends the value before and expects the one after; redo the other way round.
    const std::optional<uint8_t> expected = redo ? target.before : std::optional<uint8_t>(target.after);
    const std::optional<uint8_t> value = redo ? std::optional<uint8_t>(target.after) : target.before;
    const std::string& expectedText = redo ? target.beforeText : target.afterText;
    const std::string& sendText = redo ? target.afterText : target.beforeText;
    if (now && expected && *now == *expected)
        return std::nullopt;
    // This only arises for a redo whose earlier value is unknown. For example, with after 20 and
    // now 15 there is nothing to compare against, so no question is asked. With now 20 the step
    // falls to alreadyThere.
    if (now && !expected && now != value)
        return std::nullopt; // nothing to hold it against
    const std::string verb = redo ? "redo" : "undo";
    const std::string who = std::to_string(target.param) + (target.name.empty() ? "" : " " + target.name);
    const std::string history =
        " as the history has it " + std::string(redo ? "before" : "after") + " that change";
    DspUndoQuestion q;
    q.now = now;
    std::string yes = "Yes: send " + sendText + ".";
    std::string no = "No: send nothing and let " + verb + " go on past that change.";
    if (!now) {
        q.text = "What the DSP holds of " + who + " now is not known (" +
                 (route == DspRoute::Serial ? "nothing is read back over the serial port"
                                            : "no status has been read") +
                 "), so whether it still holds " + expectedText + history + " cannot be told. " +
                 (redo ? "Redo" : "Undo") + " would send " + sendText + ".";
    } else if (now == value) {
        q.alreadyThere = true;
        q.text = "The DSP holds " + who + " " + nowText + " now" +
                 (expected ? ", not " + expectedText + history : std::string()) + ": it holds the value " +
                 verb + " would send already.";
        yes = "Yes: send " + sendText + " all the same.";
    } else {
        q.text = "The DSP holds " + who + " " + nowText + " now, not " + expectedText + history +
                 " (it was changed by other means since). " + (redo ? "Redo" : "Undo") + " would send " +
                 sendText + ".";
        no = "No: keep " + nowText + ", send nothing and let " + verb + " go on past that change.";
    }
    // All three cases end with the same three choices. Only the texts of Yes and No vary between
    // cases.
    q.text += "\n" + yes + " " + no + " Cancel: do nothing.";
    return q;
}

std::optional<std::string> DspWorkbench::SendFileValue(const DspFileDifference& d, const DspUndoState& s,
                                                       std::vector<int>* rows) {
    // Only the parameter, its set and the file's value are filled in, which is enough for
    // DspUndoRefusal to judge a FromFile send. The id and ref stay 0.
    DspChangeRecord target;
    target.param = d.param;
    target.name = d.name;
    target.colour = d.colour;
    target.modeGroup = d.modeGroup;
    target.after = d.file;
    if (auto why = DspUndoRefusal(&target, s, DspChangeKind::FromFile))
        return why;
    const std::vector<int> shown =
        control_.SendChange(static_cast<uint8_t>(d.param), d.file, DspChangeKind::FromFile);
    if (rows)
        *rows = shown;
    return std::nullopt;
}

DspChangeMarks::Mark DspChangeMarks::add(const DspChangeRecord& r) {
    // Only the operator's own changes that went out run together; an undo, a redo, a file's value or a
    // failed send stands alone, as does a change in another set.
    const bool runs = r.kind == DspChangeKind::Change && r.sent;
    Mark m;
    // A change joins the run only if it has the same parameter, colour, mode group and route. It
    // must also come no earlier than the previous add and within DspMarkRunMs of it.
    if (runs && run_ && r.param == run_->param && r.colour == run_->colour &&
        r.modeGroup == run_->modeGroup && r.route == run_->route && r.timeMs >= lastMs_ &&
        r.timeMs - lastMs_ <= DspMarkRunMs) {
        // The run keeps its first change's value before and its time, and takes the newest value
        // after. Three changes 3 -> 5 -> 6 -> 7 read "… 3 -> 7 (3 changes)". m.previous gives the
        // caller the label to replace.
        run_->after = r.after;
        run_->afterText = r.afterText;
        ++count_;
        m.continues = true;
        m.previous = label_;
        m.timeMs = run_->timeMs;
        label_ = DspChangeLabel(*run_) + " (" + std::to_string(count_) + " changes)";
    } else {
        // (emplace, not assignment: GCC 14 takes an assignment to the emptied optional for a use of
        // uninitialised strings)
        if (runs)
            run_.emplace(r);
        else
            run_.reset();
        count_ = 1;
        m.timeMs = r.timeMs;
        label_ = DspChangeLabel(r);
    }
    // lastMs_ moves with every record, including those that break or cannot form a run.
    lastMs_ = r.timeMs;
    m.label = label_;
    return m;
}

std::string DspChangeLabel(const DspChangeRecord& r) {
    // For example: "12 Gain 3 -> 7", "undo 12 Gain 3 -> 7", or "12 Gain 3 -> 7 (file) (not sent)".
    std::string label = std::to_string(r.param) + (r.name.empty() ? "" : " " + r.name) + " " + r.beforeText +
                        " -> " + r.afterText;
    if (r.kind == DspChangeKind::Undo)
        label = "undo " + label;
    else if (r.kind == DspChangeKind::Redo)
        label = "redo " + label;
    else if (r.kind == DspChangeKind::FromFile)
        label += " (file)";
    if (!r.sent)
        label += " (not sent)";
    return label;
}

} // namespace tarnix
