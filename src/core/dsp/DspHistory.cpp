/*
 * Turns each parameter change into a history record, stores records as one checksummed line each
 * in per-day log files, reads those files back, and rebuilds undo and redo stacks from the
 * records. EncodeDspChangeLine and DecodeDspChangeLine are inverses over the keyed fields; the
 * local time text at the head of a line is written but never parsed back. DspChangeHistory::load
 * reads the newest days first up to a limit, returns the records in id order and sets the next id
 * that append hands out. DspUndoStack::replay feeds those records through apply in order.
 * DspUndoRefusal phrases why an undo, redo or file value may not be sent now.
 */
#include "dsp/DspHistory.h"

#include "base/Files.h"
#include "base/Text.h"
#include "base/WallClock.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <map>

namespace tarnix {

// These are the texts of the "kind" field; kindOfName reads a kind back by comparing against them,
// so each text must stay distinct.
const char* DspChangeKindName(DspChangeKind k) {
    switch (k) {
    case DspChangeKind::Undo:
        return "undo";
    case DspChangeKind::Redo:
        return "redo";
    case DspChangeKind::FromFile:
        return "file";
    default:
        return "change";
    }
}

// "-" for any other colour reads back through colourOfName as 0 (unknown).
const char* DspColourName(int colour) {
    switch (colour) {
    case 1:
        return "green";
    case 2:
        return "yellow";
    case 3:
        return "red";
    default:
        return "-";
    }
}

// "-" reads back through groupOfName as 0 (unknown).
const char* DspModeGroupName(int group) {
    return group == 1 ? "SSB" : group == 2 ? "CW" : "-";
}

// Example: param 2 with value 3 gives "CW_U", with value 7 (no mode name) gives "7"; param 6 gives
// the width caption; a switch parameter gives "on" for any non-zero value.
std::string DspChangeValueText(int param, int multiplier, int value) {
    if (param == 2) {
        const char* mode = dspModeName(value);
        return mode ? mode : std::to_string(value);
    }
    if (param == 6)
        return dspWidthCaption(value);
    for (uint8_t p : DspSwitchParams)
        if (p == param)
            return value != 0 ? "on" : "off";
    return DspValueText(multiplier, value);
}

// The id is left as it is here; DspChangeHistory::append assigns it. An unknown before value
// becomes the text "?".
DspChangeRecord DspRecordOf(const DspSentChange& c, const DspParamInfo& info, long long timeMs) {
    DspChangeRecord r;
    r.timeMs = timeMs;
    r.param = c.param;
    r.name = info.name;
    r.colour = c.colour;
    r.modeGroup = c.modeGroup;
    r.before = c.before;
    r.after = c.value;
    r.beforeText = c.before ? DspChangeValueText(c.param, info.multiplier, *c.before) : "?";
    r.afterText = DspChangeValueText(c.param, info.multiplier, c.value);
    r.route = c.route;
    r.sent = c.sent;
    r.kind = c.kind;
    r.ref = c.ref;
    return r;
}

namespace {

// FNV-1a, 32 bits: enough to tell a torn or damaged line from a whole one.
uint32_t lineSum(std::string_view s) {
    // FNV-1a offset basis and prime; the sum covers everything before "\tsum=", the leading time
    // text included.
    uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// Tabs and line ends would split a field or the line, and backslash is the escape mark itself, so
// these four are escaped; for example a tab becomes backslash then "t".
std::string escaped(std::string_view v) {
    std::string out;
    for (char c : v) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A backslash at the very end, or one before any character other than these four, refuses the
// whole value and with it the line.
std::optional<std::string> unescaped(std::string_view v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\') {
            out += v[i];
            continue;
        }
        if (++i >= v.size())
            return std::nullopt;
        switch (v[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

int colourOfName(std::string_view n) {
    return n == "green" ? 1 : n == "yellow" ? 2 : n == "red" ? 3 : 0;
}

int groupOfName(std::string_view n) {
    return n == "SSB" ? 1 : n == "CW" ? 2 : 0;
}

std::optional<DspChangeKind> kindOfName(std::string_view n) {
    for (DspChangeKind k :
         {DspChangeKind::Change, DspChangeKind::Undo, DspChangeKind::Redo, DspChangeKind::FromFile})
        if (n == DspChangeKindName(k))
            return k;
    return std::nullopt;
}

// Anything that does not parse or lies outside 0..255 is refused rather than cut down.
std::optional<uint8_t> byteOf(std::string_view v) {
    const auto n = parseInt(v);
    if (!n || *n < 0 || *n > 255)
        return std::nullopt;
    return static_cast<uint8_t>(*n);
}

// load takes only names that carry both affixes with at least one character between them.
constexpr std::string_view FilePrefix = "dsp-changes-";
constexpr std::string_view FileSuffix = ".log";

} // namespace

// Layout: local time text, then tab-separated key=value fields in this order, then "\tsum=" and
// eight lowercase hex digits of the sum.
std::string EncodeDspChangeLine(const DspChangeRecord& r) {
    std::string line = localTimeText(r.timeMs);
    auto field = [&line](const char* key, const std::string& value) {
        line += '\t';
        line += key;
        line += '=';
        line += escaped(value);
    };
    field("id", std::to_string(r.id));
    field("t", std::to_string(r.timeMs));
    field("p", std::to_string(r.param));
    field("name", r.name);
    field("set", DspColourName(r.colour));
    field("mode", DspModeGroupName(r.modeGroup));
    field("before", r.before ? std::to_string(*r.before) : "?");
    field("after", std::to_string(r.after));
    field("from", r.beforeText);
    field("to", r.afterText);
    field("route", std::string(1, dspRouteLetter(r.route)));
    field("sent", r.sent ? "1" : "0");
    field("kind", DspChangeKindName(r.kind));
    field("ref", std::to_string(r.ref));
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08x", lineSum(line));
    return line + "\tsum=" + sum;
}

std::optional<DspChangeRecord> DecodeDspChangeLine(std::string_view line) {
    // Values carry no raw tabs after escaping, so the last "\tsum=" is the one that Encode
    // appended.
    const size_t sumAt = line.rfind("\tsum=");
    if (sumAt == std::string_view::npos)
        return std::nullopt;
    char expected[16];
    std::snprintf(expected, sizeof expected, "%08x", lineSum(line.substr(0, sumAt)));
    // The sum text must match exactly, so a torn or edited line is refused before any field is
    // read.
    if (line.substr(sumAt + 5) != expected)
        return std::nullopt;

    std::map<std::string, std::string, std::less<>> f;
    // Skips the time text: the first field starts at the first tab.
    size_t start = line.find('\t');
    while (start < sumAt) {
        // The last field stops at the sum; a later duplicate key overwrites an earlier one.
        const size_t end = std::min(line.find('\t', start + 1), sumAt);
        const std::string_view pair = line.substr(start + 1, end - start - 1);
        const size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        auto value = unescaped(pair.substr(eq + 1));
        if (!value)
            return std::nullopt;
        f[std::string(pair.substr(0, eq))] = std::move(*value);
        start = end;
    }
    auto get = [&f](std::string_view key) -> const std::string* {
        auto it = f.find(key);
        return it == f.end() ? nullptr : &it->second;
    };
    // These keys are required; name, from, to and ref may be absent.
    for (const char* key : {"id", "t", "p", "set", "mode", "before", "after", "route", "sent", "kind"})
        if (!get(key))
            return std::nullopt;
    DspChangeRecord r;
    const auto id = parseInt(*get("id"));
    const auto t = parseInt(*get("t"));
    const auto p = parseInt(*get("p"));
    const auto after = byteOf(*get("after"));
    const auto kind = kindOfName(*get("kind"));
    const std::string& route = *get("route");
    const std::string& sent = *get("sent");
    // The parameter must be 1..100, the route "U" or "S", sent "0" or "1"; unknown set or mode
    // names are kept as 0 instead of refusing the line.
    if (!id || !t || !p || *p < 1 || *p > 100 || !after || !kind || (route != "U" && route != "S") ||
        (sent != "0" && sent != "1"))
        return std::nullopt;
    r.id = *id;
    r.timeMs = *t;
    r.param = static_cast<int>(*p);
    r.colour = colourOfName(*get("set"));
    r.modeGroup = groupOfName(*get("mode"));
    // "?" stands for an unknown before value; anything else must be a byte.
    if (*get("before") != "?") {
        r.before = byteOf(*get("before"));
        if (!r.before)
            return std::nullopt;
    }
    r.after = *after;
    r.route = route == "U" ? DspRoute::Usb : DspRoute::Serial;
    r.sent = sent == "1";
    r.kind = *kind;
    if (const std::string* v = get("name"))
        r.name = *v;
    if (const std::string* v = get("from"))
        r.beforeText = *v;
    if (const std::string* v = get("to"))
        r.afterText = *v;
    // A ref that is present must parse; an absent one stays 0.
    if (const std::string* v = get("ref")) {
        const auto ref = parseInt(*v);
        if (!ref)
            return std::nullopt;
        r.ref = *ref;
    }
    return r;
}

std::string DspHistoryFileName(long long timeMs) {
    return std::string(FilePrefix) + localDateText(timeMs) + std::string(FileSuffix);
}

std::string DspHistoryFolder() {
    return programFolder() + "History";
}

// A final piece without a newline counts as torn and ends the read; blank lines are skipped; lines
// that fail to decode count as damaged.
void ReadDspHistoryText(std::string_view text, DspHistoryRead& into) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            ++into.tornLines; // the write that was to end this line never finished
            break;
        }
        std::string_view line = text.substr(start, nl - start);
        start = nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (auto r = DecodeDspChangeLine(line))
            into.records.push_back(std::move(*r));
        else
            ++into.damagedLines;
    }
}

DspChangeHistory::DspChangeHistory(std::string folder) : folder_(std::move(folder)) {}

// Example with limit 3: today's file holds 2 records and yesterday's 5, so today's 2 and
// yesterday's last 1 are taken, then put back oldest first. Unreadable files are skipped and not
// counted. With no records the next id is 1.
DspHistoryRead DspChangeHistory::load(size_t limit) {
    DspHistoryRead read;
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder_.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string_view n = e->d_name;
            if (n.size() > FilePrefix.size() + FileSuffix.size() && startsWith(n, FilePrefix) &&
                n.substr(n.size() - FileSuffix.size()) == FileSuffix)
                names.emplace_back(n);
        }
        ::closedir(d);
    }
    // The dates in the names sort as the days do; the newest days are read first, until the limit.
    std::sort(names.rbegin(), names.rend());
    // Collected newest first so the limit keeps the most recent changes.
    std::vector<DspChangeRecord> newestFirst;
    for (const std::string& n : names) {
        if (newestFirst.size() >= limit)
            break;
        const auto text = readFile(joinPath(folder_, n));
        if (!text)
            continue;
        ++read.files;
        DspHistoryRead day;
        ReadDspHistoryText(*text, day);
        read.tornLines += day.tornLines;
        read.damagedLines += day.damagedLines;
        for (auto it = day.records.rbegin(); it != day.records.rend() && newestFirst.size() < limit; ++it)
            newestFirst.push_back(std::move(*it));
    }
    read.records.assign(std::make_move_iterator(newestFirst.rbegin()),
                        std::make_move_iterator(newestFirst.rend()));
    // Ids tell the order of the changes even when the clock was set back between two of them.
    std::stable_sort(read.records.begin(), read.records.end(),
                     [](const DspChangeRecord& a, const DspChangeRecord& b) { return a.id < b.id; });
    long long last = 0;
    for (const DspChangeRecord& r : read.records)
        last = std::max(last, r.id);
    nextId_ = last + 1;
    return read;
}

