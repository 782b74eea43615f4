#include "cat/CatServer.h"

#include <algorithm>
#include <limits>

namespace tarnix {

CatServer::CatServer(std::function<double()> nowMs) : now_(std::move(nowMs)) {}

// --- the known state ----------------------------------------------------------------------------------

std::optional<DdsStatus> CatServer::knownStatus() const {
    if (!status_)
        return std::nullopt;
    DdsStatus s = DecodeDdsStatus(*status_);
    for (int v = 0; v < 2; ++v)
        if (freq_[v])
            s.vfo(v).Freq = freq_[v]->hz;
    if (ptt_)
        s.Transmitting = ptt_->first;
    return s;
}

bool CatServer::statusUsable(double now) const {
    if (!status_)
        return false;
    if (linkHeld())
        return true;
    return statusAtMs_ >= staleBeforeMs_ && now - statusAtMs_ <= CatFreshMs;
}

void CatServer::wantStatus() {
    if (statusWanted_)
        return;
    statusWanted_ = true;
    if (onWork)
        onWork();
}

bool CatServer::takeStatusWanted() {
    const bool w = statusWanted_;
    statusWanted_ = false;
    return w;
}

void CatServer::statusRead(const DdsStatusBlock& block, double atMs) {
    status_ = block;
    statusAtMs_ = atMs;
    for (auto& f : freq_)
        if (f && f->atMs <= atMs)
            f.reset();
    if (ptt_ && ptt_->second <= atMs)
        ptt_.reset();
    const DdsStatus read = DecodeDdsStatus(block);
    // Released by other means (the MOX button, the controller itself).
    if (keyedBy_ && atMs > keyedSinceMs_ && !read.Transmitting)
        keyedBy_ = 0;
    // XIT switched off by other means: what is switched on later is not the split order's doing.
    if (xitBySplit_ && atMs > xitBySplitAtMs_ && !read.Xit)
        xitBySplit_ = false;
    statusArrived();
}

void CatServer::swrRead(const SwrReadings& readings, double atMs) {
    swr_ = readings;
    swrAtMs_ = atMs;
}

void CatServer::setLinkState(CatLinkState state) {
    if (link_ == state)
        return;
    link_ = state;
    if (!linkHeld())
        return;
    // Nothing will free the link soon: orders not under way are refused now, reads answered from what
    // is known.
    std::vector<int> ids;
    for (auto& [id, c] : clients_)
        if (c.wait != Wait::None)
            ids.push_back(id);
    for (int id : ids) {
        Client& c = clients_.at(id);
        if (c.wait == Wait::Order) {
            if (!withdraw(c.order))
                continue;
            answerWithdrawn(c);
        } else {
            answerFromKnown(c);
        }
        advance(id);
    }
}

void CatServer::statusArrived() {
    std::vector<int> ids;
    for (auto& [id, c] : clients_)
        if (c.wait == Wait::Status)
            ids.push_back(id);
    for (int id : ids) {
        clients_.at(id).wait = Wait::None;
        advance(id);
    }
}

// --- orders -------------------------------------------------------------------------------------------

uint64_t CatServer::submit(const CatAction& a, int client, int xitChange) {
    Outgoing o;
    o.order = {nextOrder_++, a, a.kind == CatAction::Ptt};
    o.client = client;
    o.xitChange = xitChange;
    o.sinceMs = now_();
    const uint64_t id = o.order.id;
    if (o.order.urgent) {
        // Ahead of every order not under way yet.
        auto at = std::find_if(orders_.begin(), orders_.end(), [](const Outgoing& g) { return !g.taken; });
        orders_.insert(at, std::move(o));
    } else {
        orders_.push_back(std::move(o));
    }
    if (onWork)
        onWork();
    return id;
}

std::vector<CatOrder> CatServer::takeOrders() {
    std::vector<CatOrder> out;
    for (Outgoing& o : orders_) {
        if (o.taken)
            continue;
        o.taken = true;
        out.push_back(o.order);
    }
    return out;
}

bool CatServer::withdraw(uint64_t id) {
    auto it =
        std::find_if(orders_.begin(), orders_.end(), [id](const Outgoing& o) { return o.order.id == id; });
    if (it == orders_.end())
        return true;
    if (it->started)
        return false;
    orders_.erase(it);
    return true;
}

bool CatServer::orderStarting(uint64_t id) {
    auto it =
        std::find_if(orders_.begin(), orders_.end(), [id](const Outgoing& o) { return o.order.id == id; });
    if (it == orders_.end())
        return false;
    it->started = true;
    return true;
}

void CatServer::answerWithdrawn(Client& c) {
    c.wait = Wait::None;
    const CatRequest& r = c.pending.front();
    const std::optional<DdsStatus> s = knownStatus();
    if (CatActionFor(r, s ? &*s : nullptr, xitBySplit_).kind == CatAction::ReadSwr)
        answerFromKnown(c);
    else
        answerFront(c, {link_ == CatLinkState::Down ? CatIoError : CatBusBusy, nullptr, std::nullopt});
}

void CatServer::orderDone(uint64_t id, bool ok, std::optional<SwrReadings> swr) {
    auto it =
        std::find_if(orders_.begin(), orders_.end(), [id](const Outgoing& o) { return o.order.id == id; });
    if (it == orders_.end())
        return;
    const Outgoing o = *it;
    orders_.erase(it);
    const double now = now_();
    const CatAction& a = o.order.action;
    if (ok) {
        switch (a.kind) {
        case CatAction::Frequency:
            freq_[a.vfo == DdsVfoB ? 1 : 0] = FreqOverlay{a.hz, now};
            break;
        case CatAction::Ptt:
            ptt_ = std::make_pair(a.on, now);
            if (a.on && o.client && clients_.count(o.client)) {
                if (keyedBy_ == 0)
                    keyedSinceMs_ = now;
                keyedBy_ = o.client;
            } else if (a.on && o.client) {
                // Its client left while the order went out.
                releasePtt("CAT: the program that keyed the transmitter has gone; back to receive");
            } else if (!a.on) {
                keyedBy_ = 0;
            }
            break;
        case CatAction::Button:
            // What the button changed shows in the next status only.
            staleBeforeMs_ = now;
            if (o.xitChange != 0) {
                xitBySplit_ = o.xitChange > 0;
                xitBySplitAtMs_ = now;
            }
            break;
        case CatAction::ReadSwr:
            if (swr)
                swrRead(*swr, now);
            break;
        case CatAction::None:
        case CatAction::Refused:
            break;
        }
    }
    auto c = clients_.find(o.client);
    if (c == clients_.end() || c->second.wait != Wait::Order || c->second.order != id)
        return;
    c->second.wait = Wait::None;
    CatOutcome out;
    out.result = ok ? CatOk : (a.kind == CatAction::ReadSwr ? CatTimeout : CatIoError);
    out.swr = swr;
    answerFront(c->second, out);
    advance(o.client);
}

bool CatServer::transmittingByCat() const {
    if (ptt_)
        return ptt_->first;
    return status_ && DecodeDdsStatus(*status_).Transmitting;
}

void CatServer::releasePtt(const std::string& why) {
    keyedBy_ = 0;
    CatAction a;
    a.kind = CatAction::Ptt;
    a.on = false;
    submit(a, 0);
    if (onNotice)
        onNotice(why);
}

// --- clients ------------------------------------------------------------------------------------------

int CatServer::addClient() {
    const int id = nextId_++;
    clients_[id].state.vfoMode = vfoModeAtStart;
    // Its first questions will want the transceiver's state: read it now.
    if (!status_)
        wantStatus();
    return id;
}

void CatServer::removeClient(int id) {
    auto it = clients_.find(id);
    if (it == clients_.end())
        return;
    if (it->second.wait == Wait::Order)
        withdraw(it->second.order);
    clients_.erase(it);
    // Its orders under way finish without it. A transmitter it keyed and left keyed goes back to receive:
    // nobody is left to release it.
    if (keyedBy_ == id && transmittingByCat())
        releasePtt("CAT: the program that keyed the transmitter has gone; back to receive");
    else if (keyedBy_ == id)
        keyedBy_ = 0;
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
    // Line by line, as the bytes come: the unfinished line held is never longer than the longest line
    // (and its '\r'), however much arrives at once.
    while (!bytes.empty() && !c.closing) {
        const size_t nl = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, nl);
        const size_t length = c.in.size() + piece.size();
        const bool endsInCr = !piece.empty() ? piece.back() == '\r' : (!c.in.empty() && c.in.back() == '\r');
        if (length > CatMaxLine && !(length == CatMaxLine + 1 && endsInCr)) {
            c.out += "RPRT " + std::to_string(CatProtocol) + "\n";
            c.closing = true;
            break;
        }
        c.in.append(piece);
        if (nl == std::string_view::npos)
            break;
        bytes.remove_prefix(nl + 1);
        std::string_view line(c.in);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Requests are read with the state they will find: a "\set_vfo_opt" still waiting ahead of
        // this line changes how it is read.
        CatClientState state = c.state;
        for (const auto& r : c.pending)
            CatApplyState(r, state);
        for (auto& r : CatParseLine(line, state))
            c.pending.push_back(std::move(r));
        c.in.clear();
        if (c.pending.size() > CatMaxPending) {
            c.out += "RPRT " + std::to_string(CatProtocol) + "\n";
            c.closing = true;
        }
    }
    if (c.closing) {
        if (c.wait == Wait::Order)
            withdraw(c.order);
        c.wait = Wait::None;
        c.pending.clear();
        c.in.clear();
        return;
    }
    advance(id);
}

