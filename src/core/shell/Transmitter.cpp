#include "shell/Transmitter.h"

#include "base/Pacer.h"
#include "link/LinkGuard.h"
#include "link/Transaction.h"
#include "link/UUsb.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tarnix {

namespace {
// The DSP's transmit flag is bit 7 of the fifth telemetry byte; the first 24 bytes are read.
constexpr int kTelemetryBytes = 24;

// The DSP's transmit flag, read as the MOX button reads it. nullopt when the read fails.
std::optional<bool> readTransmitting(TUsb& usb, bool pumpBeforeRead) {
    std::vector<uint8_t> telemetry;
    if (!usbQuery(usb, command("$$$DSP_T"), telemetry,
                  {.pumpBeforeRead = pumpBeforeRead, .readBytes = kTelemetryBytes}) ||
        telemetry.size() < 5)
        return std::nullopt;
    return (telemetry[4] & 0x80) != 0;
}

void releaseAtExit() {
    Transmitter& t = transmitter();
    TUsb* usb = t.link();
    if (!usb || !t.mayBeKeyed() || !usb->IsOpen || !usb->driver())
        return;
    // The program ends without its own shutdown (the display connection lost, exit called): the link
    // is still open, so the release can still go out.
    const auto r = t.release(*usb, "the program exits");
    if (r != Transmitter::Release::Sent)
        std::fprintf(stderr, "tarnix: the transmitter may still be keyed: release it on the radio\n");
}
} // namespace

const char* txSourceName(TxSource s) {
    switch (s) {
    case TxSource::Mox:
        return "MOX";
    case TxSource::Cat:
        return "CAT";
    case TxSource::Cli:
        return "command line";
    case TxSource::Tour:
        return "tour";
    }
    return "?";
}

Transmitter& transmitter() {
    static Transmitter t;
    return t;
}

void Transmitter::keyed(bool whole, TxSource who) {
    // A second key keeps the first one's time: the transmitter has been keyed since then.
    if (state_ == TxState::Receive)
        keyedAtMs_ = pacer().nowMs();
    who_ = who;
    // An order that did not go out whole may still have reached the controller.
    if (whole || state_ == TxState::Receive)
        state_ = whole ? TxState::Keyed : TxState::Unknown;
}

bool Transmitter::order(TUsb& usb, bool on, TxSource who) {
    const bool ok = usbOrder(usb, command(on ? "$$$CTL_T" : "$$$CTL_R"), {});
    if (on)
        keyed(ok, who);
    else if (ok)
        state_ = TxState::Receive;
    // A release that failed leaves what was known: keyed stays keyed, and one that may be stays so.
    return ok;
}

bool Transmitter::toggle(TUsb& usb, DspRoute route, TxSource who) {
    pumpMessages();
    if (route != DspRoute::Usb)
        return false;
    const std::optional<bool> transmitting = readTransmitting(usb, true);
    if (!transmitting) {
        usb.PurgeRx(); // drop what came of the reply
        return false;
    }
    // The rest of the telemetry reply goes with the purge before the MOX command.
    return order(usb, !*transmitting, who);
}

bool Transmitter::set(TUsb& usb, DspRoute route, bool on, TxSource who) {
    if (route == DspRoute::Usb) {
        const std::optional<bool> transmitting = readTransmitting(usb, false);
        if (!transmitting)
            return false;
        if (*transmitting == on) {
            // Already there. Keyed by other means and now wanted keyed by who: who counts on it, so
            // it is released with who's control; found in receive: nothing is owed.
            if (on && state_ == TxState::Receive)
                keyed(true, who);
            else if (!on)
                state_ = TxState::Receive;
            return true;
        }
    }
    return order(usb, on, who);
}

Transmitter::Release Transmitter::sendRelease(TUsb& usb, std::string_view why) {
    lastReason_ = std::string(why);
    if (usbOrder(usb, command("$$$CTL_R"), {})) {
        state_ = TxState::Receive;
        return Release::Sent;
    }
    return Release::Failed;
}

Transmitter::Release Transmitter::release(TUsb& usb, std::string_view why) {
    if (!mayBeKeyed())
        return Release::NotKeyed;
    if (!usb.IsOpen)
        return Release::NoLink;
    if (linkGuard().open())
        return Release::Busy;
    LinkTransaction t("TxRelease");
    if (!t.ok())
        return Release::Busy;
    return sendRelease(usb, why);
}

Transmitter::Release Transmitter::releaseIfKeyedBy(TUsb& usb, TxSource who, std::string_view why) {
    if (!mayBeKeyed() || who_ != who)
        return Release::NotKeyed;
    return release(usb, why);
}

Transmitter::Release Transmitter::releaseInExchange(TUsb& usb, std::string_view why) {
    if (!mayBeKeyed())
        return Release::NotKeyed;
    if (!usb.IsOpen)
        return Release::NoLink;
    return sendRelease(usb, why);
}

Transmitter::Release Transmitter::releaseWhereItStands(TUsb& usb, std::string_view why) {
    if (!mayBeKeyed())
        return Release::NotKeyed;
    const LinkGuard& g = linkGuard();
    if (!g.open())
        return release(usb, why);
    // The open transaction's own code opens or closes the link: the release goes out within it.
    if (pumpDepth() == g.current()->pumpDepth)
        return sendRelease(usb, why);
    // From messages a transaction lets run nothing may reach the wire; the release stays owed.
    return Release::Busy;
}

void Transmitter::handOver() {
    state_ = TxState::Receive;
}

void Transmitter::attach(TUsb& link) {
    if (link_ == &link)
        return;
    detach();
    link_ = &link;
    TUsb::Hooks& hooks = link.hooks();
    hooks.gone = [this](TUsb&) { detach(); };
    hooks.closing = [this](TUsb& usb) {
        if (releaseWhereItStands(usb, "the link closes") == Release::Busy)
            std::fprintf(stderr, "tarnix: the link closed while the transmitter may be keyed\n");
    };
    hooks.opened = [this](TUsb& usb) { releaseWhereItStands(usb, "the link is back"); };
    // The clock, the link guard and the driver table outlive the exit handler: made before it is
    // registered, they are destroyed after it runs.
    pacer();
    linkGuard();
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(releaseAtExit);
    }
}

void Transmitter::detach() {
    if (!link_)
        return;
    TUsb::Hooks& hooks = link_->hooks();
    hooks.closing = nullptr;
    hooks.opened = nullptr;
    hooks.gone = nullptr;
    link_ = nullptr;
}

void Transmitter::reset() {
    detach();
    state_ = TxState::Receive;
    who_ = TxSource::Mox;
    keyedAtMs_ = 0;
    lastReason_.clear();
}

} // namespace tarnix
