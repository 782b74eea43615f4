/*
 * Fetches and shows the controller's debug lists. DebugListReader purges the receive queue and
 * sends the list command. It then waits for bytes while letting the window's messages run, reads
 * one buffer and hands it to TakeReply. TakeReply refuses short replies, cuts long ones and parses
 * them with ParseDebugReply, which walks the bytes item by item through parseItem until an END
 * line or the end of the data. Three counters in the reader carry failures across exchanges, and
 * count() turns a counter's sixth failure into a warning. FormatDebugValue turns each parsed item
 * into the cell the grid draws.
 */
#include "diagnostics/DebugLists.h"

#include "base/Pacer.h"
#include "link/UUsb.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

namespace tarnix {

namespace {

// One item from pos: up to four fields, each ended by a comma or by CR LF (which also ends the item).
// False when a field has no delimiter before the last byte, or a CR is not followed by LF.
bool parseItem(const uint8_t* data, size_t n, size_t& pos, std::string (&fields)[4], bool& cut) {
    for (std::string& f : fields)
        f.clear();
    for (std::string& f : fields) {
        size_t j = pos;
        // The scan stops one byte before the end, so every delimiter must be followed by at least
        // one byte. A comma as the very last byte, or a CR with no room for its LF, makes the item
        // fail.
        while (j + 1 < n && data[j] != ',' && data[j] != '\r')
            ++j;
        if (j + 1 >= n)
            return false;
        size_t len = j - pos;
        // A long field is cut to 63 characters and flagged, but pos still moves past all of it, so
        // the next field starts in the right place.
        if (len > DebugFieldMaxChars) {
            len = DebugFieldMaxChars;
            cut = true;
        }
        f.assign(reinterpret_cast<const char*>(data + pos), len);
        if (data[j] == '\r') {
            if (data[j + 1] != '\n')
                return false;
            pos = j + 2;
            return true;
        }
        // When all four fields end in commas, the item ends after the fourth comma and the next
        // item starts at that byte, without any CR LF.
        pos = j + 1;
    }
    return true;
}

// Spaces are trimmed, one leading '+' is allowed, and from_chars must use every remaining
// character. So " +12 " gives 12, while "12x" or an all-space text gives nullopt.
std::optional<long long> wholeNumber(const std::string& text) {
    size_t b = text.find_first_not_of(' ');
    size_t e = text.find_last_not_of(' ');
    if (b == std::string::npos)
        return std::nullopt;
    const char* first = text.data() + b;
    const char* last = text.data() + e + 1;
    if (*first == '+')
        ++first;
    long long v = 0;
    auto [p, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || p != last)
        return std::nullopt;
    return v;
}

char firstOf(const std::string& s) {
    return s.empty() ? '\0' : s[0];
}

// Hexadecimal digits of a type: B 2, W 4, L 8 (0: as many as needed).
int hexDigits(char type) {
    switch (type) {
    case 'B':
        return 2;
    case 'W':
        return 4;
    case 'L':
        return 8;
    default:
        return 0;
    }
}

std::string hexText(long long v, int digits) {
    unsigned long long u = static_cast<unsigned long long>(v);
    // Masking brings a negative value to the type's width, so -1 as type B gives "FF". With 0
    // digits no mask or padding applies, and a negative value shows all 64 bits.
    if (digits > 0 && digits < 16)
        u &= (1ULL << (4 * digits)) - 1;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*llX", digits, u);
    return buf;
}

// The low bits as binary digits, most significant first, a space after every fourth but the last.
std::string binText(long long v, int bits) {
    std::string s;
    for (int i = bits - 1; i >= 0; --i) {
        s += ((static_cast<unsigned long long>(v) >> i) & 1) ? '1' : '0';
        if (i > 0 && i % 4 == 0)
            s += ' ';
    }
    return s;
}

} // namespace

DebugParse ParseDebugReply(const uint8_t* data, size_t n) {
    DebugParse r;
    size_t pos = 0;
    int index = 0;
    for (;;) {
        std::string f[4];
        if (!parseItem(data, n, pos, f, r.cut)) {
            r.ranOut = true;
            break;
        }
        ++index;
        // Trace: "A,1,B,D\r\nEND,1\r\n" gives one item with Index 1, then the END line. Its count
        // 1 equals the item count, so countMatches is set. Data that ends without an END line sets
        // ranOut instead.
        if (f[0] == "END") {
            r.endFound = true;
            std::optional<long long> count = wholeNumber(f[1]);
            r.countMatches = count && *count == static_cast<long long>(r.items.size());
            break;
        }
        r.items.push_back({index, f[0], f[1], f[2], f[3]});
    }
    return r;
}

DebugParse ParseDebugReply(const std::string& text) {
    return ParseDebugReply(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

const char* DebugCommand(DebugList list) {
    return list == DebugList::Vars ? "$$$DBG_V" : "$$$DBG_P";
}

std::string DebugWarningText(DebugWarning w) {
    const std::string head = "Debug data requested from Kelvox.\r\n";
    switch (w) {
    case DebugWarning::QueueEmpty:
        return head + "Input queue remains empty after 4 seconds.";
    case DebugWarning::TooShort:
        return head + "Less than 10 chars received.";
    case DebugWarning::CountMismatch:
        return head + "Count of received items doesn't match checksum.";
    case DebugWarning::None:
        break;
    }
    return {};
}

// The counter rises on each failure. The first five return None; the sixth returns the warning and
// sets the counter back to 0.
DebugWarning DebugListReader::count(int& counter, DebugWarning w) {
    if (++counter <= DebugFailuresBeforeWarning)
        return DebugWarning::None;
    counter = 0;
    return w;
}

DebugExchange DebugListReader::RequestDebugList(TUsb& usb, DebugList list,
                                                const std::function<bool()>& closing) {
    // Purging first keeps bytes left from an earlier exchange from being taken as this reply.
    usb.PurgeRx();
    usb.SendCommand(DebugCommand(list)); // a lost command shows as a reply that does not come
    DebugExchange e = ReadDebugList(usb, closing);
    pumpMessages();
    return e;
}

DebugExchange DebugListReader::ReadDebugList(TUsb& usb, const std::function<bool()>& closing) {
    DebugExchange e;
    pumpMessages();
    Pacer& clock = usb.Clock();
    const double start = clock.nowMs();
    for (;;) {
        // The closing check comes before the timeout, so a closing window always ends the wait as
        // stopped.
        if (closing && closing()) {
            e.stopped = true;
            return e;
        }
        if (clock.nowMs() - start > DebugReplyWaitMs) {
            e.warning = count(queueEmptyCount, DebugWarning::QueueEmpty);
            return e;
        }
        if (usb.GetQueueStatus() == FT_OK && usb.RxQueueBytes > 0)
            break;
        // Waiting lets the window answer; the pause keeps the wait from spinning the processor.
        pumpMessages();
        clock.pause(1);
    }
    queueEmptyCount = 0;
    const size_t got = usb.ReadDeviceBuffer(static_cast<uint32_t>(D2XXBufferSize));
    return TakeReply(usb.InBuffer.data(), got);
}

DebugExchange DebugListReader::TakeReply(const uint8_t* data, size_t got) {
    DebugExchange e;
    if (got < DebugReplyMinBytes) {
        e.warning = count(tooShortCount, DebugWarning::TooShort);
        return e;
    }
    tooShortCount = 0;
    e.replied = true;
    // For example, with 6000 bytes received only the first 5004 are parsed, and the exchange
    // counts as a mismatch.
    e.cut = got > DebugReplyBufferSize;
    e.parse = ParseDebugReply(data, std::min(got, DebugReplyBufferSize));
    // A reply that ran out with no END line is not a mismatch on its own; only a wrong END count
    // or a cut is.
    const bool mismatch = (e.parse.endFound && !e.parse.countMatches) || e.cut || e.parse.cut;
    if (mismatch)
        e.warning = count(mismatchCount, DebugWarning::CountMismatch);
    return e;
}

DebugCell FormatDebugValue(const TVarDataObj& item) {
    DebugCell c;
    const char type = firstOf(item.VarType);
    const char show = firstOf(item.ShowAs);
    if (type == 'S') {
        c.label = "str   ";
        c.text = item.Value;
        return c;
    }
    if (show != 'D' && show != 'H' && show != 'B') {
        c.plain = true;
        c.text = item.Value;
        return c;
    }
    const std::optional<long long> v = wholeNumber(item.Value);
    if (!v) {
        // Not a number: shown as it came rather than as a made-up 0.
        c.plain = true;
        c.text = item.Value;
        return c;
    }
    if (show == 'D') {
        c.label = "dec  ";
        c.text = std::to_string(*v);
        return c;
    }
    if (show == 'H') {
        c.label = "hex  ";
        // The hex width follows the type: value 90 gives "005A" as W and "0000005A" as L.
        c.text = hexText(*v, hexDigits(type));
        c.colour = DebugTextColour::Navy;
        return c;
    }
    // Binary: only 8- and 16-bit values have a binary form; others show nothing.
    if (type != 'B' && type != 'W')
        return c;
    // Trace: type B with value "90" gives hex "5A" and bin "0101 1010"; type W gives hex "005A"
    // with 16 binary digits.
    c.label = "hex  ";
    c.text = hexText(*v, hexDigits(type));
    c.label2 = "bin  ";
    c.text2 = binText(*v, type == 'B' ? 8 : 16);
    c.colour = DebugTextColour::Navy;
    return c;
}

std::string DebugValueText(const TVarDataObj& item) {
    DebugCell c = FormatDebugValue(item);
    std::string s = c.text;
    if (!c.text2.empty())
        s += " " + c.text2;
    return s;
}

bool DebugRowIsText(const TVarDataObj& item) {
    return firstOf(item.ShowAs) == 'S';
}

} // namespace tarnix
