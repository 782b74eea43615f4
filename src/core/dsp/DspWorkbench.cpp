#include "dsp/DspWorkbench.h"

#include "base/WallClock.h"

namespace tarnix {

DspWorkbench::DspWorkbench(DspControl& control, std::string historyFolder, std::function<long long()> clock)
    : control_(control), history_(std::move(historyFolder)), clock_(clock ? std::move(clock) : wallClockMs) {
    control_.onSent = [this](const DspSentChange& c) { recordSent(c); };
}

const DspHistoryRead& DspWorkbench::open() {
    read_ = history_.load();
    records_ = read_.records;
    stack_.replay(records_);
    return read_;
}

void DspWorkbench::recordSent(const DspSentChange& c) {
    DspChangeRecord r = DspRecordOf(c, control_.params()[c.param <= 99 ? c.param : 0], clock_());
    std::string error;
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
    const DspChangeRecord* target = stack_.nextUndo();
    if (auto why = DspUndoRefusal(target, s, DspChangeKind::Undo))
        return why;
    const std::vector<int> shown = control_.SendChange(static_cast<uint8_t>(target->param), *target->before,
                                                       DspChangeKind::Undo, target->id);
    if (rows)
        *rows = shown;
    return std::nullopt;
}

std::optional<std::string> DspWorkbench::Redo(const DspUndoState& s, std::vector<int>* rows) {
    const DspChangeRecord* target = stack_.nextRedo();
    if (auto why = DspUndoRefusal(target, s, DspChangeKind::Redo))
        return why;
    const std::vector<int> shown = control_.SendChange(static_cast<uint8_t>(target->param), target->after,
                                                       DspChangeKind::Redo, target->id);
    if (rows)
        *rows = shown;
    return std::nullopt;
}

std::optional<std::string> DspWorkbench::SendFileValue(const DspFileDifference& d, const DspUndoState& s,
                                                       std::vector<int>* rows) {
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

std::string DspChangeLabel(const DspChangeRecord& r) {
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
