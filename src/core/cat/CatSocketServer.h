#pragma once
// The CAT server's sockets: a TCP listener on 127.0.0.1 and its clients, all non-blocking and served
// from the one thread by poll(). The program's window and the command-line tool both drive it, each
// from its own loop.
#include <cstddef>
#include <map>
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
    int listenFd_ = -1;
    int port_ = 0;
    std::map<int, Conn> clients_; // by socket
};

} // namespace tarnix
