#include "cat/CatServer.h"

#include "controller/DdsControl.h"
#include "controller/DdsTransactions.h"
#include "link/Transaction.h"
#include "link/UUsb.h"
#include "shell/UsbScheduler.h"

#include <limits>
#include <vector>

namespace tarnix {

namespace {
// The DSP's transmit flag is in the first bytes of its telemetry (as the MOX button reads it).
constexpr int kPttTelemetryBytes = 24;
} // namespace

bool CatSetPtt(TUsb& usb, DspRoute route, bool on) {
    if (route == DspRoute::Usb) {
        std::vector<uint8_t> telemetry;
        if (!usbQuery(usb, command("$$$DSP_T"), telemetry, {.readBytes = kPttTelemetryBytes}) ||
            telemetry.size() < 5)
            return false;
        const bool transmitting = (telemetry[4] & 0x80) != 0;
        if (transmitting == on)
            return true;
    }
    return usbOrder(usb, command(on ? "$$$CTL_T" : "$$$CTL_R"), {});
}

CatServer::CatServer(UsbScheduler& scheduler, DdsStatusShare& share, std::function<double()> nowMs)
    : scheduler_(scheduler), share_(share), now_(std::move(nowMs)),
      lastOrderMs_(-std::numeric_limits<double>::infinity()) {
    previousOnUpdate_ = share_.onUpdate;
    share_.onUpdate = [this] {
        if (previousOnUpdate_)
            previousOnUpdate_();
        onStatus();
    };
}

CatServer::~CatServer() {
    share_.onUpdate = previousOnUpdate_;
    scheduler_.withdraw(SlotCatReadStatus);
    scheduler_.withdraw(SlotCatRunAction);
    scheduler_.setOperation(SlotCatReadStatus, {});
    scheduler_.setOperation(SlotCatRunAction, {});
}

void CatServer::bindSlots(std::function<TUsb&()> usb, std::function<DspRoute()> route) {
    scheduler_.setOperation(SlotCatReadStatus, [this, usb] { RunReadStatus(usb()); });
    scheduler_.setOperation(SlotCatRunAction, [this, usb, route] { RunAction(usb(), route()); });
}

int CatServer::addClient() {
    const int id = nextId_++;
    clients_[id];
    return id;
}

void CatServer::removeClient(int id) {
    clients_.erase(id);
    // Its place in the action queue is skipped when the slot comes to it.
}

bool CatServer::closing(int id) const {
    auto it = clients_.find(id);
    return it == clients_.end() || it->second.closing;
}

bool CatServer::busy(int id) const {
    auto it = clients_.find(id);
    return it != clients_.end() && !it->second.pending.empty();
}

std::string CatServer::takeOutput(int id) {
    auto it = clients_.find(id);
    if (it == clients_.end())
        return {};
    std::string out;
    out.swap(it->second.out);
    return out;
}

void CatServer::receive(int id, std::string_view bytes) {
    auto it = clients_.find(id);
    if (it == clients_.end() || it->second.closing)
        return;
    Client& c = it->second;
    c.in.append(bytes);
    size_t start = 0;
    for (;;) {
        const size_t nl = c.in.find('\n', start);
        if (nl == std::string::npos)
            break;
        std::string_view line(c.in.data() + start, nl - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        start = nl + 1;
        if (line.size() > CatMaxLine) {
            c.out += "RPRT " + std::to_string(CatProtocol) + "\n";
            c.closing = true;
            break;
        }
        // Requests are read with the state they will find: a "\set_vfo_opt" still waiting ahead of
        // this line changes how it is read.
        CatClientState state = c.state;
        for (const auto& r : c.pending)
            CatApplyState(r, state);
        for (auto& r : CatParseLine(line, state))
            c.pending.push_back(std::move(r));
        if (c.pending.size() > CatMaxPending) {
            c.out += "RPRT " + std::to_string(CatProtocol) + "\n";
            c.closing = true;
            break;
        }
    }
    c.in.erase(0, start);
    if (!c.closing && c.in.size() > CatMaxLine) {
        // A line that never ends.
        c.out += "RPRT " + std::to_string(CatProtocol) + "\n";
        c.closing = true;
    }
    if (c.closing) {
        c.pending.clear();
        c.in.clear();
        return;
    }
    advance(id);
}

bool CatServer::statusFresh() const {
    if (!share_.last())
        return false;
    const double at = share_.readAtMs();
    return at >= lastOrderMs_ && now_() - at < DdsPollMs;
}

void CatServer::answerFront(int id, Client& c, const CatOutcome& o) {
    (void)id;
    const CatRequest& r = c.pending.front();
    CatApplyState(r, c.state);
    if (r.cmd == CatCmd::Quit && r.error == CatOk) {
        c.closing = true;
        c.pending.clear();
        return;
    }
    c.out += CatReply(r, o);
    c.pending.pop_front();
}

void CatServer::advance(int id) {
    auto it = clients_.find(id);
    if (it == clients_.end())
        return;
    Client& c = it->second;
    while (!c.pending.empty() && !c.waitingAction && !c.closing) {
        const CatRequest& r = c.pending.front();
        const bool needs = CatNeedsStatus(r);
        if (needs && !statusFresh()) {
            if (c.waitSinceMs < 0)
                c.waitSinceMs = now_();
            service();
            return;
        }
        c.waitSinceMs = -1;
        if (needs)
            status_ = DecodeDdsStatus(*share_.last());
        const CatAction a = CatActionFor(r, needs ? &status_ : nullptr);
        if (a.kind != CatAction::None) {
            c.waitingAction = true;
            actionQueue_.push_back(id);
            scheduler_.request(SlotCatRunAction);
            return;
        }
        answerFront(id, c, {CatOk, needs ? &status_ : nullptr, std::nullopt});
    }
}

void CatServer::service() {
    const double now = now_();
    bool waiting = false;
    std::vector<int> late;
    for (auto& [id, c] : clients_) {
        if (c.waitSinceMs < 0)
            continue;
        if (now - c.waitSinceMs >= CatStatusWaitMs)
            late.push_back(id);
        else
            waiting = true;
    }
    for (int id : late) {
        Client& c = clients_.at(id);
        c.waitSinceMs = -1;
        answerFront(id, c, {CatTimeout, nullptr, std::nullopt});
        advance(id);
    }
    // Requests dropped with the others when the link went away are asked for again.
    if (!actionQueue_.empty() && !scheduler_.requested(SlotCatRunAction))
        scheduler_.request(SlotCatRunAction);
    // A window that polls on its own timer reads the status for everyone; otherwise the server's own
    // slot reads it, no sooner than one poll interval after the last read.
    if (waiting && !share_.pollerRunning && share_.mayRead(now, DdsPollMs))
        scheduler_.request(SlotCatReadStatus);
}

void CatServer::onStatus() {
    std::vector<int> ids;
    for (auto& [id, c] : clients_)
        if (c.waitSinceMs >= 0)
            ids.push_back(id);
    for (int id : ids)
        advance(id);
}

void CatServer::RunReadStatus(TUsb& usb) {
    const double now = now_();
    // Someone else read it meanwhile.
    if (!share_.mayRead(now, DdsPollMs) && share_.readAtMs() >= lastOrderMs_) {
        onStatus();
        return;
    }
    DdsStatusBlock block{};
    if (DdsReadStatus(usb, block)) {
        share_.update(block, now);
        return;
    }
    // No status: whoever waits for one hears so now rather than after the wait.
    std::vector<int> ids;
    for (auto& [id, c] : clients_)
        if (c.waitSinceMs >= 0)
            ids.push_back(id);
    for (int id : ids) {
        Client& c = clients_.at(id);
        c.waitSinceMs = -1;
        answerFront(id, c, {CatTimeout, nullptr, std::nullopt});
        advance(id);
    }
}

void CatServer::RunAction(TUsb& usb, DspRoute route) {
    while (!actionQueue_.empty()) {
        const int id = actionQueue_.front();
        actionQueue_.pop_front();
        auto it = clients_.find(id);
        if (it == clients_.end() || it->second.pending.empty() || !it->second.waitingAction)
            continue; // the client left meanwhile
        // Copies: the client may leave while the transaction lets messages run.
        const CatRequest r = it->second.pending.front();
        const DdsStatus status = status_;
        const CatAction a = CatActionFor(r, &status);
        CatOutcome o;
        bool ok = true;
        switch (a.kind) {
        case CatAction::Frequency:
            ok = DdsSendFrequency(usb, a.hz, a.vfo);
            break;
        case CatAction::Button:
            ok = DdsSendButton(usb, a.bytes);
            break;
        case CatAction::Ptt:
            ok = CatSetPtt(usb, route, a.on);
            break;
        case CatAction::ReadSwr: {
            SwrReadings readings;
            ok = DdsReadSwrMeter(usb, readings);
            if (ok)
                o.swr = readings;
            break;
        }
        case CatAction::None:
            break;
        }
        if (a.kind != CatAction::ReadSwr)
            lastOrderMs_ = now_();
        o.result = ok ? CatOk : (a.kind == CatAction::ReadSwr ? CatTimeout : CatIoError);
        auto again = clients_.find(id);
        if (again != clients_.end() && !again->second.pending.empty()) {
            again->second.waitingAction = false;
            answerFront(id, again->second, o);
            advance(id);
        }
        // One transaction per tick: the next order waits for the slot's next turn.
        if (!actionQueue_.empty())
            scheduler_.request(SlotCatRunAction);
        return;
    }
}

} // namespace tarnix
