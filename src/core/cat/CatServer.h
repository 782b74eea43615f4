#pragma once
// The CAT server without its sockets: each client's bytes become lines and requests (CatCodec), which
// are answered in order, one client's requests never waiting for another's replies. Requests answered
// from the transceiver's status wait for a status no older than one poll interval and not older than
// the last order; orders go to the controller through the request scheduler, and their reply is sent
// once the controller took them.
#include "cat/CatCodec.h"
#include "controller/DdsStatusShare.h"
#include "shell/DspRoute.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace tarnix {

class TUsb;
class UsbScheduler;

// How long a request waits for a status before it is answered RPRT -5.
constexpr double CatStatusWaitMs = 1000;
// Requests a client may have waiting; a client that sends more is dropped.
constexpr size_t CatMaxPending = 4096;

// "$$$CTL_T" or "$$$CTL_R" towards the wanted state. On route 'U' the DSP's transmit state is read
// first (as the MOX button does) and nothing is sent when it is already there; on the serial route the
// order goes out as it is. True when the transceiver was or was put in that state.
bool CatSetPtt(TUsb& usb, DspRoute route, bool on);

class CatServer {
public:
    // nowMs: a clock in milliseconds. share: the status shared with the DDS window.
    CatServer(UsbScheduler& scheduler, DdsStatusShare& share, std::function<double()> nowMs);
    ~CatServer();
    CatServer(const CatServer&) = delete;
    CatServer& operator=(const CatServer&) = delete;

    // Gives the scheduler the server's two slots. usb and route are asked when a slot runs.
    void bindSlots(std::function<TUsb&()> usb, std::function<DspRoute()> route);

    // --- clients ---
    int addClient();
    // The client went away: what it still waited for is dropped.
    void removeClient(int id);
    // Bytes from a client; complete lines are answered as far as they can be at once.
    void receive(int id, std::string_view bytes);
    // What is to be sent to the client (and forgets it).
    std::string takeOutput(int id);
    // The client asked to leave or is dropped: close it once its output is sent.
    bool closing(int id) const;
    // Requests of the client are still waiting for an answer.
    bool busy(int id) const;
    size_t clientCount() const { return clients_.size(); }

    // Every 10 ms or so: asks for a status read when one is due, and answers requests that waited
    // too long.
    void service();

    // The slots (also bound by bindSlots).
    void RunReadStatus(TUsb& usb);
    void RunAction(TUsb& usb, DspRoute route);

private:
    struct Client {
        CatClientState state;
        std::string in;
        std::string out;
        std::deque<CatRequest> pending;
        bool waitingAction = false; // its first request is an order queued for the action slot
        double waitSinceMs = -1;    // its first request waits for a status since then (-1: not waiting)
        bool closing = false;
    };

    // Answers the client's requests in order until one has to wait.
    void advance(int id);
    bool statusFresh() const;
    void onStatus();
    void answerFront(int id, Client& c, const CatOutcome& o);

    UsbScheduler& scheduler_;
    DdsStatusShare& share_;
    std::function<double()> now_;
    std::map<int, Client> clients_;
    int nextId_ = 1;
    std::deque<int> actionQueue_; // clients whose order waits for the action slot, in order
    double lastOrderMs_;          // statuses read before the last order are stale
    DdsStatus status_;            // decoded from the share's last block
    std::function<void()> previousOnUpdate_;
};

} // namespace tarnix
