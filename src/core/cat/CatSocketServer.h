#pragma once
// The CAT server's sockets: a TCP listener on 127.0.0.1 and its clients, all non-blocking and served
// by poll() from one thread (the CAT service's own, or a test's loop).
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace tarnix {

class CatServer;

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
    // waiting). nullptr: not shared.
    void setLock(std::mutex* lock) { lock_ = lock; }
    // A descriptor that wakes the wait when readable (it is drained); -1: none.
    void setWakeFd(int fd) { wakeFd_ = fd; }
    size_t clientCount() const { return clients_.size(); }

private:
    struct Conn {
        int id;
        std::string out;     // not yet sent
        bool eof = false;    // the client sent all it will send: answer it, then close
        bool broken = false; // sending failed
    };
    void acceptAll();
    // Reads what the client sent; false when it is gone.
    bool readFrom(int fd, Conn& c);
    void flush(int fd, Conn& c);
    void drop(int fd);

    CatServer& server_;
    std::mutex* lock_ = nullptr;
    int wakeFd_ = -1;
    int listenFd_ = -1;
    int port_ = 0;
    std::map<int, Conn> clients_; // by socket
};

} // namespace tarnix
