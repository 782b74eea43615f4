#pragma once
// The CAT server's side on the thread that owns the link: carries the server's orders out on the link
// (each as an exchange of its own, ahead of the scheduler's scan, as soon as the link is free), reads
// the status for it through the scheduler, hands it every status and SWR reading the program reads,
// and tells it what holds the link.
#include "cat/CatServer.h"
#include "shell/DspRoute.h"

#include <functional>
#include <mutex>

namespace tarnix {

class DdsStatusShare;
class TUsb;
class UsbScheduler;

// "$$$CTL_T" or "$$$CTL_R" towards the wanted state. On route 'U' the DSP's transmit state is read
// first (as the MOX button does) and nothing is sent when it is already there; on the serial route the
// order goes out as it is. True when the transceiver was or was put in that state. Through the
// transmitter's owner, which notes that CAT keyed it.
bool CatSetPtt(TUsb& usb, DspRoute route, bool on);

class CatLinkSide {
public:
    // lock guards the server when it runs on another thread (nullptr: all on this one). serverNow is
    // the server's clock, when it is not the pacer's: the times handed to it are converted.
    CatLinkSide(CatServer& server, UsbScheduler& scheduler, DdsStatusShare& share, std::mutex* lock = nullptr,
                std::function<double()> serverNow = {});
    ~CatLinkSide();
    CatLinkSide(const CatLinkSide&) = delete;
    CatLinkSide& operator=(const CatLinkSide&) = delete;

    // usb and route are asked when an exchange runs; serving tells whether the scheduler serves
    // requests now (false while a window keeps everything off the link; empty: always).
    void bind(std::function<TUsb&()> usb, std::function<DspRoute()> route,
              std::function<bool()> serving = {});
    // Called after the server has been given something that may answer a client (for its thread to
    // send the answers at once).
    std::function<void()> onAnswers;

    // Takes the server's orders and status wishes and tells it what holds the link. Call it when the
    // server has work (its onWork, passed on to this thread), and whenever what holds the link may
    // have changed.
    void serve();
    // The status read of the server's slot.
    void RunReadStatus();

private:
    template <typename F> auto locked(F f) {
        if (lock_) {
            std::lock_guard<std::mutex> g(*lock_);
            return f();
        }
        return f();
    }
    bool linkOpen() const;
    CatLinkState linkState() const;
    // A time of the pacer's clock on the server's.
    double onServerClock(double pacerMs) const;
    void pushLinkState();
    void run(const CatOrder& o);

    CatServer& server_;
    UsbScheduler& scheduler_;
    DdsStatusShare& share_;
    std::mutex* lock_;
    std::function<double()> serverNow_;
    std::function<TUsb&()> usb_;
    std::function<DspRoute()> route_;
    std::function<bool()> serving_;
    std::function<void()> previousOnUpdate_;
    std::function<void()> previousOnSwr_;
    int observer_ = 0;
};

} // namespace tarnix
