#include "cat/CatLinkSide.h"

#include "base/Pacer.h"
#include "controller/DdsControl.h"
#include "controller/DdsStatusShare.h"
#include "controller/DdsTransactions.h"
#include "link/LinkGuard.h"
#include "link/Transaction.h"
#include "link/UUsb.h"
#include "shell/Transmitter.h"
#include "shell/UsbScheduler.h"

#include <vector>

namespace tarnix {

namespace {
const char* exchangeName(CatAction::Kind k) {
    switch (k) {
    case CatAction::Frequency:
        return "CatFrequency";
    case CatAction::Button:
        return "CatButton";
    case CatAction::Ptt:
        return "CatPtt";
    case CatAction::ReadSwr:
        return "CatReadSwr";
    case CatAction::None:
    case CatAction::Refused:
        break;
    }
    return "CatNothing";
}
} // namespace

bool CatSetPtt(TUsb& usb, DspRoute route, bool on) {
    return transmitter().set(usb, route, on, TxSource::Cat);
}

CatLinkSide::CatLinkSide(CatServer& server, UsbScheduler& scheduler, DdsStatusShare& share, std::mutex* lock,
                         std::function<double()> serverNow)
    : server_(server), scheduler_(scheduler), share_(share), lock_(lock), serverNow_(std::move(serverNow)) {
    // Every status and SWR reading the program makes answers the server's clients too.
    previousOnUpdate_ = share_.onUpdate;
    share_.onUpdate = [this] {
        if (previousOnUpdate_)
            previousOnUpdate_();
        const double at = onServerClock(share_.readAtMs());
        locked([&] { server_.statusRead(*share_.last(), at); });
        if (onAnswers)
            onAnswers();
    };
    previousOnSwr_ = share_.onSwr;
    share_.onSwr = [this] {
        if (previousOnSwr_)
            previousOnSwr_();
        const double at = onServerClock(share_.swrReadAtMs());
        locked([&] { server_.swrRead(*share_.lastSwr(), at); });
    };
    observer_ = linkGuard().addObserver([this](LinkEvent, const LinkTransactionInfo&) { pushLinkState(); });
}

CatLinkSide::~CatLinkSide() {
    linkGuard().removeObserver(observer_);
    share_.onUpdate = previousOnUpdate_;
    share_.onSwr = previousOnSwr_;
    scheduler_.withdraw(SlotCatReadStatus);
    scheduler_.setOperation(SlotCatReadStatus, {});
}

void CatLinkSide::bind(std::function<TUsb&()> usb, std::function<DspRoute()> route,
                       std::function<bool()> serving) {
    usb_ = std::move(usb);
    route_ = std::move(route);
    serving_ = std::move(serving);
    scheduler_.setOperation(SlotCatReadStatus, [this] { RunReadStatus(); });
}

double CatLinkSide::onServerClock(double pacerMs) const {
    if (!serverNow_)
        return pacerMs;
    return serverNow_() - (pacer().nowMs() - pacerMs);
}

bool CatLinkSide::linkOpen() const {
    return usb_ && usb_().IsOpen;
}

CatLinkState CatLinkSide::linkState() const {
    // Before the program has opened the link (a client is often there first), and while it is lost,
    // nothing may touch it: the driver would report an invalid handle to the user.
    if (!linkOpen())
        return CatLinkState::Down;
    const LinkGuard& g = linkGuard();
    if (g.heldLong() || (serving_ && !serving_()))
        return CatLinkState::Held;
    return g.open() ? CatLinkState::Busy : CatLinkState::Free;
}

void CatLinkSide::pushLinkState() {
    const CatLinkState state = linkState();
    const bool changed = locked([&] {
        const bool c = server_.linkState() != state;
        server_.setLinkState(state);
        return c;
    });
    if (changed && onAnswers)
        onAnswers();
}

void CatLinkSide::serve() {
    pushLinkState();
    std::vector<CatOrder> orders;
    bool wantStatus = false;
    locked([&] {
        orders = server_.takeOrders();
        wantStatus = server_.takeStatusWanted();
    });
    // A window that polls on its own timer reads the status for everyone; otherwise the server's own
    // slot reads it, no sooner than one poll interval after the last read.
    if (wantStatus && !share_.pollerRunning && linkOpen())
        scheduler_.request(SlotCatReadStatus);
    for (const CatOrder& o : orders)
        scheduler_.runOnLink(
            exchangeName(o.action.kind), [this, o] { run(o); }, o.urgent);
}

void CatLinkSide::run(const CatOrder& o) {
    if (!locked([&] { return server_.orderStarting(o.id); }))
        return;
    bool ok = false;
    std::optional<SwrReadings> swr;
    const CatAction& a = o.action;
    if (!linkOpen()) {
        // The link went away while the order waited: it fails without a word to the driver.
        locked([&] { server_.orderDone(o.id, false); });
        pushLinkState();
        if (onAnswers)
            onAnswers();
        return;
    }
    TUsb& usb = usb_();
    switch (a.kind) {
    case CatAction::Frequency:
        ok = DdsSendFrequency(usb, a.hz, a.vfo);
        break;
    case CatAction::Button:
        ok = DdsSendButton(usb, a.bytes) && (!a.second || DdsSendButton(usb, *a.second));
        break;
    case CatAction::Ptt:
        ok = CatSetPtt(usb, route_(), a.on);
        break;
    case CatAction::ReadSwr: {
        SwrReadings readings;
        ok = DdsReadSwrMeter(usb, readings);
        if (ok) {
            swr = readings;
            share_.swrRead(readings, pacer().nowMs());
        }
        break;
    }
    case CatAction::None:
    case CatAction::Refused:
        ok = true;
        break;
    }
    locked([&] { server_.orderDone(o.id, ok, swr); });
    if (onAnswers)
        onAnswers();
}

void CatLinkSide::RunReadStatus() {
    if (!linkOpen()) {
        pushLinkState();
        return;
    }
    const double now = pacer().nowMs();
    // Someone else read it meanwhile.
    if (!share_.mayRead(now, DdsPollMs) && share_.last()) {
        const double at = onServerClock(share_.readAtMs());
        locked([&] { server_.statusRead(*share_.last(), at); });
        if (onAnswers)
            onAnswers();
        return;
    }
    DdsStatusBlock block{};
    if (DdsReadStatus(usb_(), block))
        share_.update(block, pacer().nowMs());
    // Without a status the reads that wait for one are answered from what is known when their wait ends.
}

} // namespace tarnix
