#include "cat/CatSocketServer.h"

#include "cat/CatServer.h"

#include <algorithm>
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

// Connections accepted (or refused) per wake-up at most: a flood of them does not starve the clients.
constexpr int kAcceptsPerWake = 64;
// How long the listener rests when the system has no resources left for another connection.
constexpr auto kListenRest = std::chrono::milliseconds(100);
// After telling the user of a client refused, the next refusals for this long are not told.
constexpr auto kRefusalQuiet = std::chrono::seconds(10);
const std::string kTooMany = std::to_string(CatMaxClients) + " are connected already";

int openSpare() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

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
    // Room for a burst of clients connecting at once (they are accepted, or refused with a line, soon):
    // a connection that finds the queue full waits a second for the system to try again.
    if (::listen(listenFd_, SOMAXCONN) != 0)
        return fail("listen");
    if (!nonBlocking(listenFd_))
        return fail("fcntl");
    socklen_t len = sizeof addr;
    if (getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return fail("getsockname");
    port_ = ntohs(addr.sin_port);
    spareFd_ = openSpare();
    refused_ = 0;
    dropped_ = 0;
    peakHeld_ = 0;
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
    if (spareFd_ >= 0)
        ::close(spareFd_);
    spareFd_ = -1;
}

// Holding the lock.
void CatSocketServer::drop(int fd) {
    auto it = clients_.find(fd);
    if (it == clients_.end())
        return;
    server_.removeClient(it->second.id);
    clients_.erase(it);
    ::close(fd);
}

void CatSocketServer::refuse(int fd, const char* why) {
    [[maybe_unused]] const ssize_t n =
        ::send(fd, CatRefusedLine, std::strlen(CatRefusedLine), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
    ++refused_;
    // The user hears of it, but not of every one of a flood.
    const auto now = std::chrono::steady_clock::now();
    if (now < quietUntil_)
        return;
    quietUntil_ = now + kRefusalQuiet;
    std::unique_lock<std::mutex> held;
    if (lock_)
        held = std::unique_lock<std::mutex>(*lock_);
    if (server_.onNotice)
        server_.onNotice(std::string("CAT: a program was refused: ") + why);
}

void CatSocketServer::acceptSome() {
    for (int i = 0; i < kAcceptsPerWake; ++i) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE) && spareFd_ >= 0) {
            // No descriptor left: give up the spare one to tell the client, then take it back.
            ::close(spareFd_);
            fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0)
                refuse(fd, "no file descriptor is left");
            spareFd_ = openSpare();
            if (fd >= 0)
                continue;
        }
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                listenRestUntil_ = std::chrono::steady_clock::now() + kListenRest;
            return;
        }
        if (clients_.size() >= CatMaxClients) {
            refuse(fd, kTooMany.c_str());
            continue;
        }
        int id;
        {
            std::unique_lock<std::mutex> held;
            if (lock_)
                held = std::unique_lock<std::mutex>(*lock_);
            id = server_.addClient();
        }
        clients_[fd] = Conn{id, {}, {}};
    }
}

void CatSocketServer::readFrom(int fd, Conn& c) {
    while (c.in.size() < CatReadBudget) {
        const size_t had = c.in.size();
        c.in.resize(CatReadBudget);
        const ssize_t n = ::recv(fd, c.in.data() + had, CatReadBudget - had, 0);
        c.in.resize(had + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        if (n > 0)
            continue;
        if (n == 0)
            c.eof = true;
        else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            c.broken = true;
        return;
    }
}

void CatSocketServer::feed(Conn& c) {
    size_t start = 0;
    while (start < c.in.size() && c.out.size() < CatMaxUnsent && !server_.closing(c.id)) {
        const size_t nl = c.in.find('\n', start);
        const size_t end = nl == std::string::npos ? c.in.size() : nl + 1;
        server_.receive(c.id, std::string_view(c.in.data() + start, end - start));
        c.out += server_.takeOutput(c.id);
        start = end;
    }
    if (server_.closing(c.id))
        start = c.in.size(); // nothing more is read from it
    c.in.erase(0, start);
}

size_t CatSocketServer::flush(int fd, Conn& c) {
    size_t sent = 0;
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
        sent += static_cast<size_t>(n);
    }
    return sent;
}

void CatSocketServer::poll(int timeoutMs) {
    std::vector<pollfd> fds;
    const bool listenRests = std::chrono::steady_clock::now() < listenRestUntil_;
    if (listenFd_ >= 0 && !listenRests)
        fds.push_back({listenFd_, POLLIN, 0});
    if (wakeFd_ >= 0)
        fds.push_back({wakeFd_, POLLIN, 0});
    for (auto& [fd, c] : clients_) {
        // Nothing more is read while what was read waits for room among the answers.
        const bool wantIn = !c.eof && !c.broken && c.in.empty();
        fds.push_back({fd, static_cast<short>((wantIn ? POLLIN : 0) | (c.out.empty() ? 0 : POLLOUT)), 0});
        if (!c.in.empty() && c.out.empty())
            timeoutMs = 0; // room again for what it sent
    }
    if (listenRests)
        timeoutMs = std::min(timeoutMs, static_cast<int>(kListenRest.count()));
    if (fds.empty())
        return;
    if (::poll(fds.data(), fds.size(), timeoutMs) < 0)
        return;

    // The sockets are read without the lock: the other side goes on meanwhile.
    for (const pollfd& p : fds) {
        if (p.fd == wakeFd_) {
            char drain[64];
            while (p.revents & POLLIN && ::read(wakeFd_, drain, sizeof drain) > 0) {
            }
            continue;
        }
        if (p.fd == listenFd_) {
            if (p.revents & POLLIN)
                acceptSome();
            continue;
        }
        auto it = clients_.find(p.fd);
        if (it == clients_.end())
            continue;
        Conn& c = it->second;
        if (p.revents & POLLERR)
            c.broken = true;
        else if ((p.events & POLLIN) && (p.revents & (POLLIN | POLLHUP)))
            readFrom(p.fd, c);
    }

    std::unique_lock<std::mutex> held;
    auto lock = [&] {
        if (lock_)
            held = std::unique_lock<std::mutex>(*lock_);
    };
    auto unlock = [&] {
        if (held.owns_lock())
            held.unlock();
    };
    lock();
    server_.service();
    unlock();
    // Each client in turn: what it sent is handed on and its answers (also those answered by a status
    // another client's request brought) are sent, the lock held only while the server is called.
    std::vector<int> done;
    for (auto& [fd, c] : clients_) {
        bool finished;
        lock();
        if (!c.broken)
            feed(c);
        c.out += server_.takeOutput(c.id);
        finished = server_.closing(c.id) || (c.eof && c.in.empty() && !server_.busy(c.id));
        unlock();
        const size_t sent = c.broken ? 0 : flush(fd, c);
        // A full buffer that the system could not pass on at all: the client does not read.
        const bool notReading = c.out.size() >= CatMaxUnsent && sent == 0;
        peakHeld_ = std::max(peakHeld_.load(), c.in.size() + c.out.size());
        if (notReading)
            ++dropped_;
        if ((finished && c.out.empty()) || c.broken || notReading)
            done.push_back(fd);
    }
    if (!done.empty()) {
        lock();
        for (int fd : done)
            drop(fd);
        unlock();
    }
}

} // namespace tarnix
