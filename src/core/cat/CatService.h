#pragma once
// The CAT server as the programs run it: the sockets and the protocol on a thread of their own, so
// that clients are answered whatever the program's own thread is doing (a long exchange, a message
// box, a window being built), and the link side on the thread that owns the link. The two meet under
// one lock; each wakes the other when it has something for it.
#include "cat/CatLinkSide.h"
#include "cat/CatServer.h"
#include "cat/CatSocketServer.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnix {

class CatService {
public:
    // wakeOwner is called from the sockets' thread when the owner's thread should call serve() soon;
    // it must not block.
    CatService(UsbScheduler& scheduler, DdsStatusShare& share, std::function<void()> wakeOwner);
    ~CatService();
    CatService(const CatService&) = delete;
    CatService& operator=(const CatService&) = delete;

    // As CatLinkSide::bind.
    void bind(std::function<TUsb&()> usb, std::function<DspRoute()> route,
              std::function<bool()> serving = {});
    // Listens on 127.0.0.1:port (0: a free port) and starts the sockets' thread. False with the
    // reason in *error.
    bool listen(int port, std::string* error = nullptr);
    bool listening() const { return running_; }
    int port() const { return port_; }
    // Stops the thread, closes every client and stops listening.
    void close();
    size_t clientCount();
    // What the sockets did with clients that misbehaved (CatSocketServer).
    size_t refusedCount() const { return sockets_.refusedCount(); }
    size_t droppedCount() const { return sockets_.droppedCount(); }
    size_t peakHeldBytes() const { return sockets_.peakHeldBytes(); }
    // Unbroken transmit by CAT after which PTT is released (0: never).
    void setTxTimeoutMs(double ms);
    // Clients start in VFO mode (CatServer::vfoModeAtStart).
    void setVfoMode(bool on);

    // On the owner's thread: carries out what the clients asked for, and hands on the notices. Call it
    // when woken, and whenever what holds the link may have changed.
    void serve();
    // Notices for the user, on the owner's thread.
    std::function<void(const std::string&)> onNotice;

private:
    void loop();
    void wakeSockets();

    std::mutex lock_;
    CatServer server_;
    CatSocketServer sockets_;
    CatLinkSide link_;
    std::function<void()> wakeOwner_;
    std::vector<std::string> notices_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool running_ = false;
    int wakeFd_ = -1;
    int port_ = 0;
};

} // namespace tarnix