void CatServer::answerFront(Client& c, const CatOutcome& o) {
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

void CatServer::answerFromKnown(Client& c) {
    c.wait = Wait::None;
    const CatRequest& r = c.pending.front();
    const std::optional<DdsStatus> s = knownStatus();
    // An order that cannot be carried out now: no link at all, or none to be had.
    const int refused = link_ == CatLinkState::Down ? CatIoError : CatBusBusy;
    if (CatNeedsStatus(r) && !s) {
        // Nothing known to answer from; an order could not learn what it would change.
        answerFront(c, {CatIsOrder(r) ? refused : CatTimeout, nullptr, std::nullopt});
        return;
    }
    const CatAction a = CatActionFor(r, s ? &*s : nullptr, xitBySplit_);
    if (a.kind == CatAction::ReadSwr) {
        answerFront(c, {swr_ ? CatOk : CatTimeout, nullptr, swr_});
        return;
    }
    if (a.kind == CatAction::Refused) {
        answerFront(c, {a.error, nullptr, std::nullopt});
        return;
    }
    if (a.kind != CatAction::None) {
        answerFront(c, {refused, nullptr, std::nullopt});
        return;
    }
    answerFront(c, {CatOk, s ? &*s : nullptr, std::nullopt});
}

void CatServer::advance(int id) {
    auto it = clients_.find(id);
    if (it == clients_.end())
        return;
    Client& c = it->second;
    while (!c.pending.empty() && c.wait == Wait::None && !c.closing) {
        if (!c.state.vfoMode) {
            if (selectClientVfo(c, c.pending.front()))
                continue;
            aimAtClientVfo(c, c.pending.front());
        }
        const CatRequest& r = c.pending.front();
        const double now = now_();
        const bool needs = CatNeedsStatus(r);
        if (needs && !statusUsable(now)) {
            wantStatus();
            c.wait = Wait::Status;
            c.waitSinceMs = now;
            c.waitUntilMs = now + CatReadWaitMs;
            return;
        }
        std::optional<DdsStatus> s;
        if (needs) {
            s = knownStatus();
            // Kept fresh for the next read while clients ask.
            if (!linkHeld() && now - statusAtMs_ > CatRefreshMs)
                wantStatus();
        }
        const CatAction a = CatActionFor(r, s ? &*s : nullptr, xitBySplit_);
        if (a.kind == CatAction::None) {
            answerFront(c, {CatOk, s ? &*s : nullptr, std::nullopt});
            continue;
        }
        if (a.kind == CatAction::Refused) {
            answerFront(c, {a.error, nullptr, std::nullopt});
            continue;
        }
        if (a.kind == CatAction::ReadSwr && swr_ && (now - swrAtMs_ <= CatRefreshMs || linkHeld())) {
            answerFront(c, {CatOk, nullptr, swr_});
            continue;
        }
        if (linkHeld()) {
            answerFromKnown(c);
            continue;
        }
        const auto pressesXit = [&a] {
            return a.kind == CatAction::Button && (a.bytes[0] == 'X' || (a.second && (*a.second)[0] == 'X'));
        };
        const int xitChange = r.cmd == CatCmd::SetSplit && pressesXit() ? (r.on ? 1 : -1) : 0;
        c.order = submit(a, id, xitChange);
        c.wait = Wait::Order;
        c.waitSinceMs = now;
        c.waitUntilMs = now + CatOrderWaitMs;
        return;
    }
}

bool CatServer::selectClientVfo(Client& c, const CatRequest& r) {
    if (r.cmd != CatCmd::SetVfo || r.error != CatOk)
        return false;
    // Hamlib's client selects the VFO it means before a plain request and selects the other again
    // afterwards; pressing the transceiver's VFO buttons for that would move its receiver (and, in
    // split, its transmitter) back and forth. The selection is this client's own.
    const std::optional<DdsStatus> s = knownStatus();
    std::optional<int> vfo;
    if (r.vfo == CatVfo::A)
        vfo = DdsVfoA;
    else if (r.vfo == CatVfo::B)
        vfo = DdsVfoB;
    else if (r.vfo == CatVfo::Tx && s)
        vfo = DdsTransmitVfo(*s);
    // Selecting the VFO the transceiver receives on follows the transceiver again.
    if (vfo && s && *vfo == (s->SelectedVfo == DdsVfoA ? DdsVfoA : DdsVfoB))
        vfo.reset();
    c.vfo = vfo;
    answerFront(c, {CatOk, nullptr, std::nullopt});
    return true;
}

void CatServer::aimAtClientVfo(Client& c, CatRequest& r) {
    if (!c.vfo || r.vfo != CatVfo::Current || !CatFollowsClientVfo(r))
        return;
    r.vfo = *c.vfo == DdsVfoB ? CatVfo::B : CatVfo::A;
}

void CatServer::service() {
    const double now = now_();
    std::vector<int> ids;
    bool waitsForStatus = false;
    for (auto& [id, c] : clients_) {
        if (c.wait != Wait::None && now >= c.waitUntilMs)
            ids.push_back(id);
        waitsForStatus = waitsForStatus || c.wait == Wait::Status;
    }
    // Asked for again while a read waits (a request dropped with the others when the link went away).
    if (waitsForStatus)
        wantStatus();
    for (int id : ids) {
        Client& c = clients_.at(id);
        if (c.wait == Wait::Status) {
            answerFromKnown(c);
        } else if (withdraw(c.order)) {
            // It never got the link.
            answerWithdrawn(c);
        } else if (now - c.waitSinceMs >= CatOrderLimitMs) {
            // Under way and never back: the link side has gone astray.
            c.wait = Wait::None;
            answerFront(c, {CatIoError, nullptr, std::nullopt});
        } else {
            // Under way: its outcome comes when the exchange ends.
            c.waitUntilMs = c.waitSinceMs + CatOrderLimitMs;
            continue;
        }
        advance(id);
    }
    if (keyedBy_ && txTimeoutMs > 0 && now - keyedSinceMs_ >= txTimeoutMs && transmittingByCat()) {
        const int minutes = static_cast<int>(txTimeoutMs / 60000);
        releasePtt("CAT: transmit time-out after " +
                   (minutes > 0 ? std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes")
                                : std::to_string(static_cast<int>(txTimeoutMs / 1000)) + " s") +
                   " of unbroken transmit; back to receive");
    }
}

double CatServer::nextDeadlineMs() const {
    double next = std::numeric_limits<double>::infinity();
    for (const auto& [id, c] : clients_)
        if (c.wait != Wait::None)
            next = std::min(next, c.waitUntilMs);
    if (keyedBy_ && txTimeoutMs > 0)
        next = std::min(next, keyedSinceMs_ + txTimeoutMs);
    return next;
}

} // namespace tarnix