// A next id of 0 means nothing has been loaded yet, so the first append loads to learn the highest
// id. The id is taken before the folder is made, so a failed append still uses one up.
bool DspChangeHistory::append(DspChangeRecord& r, std::string* error) {
    if (nextId_ == 0)
        load();
    r.id = nextId_++;
    if (!makeFolders(folder_)) {
        if (error)
            *error = "cannot make the folder " + folder_;
        return false;
    }
    // The day file comes from the record's own time, not from the time of writing.
    return appendLineDurable(joinPath(folder_, DspHistoryFileName(r.timeMs)), EncodeDspChangeLine(r), error);
}

void DspUndoStack::clear() {
    undo_.clear();
    redo_.clear();
}

// Unsent records change nothing. A change or file value goes on the undo stack and empties redo;
// an undo or redo moves the record whose id equals ref between the stacks, and when no such record
// is found nothing happens.
void DspUndoStack::apply(const DspChangeRecord& r) {
    if (!r.sent)
        return;
    auto take = [&r](std::vector<DspChangeRecord>& from) -> std::optional<DspChangeRecord> {
        for (auto it = from.rbegin(); it != from.rend(); ++it)
            if (it->id == r.ref) {
                DspChangeRecord found = std::move(*it);
                // std::next(it).base() is the forward iterator to the same element the reverse
                // iterator points at.
                from.erase(std::next(it).base());
                return found;
            }
        return std::nullopt;
    };
    switch (r.kind) {
    case DspChangeKind::Change:
    case DspChangeKind::FromFile:
        undo_.push_back(r);
        redo_.clear();
        break;
    case DspChangeKind::Undo:
        if (auto c = take(undo_))
            redo_.push_back(std::move(*c));
        break;
    case DspChangeKind::Redo:
        if (auto c = take(redo_))
            undo_.push_back(std::move(*c));
        break;
    }
}

