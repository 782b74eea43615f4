#pragma once
// The CAT server without its sockets and without the link: each client's bytes become lines and
// requests (CatCodec), which are answered in order, one client's requests never waiting for another's.
//
// The server never waits for the controller longer than a client can bear:
// - a read is answered from the most recent status the program knows. That status answers at once
//   while it is at most CatFreshMs old (the transceiver's own knob may have moved since, so an older
//   one is read again) and no order of the server has changed what it shows, or at any age while a
//   long operation holds the link. Otherwise the server asks for a status and the read waits for it,
//   at most CatReadWaitMs; then it is answered from what is known. A frequency or PTT order that went
//   through changes the known state at once, so a read right after it shows the new value.
// - an order goes to the link side, which carries it out as soon as the link is free; when that has
//   not begun within CatOrderWaitMs, or a long operation, a message box or a stopped scheduler holds
//   the link, it is answered RPRT -14 (the bus is busy) and never carried out later.
// - a PTT order goes ahead of every other order: carried out now, or refused now.
// - without a link (before the program has opened it, or while it is lost) nothing goes to the link
//   side: reads are answered from what is known, orders fail at once (RPRT -6).
//
// Each request reaches the VFO it means: a client in VFO mode names it; a client that does not reaches
// the VFO it selected with "V", a selection of its own (the transceiver's receive VFO, shared by
// everyone and by the operator, is not moved for it).
//
// The side that talks to the controller (CatLinkSide) takes the orders, carries them out, and hands
// back their outcome and every status it reads. The server is not thread-safe: the programs run it on
// the sockets' thread under one lock (CatService).
#include "cat/CatCodec.h"
#include "controller/DdsStatus.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

// A status at most this old answers a read at once.
constexpr double CatFreshMs = 1000;
// A status older than this is read again behind the answer while clients keep asking.
constexpr double CatRefreshMs = 250;
// How long a read waits for the status it asked for.
constexpr double CatReadWaitMs = 120;
// How long an order waits for the link before it is answered RPRT -14.
constexpr double CatOrderWaitMs = 120;
// An order under way that never comes back is answered RPRT -6 after this long.
constexpr double CatOrderLimitMs = 3000;
// Requests a client may have waiting; a client that sends more is dropped.
constexpr size_t CatMaxPending = 4096;
// Unbroken transmit by CAT after which the server releases PTT (the default of the setting).
constexpr double CatTxTimeoutDefaultMs = 10 * 60 * 1000;

// What holds the link, as far as the server cares.
enum class CatLinkState {
    Free, // orders are carried out at once
    Busy, // a short exchange holds it: orders wait for its end
    Held, // a long operation, a message box or a stopped scheduler holds it: orders are refused at once
    Down, // no link to the controller (not open yet, or lost): nothing is sent, orders fail at once
};

// An order for the link side. Orders without a client are the server's own (releasing PTT).
struct CatOrder {
    uint64_t id = 0;
    CatAction action;
    bool urgent = false; // goes ahead of everything else waiting for the link
};

class CatServer {
public:
    // nowMs: a clock in milliseconds.
    explicit CatServer(std::function<double()> nowMs);

    // --- what the link side tells the server ---
    // A complete status read from the controller at atMs.
    void statusRead(const DdsStatusBlock& block, double atMs);
    // SWR readings read at atMs.
    void swrRead(const SwrReadings& readings, double atMs);
    void setLinkState(CatLinkState state);
    CatLinkState linkState() const { return link_; }
    // The orders to carry out, in order.
    std::vector<CatOrder> takeOrders();
    // An order taken is about to go out. False when the server has given up on it meanwhile (its
    // client was answered RPRT -14 or has gone): it is then not carried out.
    bool orderStarting(uint64_t id);
    // The outcome of an order under way; swr holds the readings of a ReadSwr order.
    void orderDone(uint64_t id, bool ok, std::optional<SwrReadings> swr = std::nullopt);
    // Whether a status read is wanted (a read waits for one, or the status grows old while clients
    // ask); asking clears it.
    bool takeStatusWanted();
    // Called when orders wait to be taken or a status is wanted.
    std::function<void()> onWork;
    // What the user should hear of (PTT released because its client left or it timed out).
    std::function<void(const std::string&)> onNotice;
    // Unbroken transmit by CAT after which PTT is released (0: never).
    double txTimeoutMs = CatTxTimeoutDefaultMs;
    // Clients connecting from now on start in VFO mode (each request names its VFO; "\chk_vfo" says so,
    // and Hamlib's client then names them). A client switches it with "\set_vfo_opt".
    bool vfoModeAtStart = false;

