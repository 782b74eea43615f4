#pragma once
// The controller's own lists of its internal variables ("$$$DBG_V") and of its I/O ports ("$$$DBG_P"),
// as text: one item line per entry (name, value, type, show-as, comma-separated, CR LF at the end;
// missing fields are empty) and a last line "END,<number of items>". The reader waits for the reply,
// parses it, counts the failures and says when a warning is due; cells are formatted as the
// controller asks (decimal, hexadecimal, binary or text).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarnix {

class TUsb;

// One item of a reply.
struct TVarDataObj {
    int Index = 0; // 1-based position in the reply
    std::string Name, Value, VarType, ShowAs;
};

// The receive buffer: a longer reply is cut here.
constexpr size_t DebugReplyBufferSize = 5004;
// The longest field: a longer one is cut to this.
constexpr size_t DebugFieldMaxChars = 63;
// A reply shorter than this is refused.
constexpr size_t DebugReplyMinBytes = 7;
// How long the reply is waited for.
constexpr int DebugReplyWaitMs = 4000;
// A failure counter that goes beyond this shows its warning and starts again.
constexpr int DebugFailuresBeforeWarning = 5;

struct DebugParse {
    std::vector<TVarDataObj> items;
    bool endFound = false;
    bool countMatches = false; // the END line's count equals the items parsed
    bool ranOut = false;       // the last item had no delimiter before the end of the data
    bool cut = false;          // a field was longer than DebugFieldMaxChars and was cut
    // Whether the grid is refilled from items: after every item parsed, and after a matching END.
    bool refill() const { return !items.empty() || (endFound && countMatches); }
};

// Parses a received reply (the caller cuts it to DebugReplyBufferSize first).
DebugParse ParseDebugReply(const uint8_t* data, size_t n);
DebugParse ParseDebugReply(const std::string& text);

enum class DebugList { Vars, Ports };
const char* DebugCommand(DebugList list); // "$$$DBG_V" or "$$$DBG_P"

enum class DebugWarning { None, QueueEmpty, TooShort, CountMismatch };
std::string DebugWarningText(DebugWarning w);

// One exchange's outcome.
struct DebugExchange {
    bool replied = false; // a reply of at least DebugReplyMinBytes came and was parsed
    bool stopped = false; // the window closed while waiting
    bool cut = false;     // the reply was longer than the buffer and was cut
    DebugParse parse;
    DebugWarning warning = DebugWarning::None; // the warning due now, if any
};

// The window's three failure counters and the exchange. The queue-empty and too-short counters
// count failures in a row (each is reset when its step succeeds); the count-mismatch counter is
// reset only when its warning is due. A reply cut at the buffer or at a field's length counts as a
// mismatch, whatever its END line says.
class DebugListReader {
public:
    int queueEmptyCount = 0;
    int tooShortCount = 0;
    int mismatchCount = 0;

    // Purge, the command, then ReadDebugList, then the pump. closing is asked while waiting.
    DebugExchange RequestDebugList(TUsb& usb, DebugList list, const std::function<bool()>& closing = {});
    // Waits up to DebugReplyWaitMs for bytes (letting messages run meanwhile), reads everything
    // waiting and parses it.
    DebugExchange ReadDebugList(TUsb& usb, const std::function<bool()>& closing = {});
    // What ReadDebugList does with the got bytes it read: the too-short check, the cut at the buffer,
    // the parse and the mismatch count.
    DebugExchange TakeReply(const uint8_t* data, size_t got);

private:
    DebugWarning count(int& counter, DebugWarning w);
};

// How a value cell shows an item. The label is drawn in italics, the text in bold; a second label
// and text (the binary form) follow at DebugBinaryColumnPx from the cell's left edge.
enum class DebugTextColour { Black, Navy };
struct DebugCell {
    bool plain = false; // the value text as it is, without label
    std::string label, text;
    std::string label2, text2;
    DebugTextColour colour = DebugTextColour::Black;
};
constexpr int DebugLabelWidthPx = 25;
constexpr int DebugBinaryColumnPx = 65;
DebugCell FormatDebugValue(const TVarDataObj& item);
// The cell as one line of text (labels dropped): "5", "5A 0101 1010".
std::string DebugValueText(const TVarDataObj& item);
// Rows whose show-as starts with "S" are drawn green.
bool DebugRowIsText(const TVarDataObj& item);

} // namespace tarnix
