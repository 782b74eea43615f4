#pragma once
// The link's transactions. A transaction holds the link from its first purge or command to its last
// read or pause, and only one is ever open. Every exchange the program has with the controller runs
// inside one: the scheduler opens one around each slot it runs, and the few exchanges that run
// straight from a click open their own.
//
// While a transaction is open:
// - opening another is a programming error: it is reported and refused;
// - a device call made from the messages the transaction lets run (a deeper pump than the one it
//   began in) is reported and refused before it reaches the wire.
// What "reported" means is the misuse handler's choice. The tests and the programs on simulated
// controllers stop at once with the reason (the fault must not go unnoticed); with a real controller
// the call is refused, the error log gets a line, and the program goes on.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnix {

enum class LinkHold {
    Exchange,  // a short exchange: whoever wants the link next may wait for its end
    Operation, // a long operation (loads, the EEPROM save and restore, the display flash): nobody waits
};

enum class LinkEvent { Begin, End, Change };

struct LinkTransactionInfo {
    std::string name;
    LinkHold hold = LinkHold::Exchange;
    double startMs = 0;          // on the pacer's clock
    int pumpDepth = 0;           // the pump depth it began at
    bool inputAllowed = false;   // the user's input reaches its window while it lets messages run
    bool waitingForUser = false; // a message box inside it waits for an answer
};

class LinkGuard {
public:
    using MisuseHandler = std::function<void(const std::string& what)>;
    // Hears of every transaction's beginning and end, and of changes to what it lets through.
    using Observer = std::function<void(LinkEvent e, const LinkTransactionInfo& t)>;

    bool open() const { return current_.has_value(); }
    // The open transaction, nullptr when none.
    const LinkTransactionInfo* current() const { return current_ ? &*current_ : nullptr; }
    // How long the open transaction has held the link (0 when none).
    double heldMs() const;
    // Whether the open transaction is one that others should not wait for: a long operation, or one
    // that waits for the user.
    bool heldLong() const;

    // Opens a transaction. False, after reporting the misuse, when one is open already.
    bool begin(std::string name, LinkHold hold = LinkHold::Exchange);
    void end();

    // Device call op is about to be made. False, after reporting the misuse, when it must not reach
    // the wire: it comes from inside the messages an open transaction lets run, or from outside any
    // transaction while transactions are required.
    bool permitsIo(const char* op);

    // The open transaction lets the user's input through while it lets messages run (its window is
    // modal, and its Cancel must work).
    void allowInput(bool on);
    // Whether the user's input may be handled by a pump now.
    bool inputAllowed() const { return !current_ || current_->inputAllowed; }
    // A message box inside the open transaction waits for the user.
    void setWaitingForUser(bool on);

    // Device calls outside any transaction count as misuse (the program's windows: every exchange is
    // to be bracketed). The command-line tool, which talks one exchange at a time, leaves it off.
    void setRequireTransaction(bool on) { requireTransaction_ = on; }
    bool requireTransaction() const { return requireTransaction_; }

    // nullptr restores the default: refuse, log and go on.
    void setMisuseHandler(MisuseHandler h) { misuse_ = std::move(h); }
    // Misuses reported so far.
    int misuses() const { return misuses_; }

    int addObserver(Observer o);
    void removeObserver(int id);

    // Back to a fresh state (tests).
    void reset();

private:
    void report(const std::string& what);
    void notify(LinkEvent e, const LinkTransactionInfo& t);

    std::optional<LinkTransactionInfo> current_;
    bool requireTransaction_ = false;
    MisuseHandler misuse_;
    int misuses_ = 0;
    int nextObserver_ = 1;
    std::vector<std::pair<int, Observer>> observers_;
};

// The program's one link guard.
LinkGuard& linkGuard();

// A transaction for the length of a scope. ok() is false when it was refused (another was open); the
// caller then leaves the link alone.
class LinkTransaction {
public:
    explicit LinkTransaction(std::string name, LinkHold hold = LinkHold::Exchange);
    ~LinkTransaction();
    LinkTransaction(const LinkTransaction&) = delete;
    LinkTransaction& operator=(const LinkTransaction&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_;
};

// The misuse handler of the tests and of the programs on simulated controllers: prints the reason
// and aborts.
[[noreturn]] void abortOnLinkMisuse(const std::string& what);

} // namespace tarnix
