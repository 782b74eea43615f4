#include "cat/CatSocketServer.h"

#include "cat/CatServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tarnix {

namespace {

bool nonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// More output than this waiting for a client that does not read: the client is dropped.
constexpr size_t kMaxUnsent = 1 << 20;

} // namespace

CatSocketServer::CatSocketServer(CatServer& server) : server_(server) {}

CatSocketServer::~CatSocketServer() {
    close();
}

bool CatSocketServer::listen(int port, std::string* error) {
    close();
    auto fail = [&](const char* what) {
        if (error)
            *error = std::string(what) + ": " + std::strerror(errno);
        if (listenFd_ >= 0)
            ::close(listenFd_);
        listenFd_ = -1;
        return false;
    };
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return fail("socket");
    const int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return fail("bind");
    if (::listen(listenFd_, 8) != 0)
        return fail("listen");
    if (!nonBlocking(listenFd_))
        return fail("fcntl");
    socklen_t len = sizeof addr;
    if (getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return fail("getsockname");
    port_ = ntohs(addr.sin_port);
    return true;
}

void CatSocketServer::close() {
    std::unique_lock<std::mutex> held;
    if (lock_)
        held = std::unique_lock<std::mutex>(*lock_);
    while (!clients_.empty())
        drop(clients_.begin()->first);
    if (listenFd_ >= 0)
        ::close(listenFd_);
    listenFd_ = -1;
}

void CatSocketServer::drop(int fd) {
    auto it = clients_.find(fd);
    if (it == clients_.end())
        return;
    server_.removeClient(it->second.id);
    clients_.erase(it);
    ::close(fd);
}

void CatSocketServer::acceptAll() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        clients_[fd] = {server_.addClient(), {}};
    }
}

bool CatSocketServer::readFrom(int fd, Conn& c) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            server_.receive(c.id, std::string_view(buf, static_cast<size_t>(n)));
            if (server_.closing(c.id))
                return true;
            continue;
        }
        if (n == 0)
            return false;
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
}

void CatSocketServer::flush(int fd, Conn& c) {
    c.out += server_.takeOutput(c.id);
    while (!c.out.empty()) {
        const ssize_t n = ::send(fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            c.out.clear(); // the client is gone
            c.eof = true;
            c.broken = true;
            break;
        }
        if (n <= 0)
            break;
        c.out.erase(0, static_cast<size_t>(n));
    }
}

void CatSocketServer::poll(int timeoutMs) {
    std::vector<pollfd> fds;
    if (listenFd_ >= 0)
        fds.push_back({listenFd_, POLLIN, 0});
    if (wakeFd_ >= 0)
        fds.push_back({wakeFd_, POLLIN, 0});
    for (auto& [fd, c] : clients_)
        fds.push_back({fd, static_cast<short>((c.eof ? 0 : POLLIN) | (c.out.empty() ? 0 : POLLOUT)), 0});
    if (fds.empty())
        return;
    if (::poll(fds.data(), fds.size(), timeoutMs) < 0)
        return;
    std::unique_lock<std::mutex> held;
    if (lock_)
        held = std::unique_lock<std::mutex>(*lock_);
    std::vector<int> gone;
    for (const pollfd& p : fds) {
        if (p.fd == wakeFd_) {
            char drain[64];
            while (p.revents & POLLIN && ::read(wakeFd_, drain, sizeof drain) > 0) {
            }
            continue;
        }
        if (p.fd == listenFd_) {
            if (p.revents & POLLIN)
                acceptAll();
            continue;
        }
        auto it = clients_.find(p.fd);
        if (it == clients_.end())
            continue;
        if (p.revents & POLLERR)
            gone.push_back(p.fd);
        else if (!it->second.eof && (p.revents & (POLLIN | POLLHUP)) && !readFrom(p.fd, it->second))
            it->second.eof = true;
    }
    for (int fd : gone)
        drop(fd);
    server_.service();
    // Replies of every client (also those answered by a status another client's request brought).
    std::vector<int> done;
    for (auto& [fd, c] : clients_) {
        flush(fd, c);
        const bool finished = server_.closing(c.id) || (c.eof && !server_.busy(c.id));
        if ((finished && c.out.empty()) || c.broken || c.out.size() > kMaxUnsent)
            done.push_back(fd);
    }
    for (int fd : done)
        drop(fd);
}

} // namespace tarnix