    // --- clients ---
    int addClient();
    // The client went away: what it still waited for is dropped; a transmitter it keyed is released.
    void removeClient(int id);
    // Bytes from a client; complete lines are answered as far as they can be at once. A line longer than
    // CatMaxLine is refused (RPRT -8, the client closing) as soon as its bytes show it, however many
    // come at once.
    void receive(int id, std::string_view bytes);
    // What is to be sent to the client (and forgets it).
    std::string takeOutput(int id);
    // The client asked to leave or is dropped: close it once its output is sent.
    bool closing(int id) const;
    // Requests of the client are still waiting for an answer.
    bool busy(int id) const;
    size_t clientCount() const { return clients_.size(); }

    // Answers what waited too long and releases a transmitter past its time-out. Call it at least
    // every 10 ms while anything waits (nextDeadlineMs tells when it is next due).
    void service();
    // When service is next needed (infinity: nothing waits).
    double nextDeadlineMs() const;

    // The state the reads are answered from now (the last status with the server's own orders
    // applied), if any.
    std::optional<DdsStatus> knownStatus() const;

private:
    enum class Wait { None, Status, Order };
    struct Client {
        CatClientState state;
        std::string in;
        std::string out;
        std::deque<CatRequest> pending;
        Wait wait = Wait::None;
        double waitUntilMs = 0; // answer the front request by then
        double waitSinceMs = 0;
        uint64_t order = 0; // the order it waits for
        bool closing = false;
        // A client that does not name VFOs reaches the VFO it selected with "V" (DdsVfoA, DdsVfoB);
        // none: the one the transceiver receives on.
        std::optional<int> vfo;
    };
    struct Outgoing {
        CatOrder order;
        int client = 0;       // 0: the server's own
        bool taken = false;   // the link side has it
        bool started = false; // it is going out
        double sinceMs = 0;
        int xitChange = 0; // a split order that switches XIT on (1) or off again (-1)
    };

    // Answers the client's requests in order until one has to wait.
    void advance(int id);
    // A client not in VFO mode: its plain requests go to the VFO it selected, and its "V" selects that
    // VFO (answered at once; the transceiver keeps receiving where it does).
    void aimAtClientVfo(Client& c, CatRequest& r);
    bool selectClientVfo(Client& c, const CatRequest& r);
    bool linkHeld() const { return link_ == CatLinkState::Held || link_ == CatLinkState::Down; }
    void answerFront(Client& c, const CatOutcome& o);
    // Answers a client whose status wait is over from whatever is known.
    void answerFromKnown(Client& c);
    bool statusUsable(double now) const;
    void wantStatus();
    uint64_t submit(const CatAction& a, int client, int xitChange = 0);
    // Gives up on an order that has not started; false when it is going out.
    bool withdraw(uint64_t id);
    // A client whose order was given up on: a read is answered from what is known, an order RPRT -14.
    void answerWithdrawn(Client& c);
    // Every client waiting for a status is answered or carried on.
    void statusArrived();
    void releasePtt(const std::string& why);
    bool transmittingByCat() const;

    std::function<double()> now_;
    std::map<int, Client> clients_;
    int nextId_ = 1;
    uint64_t nextOrder_ = 1;
    std::deque<Outgoing> orders_;
    bool statusWanted_ = false;
    CatLinkState link_ = CatLinkState::Free;

    std::optional<DdsStatusBlock> status_;
    double statusAtMs_ = 0;
    // Orders that changed what a status read before them shows: a status read before staleBefore_
    // does not answer reads while fresher ones can be had.
    double staleBeforeMs_ = 0;
    // The effects of the server's own frequency and PTT orders, until a status read after them.
    struct FreqOverlay {
        int32_t hz;
        double atMs;
    };
    std::optional<FreqOverlay> freq_[2];
    std::optional<std::pair<bool, double>> ptt_;
    std::optional<SwrReadings> swr_;
    double swrAtMs_ = 0;

    // XIT is on because a split order switched it on (and since when): leaving split switches it off.
    bool xitBySplit_ = false;
    double xitBySplitAtMs_ = 0;

    // Who keyed the transmitter by CAT, and since when (0: nobody).
    int keyedBy_ = 0;
    double keyedSinceMs_ = 0;
};

} // namespace tarnix