// Records are expected in id order, as load returns them.
void DspUndoStack::replay(const std::vector<DspChangeRecord>& records) {
    clear();
    for (const DspChangeRecord& r : records)
        apply(r);
}

// Moves the newest entry across without writing any record; does nothing on an empty stack.
void DspUndoStack::passUndo() {
    if (undo_.empty())
        return;
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
}

void DspUndoStack::passRedo() {
    if (redo_.empty())
        return;
    undo_.push_back(std::move(redo_.back()));
    redo_.pop_back();
}

// An id counts as undone while its record sits on the redo stack.
bool DspUndoStack::undone(long long id) const {
    return std::any_of(redo_.begin(), redo_.end(), [id](const DspChangeRecord& r) { return r.id == id; });
}

// nullopt means the send may go. The checks run in order: no target, link down, a change still on
// its way, USB values not yet known, a locked extra parameter, an unknown colour set, a set or
// mode group other than the one the DSP runs, and an undo whose before value is unknown.
std::optional<std::string> DspUndoRefusal(const DspChangeRecord* target, const DspUndoState& s,
                                          DspChangeKind kind) {
    const bool file = kind == DspChangeKind::FromFile;
    const std::string verb = kind == DspChangeKind::Redo ? "redo" : file ? "send" : "undo";
    if (!target)
        return "Nothing to " + verb + ".";
    if (!s.linkUp)
        return s.route == DspRoute::Usb
                   ? "The Kelvox does not answer, so nothing can be sent to the DSP."
                   : "The serial port to the DSP is not open, so nothing can be sent to the DSP.";
    if (s.changeOnItsWay)
        return std::string("The last change is still on its way to the DSP; try again in a moment.");
    if (s.route == DspRoute::Usb && !s.statusKnown)
        return std::string("The DSP's values are not known yet; try again when the window shows them.");
    const std::string who = "Parameter " + std::to_string(target->param) +
                            (target->name.empty() ? "" : " (" + target->name + ")");
    if (dspIsExtraParam(target->param) && s.lockXparams)
        return who + " is locked: uncheck \"Lock xparams\" to " + verb +
               (file ? " its value." : " its change.");
    // The stored values above the switches belong to one colour set and mode group: a value goes back to
    // the set it belongs to, which must be the one the DSP runs.
    if (target->param >= 11 && (target->colour == 0 || s.colour == 0) && target->colour != s.colour)
        return std::string("Which colour set ") +
               (file ? "that value belongs to" : "that change was made in") +
               " or which one the DSP runs now is not known (nothing is read back over the serial port), so "
               "it is not sent.";
    // Example: a change made in yellow (SSB) while the DSP runs red (SSB) gives "Select the yellow
    // set to undo it." At least one side differs, so what is never empty when its first letter is
    // raised.
    if (target->param >= 11 && (target->colour != s.colour || target->modeGroup != s.modeGroup)) {
        const bool colour = target->colour != s.colour, group = target->modeGroup != s.modeGroup;
        std::string what = colour ? std::string("select the ") + DspColourName(target->colour) + " set" : "";
        if (group)
            what += std::string(colour ? " and " : "") + "switch to a " +
                    DspModeGroupName(target->modeGroup) + " mode";
        what[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
        const std::string set =
            std::string(DspColourName(target->colour)) + " set (" + DspModeGroupName(target->modeGroup) + ")";
        return (file ? "That value belongs to the " + set : "That change was made in the " + set) +
               "; the DSP runs the " + DspColourName(s.colour) + " set (" + DspModeGroupName(s.modeGroup) +
               ") now. " + what + " to " + verb + " it.";
    }
    // Only an undo needs the before value; a redo and a file value send the after value.
    if (kind == DspChangeKind::Undo && !target->before)
        return "The value " + who + " had before that change is not known, so it cannot be undone.";
    return std::nullopt;
}

} // namespace tarnix
