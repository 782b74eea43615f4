#pragma once
// The record of every parameter change the DSP window sends: one line per change in a file per day in
// the program's folder, each line appended and on the disk before the next change, so that a crash loses
// at most the change it interrupted (a torn last line is recognised by its check sum and skipped). The
// same records drive undo and redo, also after the window was closed and opened again.
#include "dsp/DspControl.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

// The newest records read when the history opens (older ones stay in their files).
constexpr size_t DspHistoryLoadLimit = 50000;

struct DspChangeRecord {
    long long id = 0;     // increasing through the history; an undo or redo names its change by it
    long long timeMs = 0; // milliseconds since 1970, UTC
    int param = 0;
    std::string name;
    int colour = 0;                // 1 green, 2 yellow, 3 red: the set the DSP ran (0: not known)
    int modeGroup = 0;             // 1 SSB, 2 CW (0: not known)
    std::optional<uint8_t> before; // the stored value it replaced (nullopt: not known)
    uint8_t after = 0;
    std::string beforeText, afterText; // as the grid shows them
    DspRoute route = DspRoute::Usb;
    bool sent = false;
    DspChangeKind kind = DspChangeKind::Change;
    long long ref = 0; // undo and redo: the id of the change undone or redone

    bool operator==(const DspChangeRecord&) const = default;
};

// "change", "undo", "redo", "file".
const char* DspChangeKindName(DspChangeKind k);
// "green", "yellow", "red"; "-" for anything else.
const char* DspColourName(int colour);
// "SSB", "CW"; "-" for anything else.
const char* DspModeGroupName(int group);

// A value as the history shows it: the mode's name for parameter 2, the width's caption for 6, "on" or
// "off" for the switches, else DspValueText.
std::string DspChangeValueText(int param, int multiplier, int value);

// The record of a change that went out, with the parameter's name and the texts of both values.
DspChangeRecord DspRecordOf(const DspSentChange& c, const DspParamInfo& info, long long timeMs);

// One line of a history file (without its line break): the local time, then field=value pairs
// separated by tabs (tabs, line breaks and backslashes in values escaped), ending with a check sum.
std::string EncodeDspChangeLine(const DspChangeRecord& r);
// nullopt for a line that is torn, damaged or lacks a field.
std::optional<DspChangeRecord> DecodeDspChangeLine(std::string_view line);

// "dsp-changes-2031-05-06.log": the file of the local day of timeMs.
std::string DspHistoryFileName(long long timeMs);
// The program folder's "History" folder.
std::string DspHistoryFolder();

// What a history read found.
struct DspHistoryRead {
    std::vector<DspChangeRecord> records; // oldest first
    size_t files = 0;
    size_t tornLines = 0;    // a last line without its line break: a write cut short
    size_t damagedLines = 0; // complete lines that do not decode
};

// Reads the records of one file's text (a last line without a line break is torn and skipped).
void ReadDspHistoryText(std::string_view text, DspHistoryRead& into);

class DspChangeHistory {
public:
    explicit DspChangeHistory(std::string folder);
    const std::string& folder() const { return folder_; }

    // The newest `limit` records of every day file, oldest first; later appends follow the newest id.
    DspHistoryRead load(size_t limit = DspHistoryLoadLimit);
    // Gives r the next id and appends it to the file of its day. False (and *error) when the line could
    // not be written; r keeps its id either way.
    bool append(DspChangeRecord& r, std::string* error = nullptr);

private:
    std::string folder_;
    long long nextId_ = 0; // 0: not known until the files are read
};

// Undo and redo over the recorded changes. A change that went out can be undone; its undo can be redone;
// a new change forgets what was undone. Changes that failed to go out, and undos and redos that failed,
// change nothing.
class DspUndoStack {
public:
    void clear();
    void apply(const DspChangeRecord& r);
    void replay(const std::vector<DspChangeRecord>& records);
    // The change the next undo reverts, and the one the next redo sends again.
    const DspChangeRecord* nextUndo() const { return undo_.empty() ? nullptr : &undo_.back(); }
    const DspChangeRecord* nextRedo() const { return redo_.empty() ? nullptr : &redo_.back(); }
    size_t undoDepth() const { return undo_.size(); }
    size_t redoDepth() const { return redo_.size(); }
    // The change has been undone and not redone.
    bool undone(long long id) const;
    // The next undo's change counts as undone (redo: the next redo's as redone) without anything sent:
    // the DSP already holds what the operator wants. Not recorded: the history files still tell it was
    // not undone.
    void passUndo();
    void passRedo();

private:
    std::vector<DspChangeRecord> undo_, redo_;
};

// What the window says about an undo or redo now.
struct DspUndoState {
    DspRoute route = DspRoute::Usb;
    bool linkUp = false;         // the controller answers (route U), the serial port is open (route S)
    bool lockXparams = true;     // "Lock xparams" is checked
    bool changeOnItsWay = false; // slot 42 still waits to send a change
    bool statusKnown = false;    // route U: a status has been read
    int colour = 0, modeGroup = 0;
};

// Why sending `target` again must not go out now; nullopt when it may. kind: Undo (its value before),
// Redo (its value after) or FromFile (a parameter file's value for the same parameter and set). target
// null: there is nothing to undo or redo.
std::optional<std::string> DspUndoRefusal(const DspChangeRecord* target, const DspUndoState& s,
                                          DspChangeKind kind);

} // namespace tarnix
