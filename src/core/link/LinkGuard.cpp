/*
 * Keeps at most one link transaction open at a time, in a single program-wide guard, and decides
 * whether a device call may run now. LinkTransaction begins one in its constructor and ends it in
 * its destructor only if the begin was accepted; a begin while one is open is refused and
 * reported. Refusals go to the installed misuse handler, otherwise to stderr and the error log,
 * and each one is counted. Observers hear Begin, End, and every real change of the input or
 * waiting-for-user flags.
 */
#include "link/LinkGuard.h"

#include "base/Files.h"
#include "base/LogError.h"
#include "base/Pacer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tarnix {

namespace {

// With a real controller: the call does not happen, and the error log says why.
void logMisuse(const std::string& what) {
    const std::string text = "Tarnix link: refused: " + what;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    // The folders are made first so the append has somewhere to go on first use.
    makeFolders(programFolder());
    appendLine(errorLogPath(), std::string(stamp) + "   " + text);
}

} // namespace

void abortOnLinkMisuse(const std::string& what) {
    std::fprintf(stderr, "tarnix: link misuse: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

LinkGuard& linkGuard() {
    static LinkGuard guard;
    return guard;
}

double LinkGuard::heldMs() const {
    // Time since begin on the pacer's clock; 0 with no transaction open.
    return current_ ? pacer().nowMs() - current_->startMs : 0;
}

bool LinkGuard::heldLong() const {
    // Counts as long by its kind or its waiting, whatever its age.
    return current_ && (current_->hold == LinkHold::Operation || current_->waitingForUser);
}

void LinkGuard::report(const std::string& what) {
    ++misuses_;
    if (misuse_)
        misuse_(what);
    else
        logMisuse(what);
}

bool LinkGuard::begin(std::string name, LinkHold hold) {
    if (current_) {
        report("transaction \"" + name + "\" started inside \"" + current_->name + "\"");
        return false;
    }
    LinkTransactionInfo t;
    t.name = std::move(name);
    t.hold = hold;
    t.startMs = pacer().nowMs();
    // Recorded so permitsIo can tell calls of the transaction from calls made by messages pumped
    // while it waits.
    t.pumpDepth = pumpDepth();
    current_ = std::move(t);
    notify(LinkEvent::Begin, *current_);
    return true;
}

void LinkGuard::notify(LinkEvent e, const LinkTransactionInfo& t) {
    // A copy: an observer may add or remove observers.
    const auto observers = observers_;
    for (const auto& [id, o] : observers)
        o(e, t);
}

void LinkGuard::end() {
    if (!current_)
        return;
    // current_ is cleared before End is sent, so an observer that begins a new transaction is not
    // refused as nested.
    const LinkTransactionInfo t = std::move(*current_);
    current_.reset();
    notify(LinkEvent::End, t);
}

bool LinkGuard::permitsIo(const char* op) {
    if (!current_) {
        if (!requireTransaction_)
            return true;
        report(std::string(op) + " outside any transaction");
        return false;
    }
    // For example, begun at depth 1, a call at depth 2 is refused and one at depth 1 passes.
    if (pumpDepth() > current_->pumpDepth) {
        report(std::string(op) + " from messages run inside \"" + current_->name + "\"");
        return false;
    }
    return true;
}

void LinkGuard::allowInput(bool on) {
    if (!current_ || current_->inputAllowed == on)
        return;
    current_->inputAllowed = on;
    notify(LinkEvent::Change, *current_);
}

void LinkGuard::setWaitingForUser(bool on) {
    if (!current_ || current_->waitingForUser == on)
        return;
    current_->waitingForUser = on;
    notify(LinkEvent::Change, *current_);
}

int LinkGuard::addObserver(Observer o) {
    const int id = nextObserver_++;
    observers_.emplace_back(id, std::move(o));
    return id;
}

void LinkGuard::removeObserver(int id) {
    observers_.erase(
        std::remove_if(observers_.begin(), observers_.end(), [id](const auto& e) { return e.first == id; }),
        observers_.end());
}

void LinkGuard::reset() {
    current_.reset();
    requireTransaction_ = false;
    // Later misuse goes to the error log again.
    misuse_ = nullptr;
    misuses_ = 0;
    observers_.clear();
}

LinkTransaction::LinkTransaction(std::string name, LinkHold hold)
    : ok_(linkGuard().begin(std::move(name), hold)) {}

LinkTransaction::~LinkTransaction() {
    if (ok_)
        linkGuard().end();
}

} // namespace tarnix
