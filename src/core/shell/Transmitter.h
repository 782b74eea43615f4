#pragma once
// The one owner of the transmitter. Every order that keys the transceiver or sends it back to receive
// goes through here: the MOX button, a CAT client's PTT, the command line's `dds mox`, the tour's keyed
// shots. It remembers who keyed it and when, and whether an order's outcome is unknown (an order that
// did not go out whole may still have reached the controller), so that whatever ends the program's
// control of the transceiver can send it back to receive first: the program's end by any path, a lost
// link found again, the CAT server switched off, the keying client gone, the transmit time-out.
//
// The orders run inside the caller's exchange on the link. The release runs as a link transaction of
// its own, never inside another: while one holds the link it is refused (Busy) and the caller runs it
// when the link is free; the hooks on the link's close and open run it where the link's own code is.
#include "shell/DspRoute.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tarnix {

class TUsb;

// Who keyed the transmitter.
enum class TxSource {
    Mox,  // the DDS window's MOX button
    Cat,  // a CAT client's PTT
    Cli,  // tarnix-cli dds mox on
    Tour, // the tour's and the benchmarks' keyed shots
};
inline constexpr std::array<TxSource, 4> AllTxSources{TxSource::Mox, TxSource::Cat, TxSource::Cli,
                                                      TxSource::Tour};
const char* txSourceName(TxSource s);

enum class TxState {
    Receive, // as far as the program knows: not keyed by it
    Keyed,   // an order to transmit went out whole
    Unknown, // an order's outcome is unknown: the transmitter may be keyed
};

class Transmitter {
public:
    enum class Release {
        NotKeyed, // nothing to release: the program did not key it
        Sent,     // "$$$CTL_R" went out whole
        Failed,   // it did not; the release stays owed
        Busy,     // another transaction holds the link: run it when the link is free
        NoLink,   // the link is not open: it goes out as soon as the link opens again
    };

    // --- orders, inside the caller's exchange ---
    // The MOX exchange: reads the DSP's transmit flag from its telemetry and sends the opposite order.
    // Route 'U' only; when the read fails nothing is sent. True when an order was sent.
    bool toggle(TUsb& usb, DspRoute route, TxSource who);
    // Towards a wanted state: on route 'U' the DSP's transmit flag is read first and nothing is sent when
    // the transceiver is there already; on the serial route the order goes out as it is. True when the
    // transceiver was or was put in that state.
    bool set(TUsb& usb, DspRoute route, bool on, TxSource who);
    // The plain order, "$$$CTL_T" or "$$$CTL_R". True when it went out whole.
    bool order(TUsb& usb, bool on, TxSource who);

    // --- what it knows ---
    TxState state() const { return state_; }
    // Keyed by the program, or it may be.
    bool mayBeKeyed() const { return state_ != TxState::Receive; }
    std::optional<TxSource> keyedBy() const { return mayBeKeyed() ? std::optional(who_) : std::nullopt; }
    // When it was keyed, on the pacer's clock.
    double keyedAtMs() const { return keyedAtMs_; }
    // Why the last release went out (empty before any).
    const std::string& lastReleaseReason() const { return lastReason_; }

    // --- the release ---
    // "$$$CTL_R" when the program keyed the transmitter or may have, as a transaction of its own.
    Release release(TUsb& usb, std::string_view why);
    // The same, only when who keyed it (the CAT server switched off releases only what CAT keyed).
    Release releaseIfKeyedBy(TUsb& usb, TxSource who, std::string_view why);
    // The release inside an exchange the caller holds (a queued release whose turn has come).
    Release releaseInExchange(TUsb& usb, std::string_view why);

    // A key the program leaves on purpose: the command line's one-shot `dds mox on` ends with the
    // transmitter keyed, as asked. It is no longer counted as the program's own.
    void handOver();

    // Hooks the release onto the link: before every close of an open link, right after every open (a
    // release owed from a lost link goes out before any other traffic), and at the process's exit. The
    // programs call it once at start with their link; tests call it where they want it. Detached
    // when the link goes.
    void attach(TUsb& usb);
    void detach();
    bool attached() const { return link_ != nullptr; }
    // The link attached to, nullptr when none.
    TUsb* link() const { return link_; }

    // Back to "not keyed", detached (tests).
    void reset();

private:
    void keyed(bool whole, TxSource who);
    Release sendRelease(TUsb& usb, std::string_view why);
    // The hooks' release: own transaction when the link is free, inside the open one when it is the
    // link's own code that runs at that transaction's level; refused from messages it lets run.
    Release releaseWhereItStands(TUsb& usb, std::string_view why);

    TxState state_ = TxState::Receive;
    TxSource who_ = TxSource::Mox;
    double keyedAtMs_ = 0;
    std::string lastReason_;
    TUsb* link_ = nullptr;
};

// The program's one transmitter.
Transmitter& transmitter();

} // namespace tarnix
