#pragma once
// The CAT server's sockets: a TCP listener on 127.0.0.1 and its clients, all non-blocking and served
// by poll() from one thread (the CAT service's own, or a test's loop).
//
// Whatever the clients do, what the server holds for them and the time it spends on them stay bounded:
// - per wake-up at most CatReadBudget bytes are read from each client, in turn, so one that sends
//   without pause is served a share at a time and the others in between; the sockets are read and
//   written without the lock, which is held only while the server takes what was read;
// - a line is cut off at the server's longest line as its bytes arrive (RPRT -8, then closed);
// - what was read is handed to the server only while fewer than CatMaxUnsent bytes of answers wait for
//   the client; a client whose answers reach that while the system's socket buffers for it are full
//   (it does not read) is dropped, as a client that leaves (a transmitter it keyed is released);
// - at most CatMaxClients clients at once: one more is told "RPRT -9" and closed, and the user hears
//   of it (once in ten seconds at most). When the process has no descriptor left, a spare one is given
//   up to refuse the client in the same way.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace tarnix {

class CatServer;

// Bytes read from one client per wake-up at most.
constexpr size_t CatReadBudget = 16 * 1024;
// Answers waiting for a client (beyond what the system's socket buffers hold) before it is dropped.
constexpr size_t CatMaxUnsent = 256 * 1024;
// Clients connected at once; more are refused.
constexpr size_t CatMaxClients = 64;
// What a client beyond CatMaxClients reads before its connection closes.
constexpr const char* CatRefusedLine = "RPRT -9\n";

class CatSocketServer {
public:
    explicit CatSocketServer(CatServer& server);
    ~CatSocketServer();
    CatSocketServer(const CatSocketServer&) = delete;
    CatSocketServer& operator=(const CatSocketServer&) = delete;

    // Listens on 127.0.0.1:port (0: a free port). False with the reason in *error.
    bool listen(int port, std::string* error = nullptr);
    bool listening() const { return listenFd_ >= 0; }
    // The port listened on.
    int port() const { return port_; }
    // Stops listening and closes every client.
    void close();

    // Accepts, reads and writes whatever is ready, waiting up to timeoutMs for something to be.
    void poll(int timeoutMs);
    // The server is shared with another thread: every call into it is made holding lock (never while
    // waiting, reading or writing). nullptr: not shared.
    void setLock(std::mutex* lock) { lock_ = lock; }
    // A descriptor that wakes the wait when readable (it is drained); -1: none.
    void setWakeFd(int fd) { wakeFd_ = fd; }
    // Call from the polling thread only.
    size_t clientCount() const { return clients_.size(); }
    // From any thread: clients refused since listening began,
    size_t refusedCount() const { return refused_; }
    // clients dropped because they did not read their answers,
    size_t droppedCount() const { return dropped_; }
    // and the most bytes held for one client (read and not yet handed on, answers not yet sent) at the
    // end of any wake-up.
    size_t peakHeldBytes() const { return peakHeld_; }

private:
    struct Conn {
        int id;
        std::string in;      // read, not yet handed to the server
        std::string out;     // not yet sent
        bool eof = false;    // the client sent all it will send: answer it, then close
        bool broken = false; // sending or receiving failed
    };
    void acceptSome();
    // Tells the client it is refused and closes it; the user hears why (once in a while).
    void refuse(int fd, const char* why);
    // Reads up to CatReadBudget bytes of what the client sent.
    void readFrom(int fd, Conn& c);
    // Hands what was read to the server, line by line, while its answers fit. Holding the lock.
    void feed(Conn& c);
    // Sends what it can; the bytes sent.
    size_t flush(int fd, Conn& c);
    void drop(int fd);

    CatServer& server_;
    std::mutex* lock_ = nullptr;
    int wakeFd_ = -1;
    int listenFd_ = -1;
    int spareFd_ = -1; // given up to refuse a client when no descriptor is left
    int port_ = 0;
    // Accepting failed for want of resources: the listener rests until then.
    std::chrono::steady_clock::time_point listenRestUntil_{};
    std::chrono::steady_clock::time_point quietUntil_{}; // refusals not told to the user until then
    std::map<int, Conn> clients_;                        // by socket
    std::atomic<size_t> refused_{0};
    std::atomic<size_t> dropped_{0};
    std::atomic<size_t> peakHeld_{0};
};

} // namespace tarnix
