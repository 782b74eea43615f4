#pragma once
// The network rig-control protocol spoken by digital-mode and logging programs (their "NET rigctl"
// rig), without sockets: a request line and the client's state become requests; a request and the
// transceiver's status become the controller action it needs and, once that is done, the reply text.
// Numbers are read and written in the C locale whatever the user's locale is.
#include "controller/DdsStatus.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

// The protocol's result codes ("RPRT n").
enum CatResult : int {
    CatOk = 0,
    CatInvalid = -1,       // a bad argument
    CatNotImpl = -4,       // an unknown or unsupported command
    CatTimeout = -5,       // no status from the controller
    CatIoError = -6,       // the controller did not take the order
    CatProtocol = -8,      // a malformed or over-long line
    CatRejected = -9,      // a mode the transceiver does not have
    CatNotAvailable = -11, // a level the transceiver does not report
    CatBusBusy = -14,      // the link to the controller is not to be had now
};

// Longest request line a client may send (bytes, without the line end).
constexpr size_t CatMaxLine = 1024;
constexpr int CatDefaultPort = 4532;

enum class CatCmd {
    GetFreq,
    SetFreq,
    GetMode,
    SetMode,
    GetVfo,
    SetVfo,
    GetSplit,
    SetSplit,
    GetSplitFreq,
    SetSplitFreq,
    GetSplitMode,
    SetSplitMode,
    GetPtt,
    SetPtt,
    GetRit,
    GetXit,
    GetLevel,
    ChkVfo,
    SetVfoOpt,
    DumpState,
    GetPowerstat,
    GetLockMode, // the client asks whether the front panel is locked: never
    Quit,
    Unknown, // answered RPRT -4
};

enum class CatLevel { Strength, Swr };

// Which VFO a request names: the selected one, A, B, or the one that transmits.
enum class CatVfo { Current, A, B, Tx };

// A client's own state: whether its requests name a VFO first (set by "\set_vfo_opt").
struct CatClientState {
    bool vfoMode = false;
};

struct CatRequest {
    CatCmd cmd = CatCmd::Unknown;
    std::string name;              // the long name, e.g. "set_freq" (what the extended form echoes)
    std::string vfoArg;            // the VFO a client in VFO mode named, as received
    std::vector<std::string> args; // the further arguments, as received
    // 0: the plain form; otherwise the extended form with this record separator ('\n' for '+').
    char sep = 0;
    // A result known from parsing alone (a bad argument, an unknown command); CatOk when the request
    // is to be carried out.
    int error = CatOk;

    CatVfo vfo = CatVfo::Current;
    int32_t hz = 0;                 // SetFreq, SetSplitFreq
    int mode = 0;                   // SetMode, SetSplitMode: 0 LSB, 1 USB, 2 CW lower, 3 CW upper
    int passband = 0;               // SetMode, SetSplitMode (accepted, the transceiver chooses its filters)
    bool on = false;                // SetSplit, SetPtt, SetVfoOpt; ChkVfo, DumpState: the client's VFO mode
    CatVfo txVfo = CatVfo::Current; // SetSplit
    CatLevel level = CatLevel::Strength;
};

// Splits one line (without its line end) into requests, in order. Several requests may share a line;
// a request may start with '+' or another punctuation mark for the extended form. state is read for
// the VFO argument; a "\set_vfo_opt" on the line changes how the rest of the line is read, but the
// client's state itself changes only when that request is carried out (CatApplyState).
std::vector<CatRequest> CatParseLine(std::string_view line, const CatClientState& state);

// A request that the client's state answers by itself ("\set_vfo_opt").
void CatApplyState(const CatRequest& r, CatClientState& state);

// Whether a request is answered from (or acts on) the transceiver's status.
bool CatNeedsStatus(const CatRequest& r);
// Whether a request orders the transceiver to change (as against asking what it is).
bool CatIsOrder(const CatRequest& r);
// Whether a plain request of a client not in VFO mode reaches the VFO that client selected with "V".
bool CatFollowsClientVfo(const CatRequest& r);

// What the controller has to do for a request.
struct CatAction {
    enum Kind {
        None,      // nothing: the reply comes from the status or the request itself
        Frequency, // "$$$DDS_F" with hz and vfo
        Button,    // "$$$DDS_B" with bytes, then with second when there is one
        Ptt,       // the MOX exchange towards on
        ReadSwr,   // "$$$SWR_S"
        Refused,   // the transceiver cannot do it: answered with error, nothing sent
    };
    Kind kind = None;
    int32_t hz = 0;
    uint8_t vfo = 0;
    std::array<uint8_t, 3> bytes{};
    std::optional<std::array<uint8_t, 3>> second;
    bool on = false;
    int error = CatOk; // Refused
    bool operator==(const CatAction&) const = default;
};

// The action of a request given the last status (which a request that needs none may leave empty).
// xitBySplit: XIT is on because a split order switched it on (leaving split switches it off again).
CatAction CatActionFor(const CatRequest& r, const DdsStatus* status, bool xitBySplit = false);

// What came of a request: its result code, the status it is answered from and, for "l SWR", the
// readings.
struct CatOutcome {
    int result = CatOk;
    const DdsStatus* status = nullptr;
    std::optional<SwrReadings> swr;
};

// The reply text, line ends included. Empty for "q" (the connection closes instead).
std::string CatReply(const CatRequest& r, const CatOutcome& o);

// --- pieces of the replies, shared with the tests ---------------------------------------------------

// "LSB", "USB", "CWR" (CW lower), "CW" (CW upper); nullptr for a mode byte the protocol has no name for.
const char* CatModeName(int mode);
// The passband reported for a mode and filter byte (the transceiver's wide and narrow filters).
int CatPassband(int mode, int filter);
// dB above or below S9 from the S-meter byte (dB above S0; S9 is 54).
int CatStrength(uint8_t smeter);
// The band edges of the band table (Hz), as the state dump reports them.
struct CatBandEdges {
    int32_t lowHz, highHz;
};
extern const std::array<CatBandEdges, 10> CatBandTable;
// The frequencies a client may set: from the lowest band's lower edge to the highest band's upper
// edge (the transceiver tunes between the bands too).
constexpr int32_t CatLowestHz = 1800000;
constexpr int32_t CatHighestHz = 29700000;

// The VFO that split frequencies and modes are for: the one not selected for receive (it transmits
// while split runs with RIT or XIT).
int CatSplitVfo(const DdsStatus& s);
// The capability dump: protocol version 1, ending in "done". What a client can target depends on
// whether it names VFOs (vfoMode).
std::string CatDumpState(bool vfoMode = false);

// --- the command table -------------------------------------------------------------------------------
// One row per command: how it is written, what kind of request it is, what it needs before it can be
// answered, the keys of its reply values and its handlers. Parsing, the status a request waits for, the
// controller action, both reply forms and the command listing are all read from the row.

enum class CatKind {
    Question, // asks what the transceiver (or the server) is; answered with values
    Order,    // changes the transceiver; answered with its result
    Session,  // about the connection itself: VFO mode, leaving
};

// What a request needs before it can be answered.
enum class CatNeed {
    Nothing,        // the request (and the client's state) alone
    Status,         // the transceiver's status
    StatusForVfo,   // the status only to learn which VFO "the current one" is (none when the VFO is named)
    StatusForLevel, // what the level read needs (CatLevels)
};

// Properties of a row, or-ed together.
enum CatFlag : unsigned {
    CatTakesVfo = 1u << 0,          // names a VFO first when the client is in VFO mode
    CatFollowsVfo = 1u << 1,        // a client not in VFO mode reaches the VFO it selected with "V"
    CatReportsVfoMode = 1u << 2,    // the answer depends on whether the client names VFOs
    CatSwitchesVfoMode = 1u << 3,   // carries the client's VFO mode ("\set_vfo_opt")
    CatEndsSession = 1u << 4,       // the connection closes instead of an answer
    CatResultAfterValues = 1u << 5, // the plain form ends its values with the result line too
    CatRawAnswer = 1u << 6,         // the answer is one text sent as it is, without keys (the state dump)
};

struct CatCommand {
    CatCmd cmd;
    std::string_view letters; // its one-letter forms ("" when it has the long form only)
    const char* name;         // the long form, after a '\'; what the extended form echoes
    int args;                 // arguments after the VFO
    const char* argNames;     // their names for the listing, space-separated ("" when none)
    CatKind kind;
    CatNeed need;
    unsigned flags;                  // CatFlag
    std::array<const char*, 2> keys; // a question's reply values in order, by their extended-form keys
    const char* example;             // a request in its plain form, for the listing
    // Reads args into the request's fields; sets r.error when they do not fit. nullptr: nothing to read.
    void (*read)(CatRequest& r);
    // The controller action of a request that was read without error. nullptr: none.
    CatAction (*act)(const CatRequest& r, const DdsStatus& s, bool xitBySplit);
    // A question's reply values (one per key; for CatRawAnswer the one text). nullptr: no values.
    std::vector<std::string> (*answer)(const CatRequest& r, const CatOutcome& o);
};

// Every command, in the order the listing shows them.
std::span<const CatCommand> CatCommandTable();
// The row of a command; nullptr for CatCmd::Unknown.
const CatCommand* CatCommandFor(CatCmd cmd);
// The levels "l" reads, and whether each is read from the status (else by a reading of its own).
struct CatLevelForm {
    const char* name;
    CatLevel level;
    bool fromStatus;
};
std::span<const CatLevelForm> CatLevels();
// The commands the server understands, one a line, made from the table.
std::string CatCommandListing();

} // namespace tarnix
