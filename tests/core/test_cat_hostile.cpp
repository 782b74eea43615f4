// The CAT server as the programs run it (its sockets on their own thread, the link side on this one)
// against clients that misbehave on purpose, one kind per row: one that never reads its answers, a
// thousand that connect and sit idle, one that pipelines requests as fast as it can (and reads: it is
// never dropped), one that sends a line without end, one that connects when the process has no
// descriptor left. Meanwhile a well-behaved client asks "f" and must have each answer
// within 200 ms; the server's memory stays bounded, the misbehaving client is dropped or refused, and a
// transmitter it keyed goes back to receive.
#include "LinkTestSupport.h"

#include "cat/CatService.h"
#include "cat/CatSocketServer.h"
#include "controller/DdsStatusShare.h"
#include "shell/UsbScheduler.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TARNIX_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNIX_ADDRESS_SANITIZED 1
#endif
#endif

#ifdef TARNIX_ADDRESS_SANITIZED
constexpr bool AddressSanitized = true;
#else
constexpr bool AddressSanitized = false;
#endif

namespace tarnix::test {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

int connectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Reads until a line end, the connection's end or timeoutMs; what was read.
std::string readLine(int fd, int timeoutMs) {
    std::string out;
    const auto start = Clock::now();
    while (out.find('\n') == std::string::npos) {
        const int left = std::max(0, timeoutMs - static_cast<int>(msSince(start)));
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0)
            break;
        char buf[256];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// Sends everything, blocking; false when the server closed the connection (or after timeoutMs with
// nothing taken).
bool sendBlocking(int fd, const std::string& s, int timeoutMs) {
    size_t done = 0;
    while (done < s.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        const ssize_t n = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The process's peak resident memory in kB, and resetting it.
long peakKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A program polling "f" every 20 ms on a connection of its own, on a thread of its own.
class Poller {
public:
    explicit Poller(int port) : fd_(connectTo(port)) {
        thread_ = std::thread([this] { run(); });
    }
    ~Poller() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }
    int answered() const { return answered_; }
    int failed() const { return failed_; }
    double worstMs() const { return worstMs_; }

private:
    void run() {
        while (!stop_ && fd_ >= 0) {
            const auto t = Clock::now();
            const std::string answer = sendBlocking(fd_, "f\n", 2000) ? readLine(fd_, 2000) : "";
            const double ms = msSince(t);
            if (answer.empty() || answer.back() != '\n' || answer.rfind("RPRT", 0) == 0) {
                ++failed_;
            } else {
                ++answered_;
                worstMs_ = std::max(worstMs_.load(), ms);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    int fd_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::atomic<int> failed_{0};
    std::atomic<double> worstMs_{0};
};

// What a misbehaving client saw.
struct Seen {
    bool keyed = false;          // its "T 1" was answered RPRT 0
    bool closedByServer = false; // the server ended its connection
    size_t sent = 0;             // bytes it got sent before that
    std::string firstLine;       // the first line it read (when it reads)
    int refused = 0;             // connections told RPRT -9 and closed
    int idle = 0;                // connections accepted and left idle
    bool newcomerServed = false; // a client connecting after one idle one left was answered
    double idleCpuMs = -1;       // the process's processor time over one second among idle clients
    int answers = 0;             // complete answers it read
};

} // namespace

class CatHostileTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        connected();
        // A thousand clients and the server's own side of them in one process.
        getrlimit(RLIMIT_NOFILE, &savedLimit);
        rlimit more = savedLimit;
        more.rlim_cur = std::min<rlim_t>(savedLimit.rlim_max, 4096);
        setrlimit(RLIMIT_NOFILE, &more);
        if (more.rlim_cur < 2200)
            GTEST_SKIP() << "needs 2200 descriptors, the hard limit is " << savedLimit.rlim_max;
    }
    void TearDown() override {
        setrlimit(RLIMIT_NOFILE, &savedLimit);
        LinkTest::TearDown();
    }
    SimState& state() { return sim->controller(0).state(); }

    // The owner's side as the programs run it: the link side served when woken, the scheduler's
    // 10 ms tick, on this thread, until done() or limitMs.
    void runOwner(CatService& service, double limitMs, const std::function<bool()>& done) {
        const auto start = Clock::now();
        while (!done() && msSince(start) < limitMs) {
            service.serve();
            queue.tick(usb.IsOpen);
            clock.advance(5);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    rlimit savedLimit{};
    UsbScheduler queue;
    DdsStatusShare share;
};

TEST_F(CatHostileTest, MisbehavingClientsAreBoundedAndTheOthersAnsweredWithin200Ms) {
    struct Row {
        const char* kind;
        // The misbehaving client(s), on a thread of their own.
        std::function<void(int port, Seen& seen)> act;
        std::function<void(const Seen& seen, const CatService& service)> check;
        const char* notice = nullptr; // what the user hears of it, if anything
    };
    const std::string dumpState = [] {
        std::string s;
        for (int i = 0; i < 1000; ++i)
            s += "\\dump_state\n";
        return s;
    }();
    constexpr size_t kMaxSent = 16u << 20; // a client still connected after this is not cut off
    const std::vector<Row> rows = {
        {"keys the transmitter, then sends \\dump_state without end and never reads",
         [&](int port, Seen& seen) {
             const int fd = connectTo(port);
             seen.keyed = sendBlocking(fd, "T 1\n", 2000) && readLine(fd, 2000) == "RPRT 0\n";
             while (seen.sent < kMaxSent) {
                 if (!sendBlocking(fd, dumpState, 5000)) {
                     seen.closedByServer = true;
                     break;
                 }
                 seen.sent += dumpState.size();
             }
             close(fd);
         },
         [&](const Seen& seen, const CatService& service) {
             EXPECT_TRUE(seen.keyed);
             EXPECT_TRUE(seen.closedByServer) << "still connected after " << seen.sent << " bytes";
             EXPECT_EQ(service.droppedCount(), 1u);
             EXPECT_FALSE(state().mox) << "the transmitter it keyed is released";
         },
         "has gone"},
        {"connects a thousand times and sits idle",
         [&](int port, Seen& seen) {
             std::vector<int> fds;
             for (int i = 0; i < 1000; ++i)
                 fds.push_back(connectTo(port));
             // Each is refused at once or accepted and left alone: after half a second of quiet, those
             // that heard nothing are the accepted ones.
             std::this_thread::sleep_for(std::chrono::milliseconds(500));
             std::vector<int> idle;
             for (int fd : fds) {
                 const std::string line = fd < 0 ? "" : readLine(fd, 0);
                 if (line == CatRefusedLine && readLine(fd, 1000).empty())
                     ++seen.refused;
                 else if (line.empty() && fd >= 0)
                     idle.push_back(fd);
             }
             seen.idle = static_cast<int>(idle.size());
             const double cpu0 = cpuMs();
             std::this_thread::sleep_for(std::chrono::seconds(1));
             seen.idleCpuMs = cpuMs() - cpu0;
             // One leaves: a new client is served in its place.
             if (!idle.empty()) {
                 const int gone = idle.back();
                 fds.erase(std::find(fds.begin(), fds.end(), gone));
                 close(gone);
             }
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
             const int newcomer = connectTo(port);
             seen.newcomerServed =
                 sendBlocking(newcomer, "\\get_powerstat\n", 2000) && readLine(newcomer, 1000) == "1\n";
             close(newcomer);
             for (int fd : fds)
                 if (fd >= 0)
                     close(fd);
         },
         [&](const Seen& seen, const CatService& service) {
             // The polling client holds one place.
             EXPECT_EQ(seen.idle, static_cast<int>(CatMaxClients) - 1);
             EXPECT_EQ(seen.refused, 1000 - seen.idle);
             EXPECT_EQ(service.refusedCount(), static_cast<size_t>(seen.refused));
             // The poller asks 50 times a second and the link side ticks; a spinning server takes a core.
             EXPECT_LT(seen.idleCpuMs, 400);
             EXPECT_TRUE(seen.newcomerServed);
         },
         "are connected already"},
        {"sends \\dump_state back to back as fast as it can, but reads every answer",
         [&](int port, Seen& seen) {
             const int fd = connectTo(port);
             constexpr int kRounds = 5; // 5000 requests, some 10 MB of answers
             std::thread reader([&] {
                 std::string tail;
                 char buf[65536];
                 while (seen.answers < 1000 * kRounds) {
                     pollfd p{fd, POLLIN, 0};
                     if (::poll(&p, 1, 5000) <= 0)
                         break;
                     const ssize_t n = recv(fd, buf, sizeof buf, 0);
                     if (n <= 0)
                         break;
                     tail.append(buf, static_cast<size_t>(n));
                     size_t at = 0;
                     for (size_t f; (f = tail.find("done\n", at)) != std::string::npos; at = f + 5)
                         ++seen.answers;
                     tail.erase(0, std::max(at, tail.size() > 4 ? tail.size() - 4 : 0));
                 }
             });
             for (int i = 0; i < kRounds; ++i)
                 if (sendBlocking(fd, dumpState, 5000))
                     seen.sent += dumpState.size();
             reader.join();
             close(fd);
         },
         [&](const Seen& seen, const CatService& service) {
             EXPECT_EQ(seen.answers, 5000);
             EXPECT_EQ(service.droppedCount(), 0u);
         }},
        {"sends one line that never ends",
         [&](int port, Seen& seen) {
             const int fd = connectTo(port);
             const std::string chunk(64 * 1024, 'x');
             while (seen.sent < kMaxSent) {
                 if (!sendBlocking(fd, chunk, 5000)) {
                     seen.closedByServer = true;
                     break;
                 }
                 seen.sent += chunk.size();
             }
             close(fd);
         },
         [&](const Seen& seen, const CatService&) {
             EXPECT_TRUE(seen.closedByServer) << "still connected after " << seen.sent << " bytes";
         }},
        {"connects when the process has no descriptor left",
         [&](int port, Seen& seen) {
             const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
             // Not one descriptor more for anyone in this process.
             rlimit tight = savedLimit;
             rlimit now{};
             getrlimit(RLIMIT_NOFILE, &now);
             tight.rlim_cur = static_cast<rlim_t>(fd + 1);
             tight.rlim_max = now.rlim_max;
             for (int free = fd + 1; free < 4096; ++free)
                 if (fcntl(free, F_GETFD) < 0) {
                     tight.rlim_cur = static_cast<rlim_t>(free);
                     break;
                 }
             setrlimit(RLIMIT_NOFILE, &tight);
             sockaddr_in addr{};
             addr.sin_family = AF_INET;
             addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
             addr.sin_port = htons(static_cast<uint16_t>(port));
             if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
                 seen.firstLine = readLine(fd, 2000);
             setrlimit(RLIMIT_NOFILE, &now);
             close(fd);
         },
         [&](const Seen& seen, const CatService& service) {
             EXPECT_EQ(seen.firstLine, CatRefusedLine);
             EXPECT_EQ(service.refusedCount(), 1u);
         },
         "no file descriptor is left"},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        std::vector<std::string> notices;
        CatService service(queue, share, [] {});
        service.bind([this]() -> TUsb& { return usb; }, [] { return DspRoute::Usb; });
        service.onNotice = [&](const std::string& n) { notices.push_back(n); };
        std::string error;
        ASSERT_TRUE(service.listen(0, &error)) << error;
        Poller poller(service.port());
        runOwner(service, 3000, [&] { return poller.answered() >= 5; });
        ASSERT_GE(poller.answered(), 5);

        resetPeak();
        const long peakBefore = peakKb();
        Seen seen;
        std::atomic<bool> finished{false};
        std::thread hostile([&] {
            row.act(service.port(), seen);
            finished = true;
        });
        runOwner(service, 30000, [&] { return finished.load(); });
        runOwner(service, 300, [] { return false; }); // what its leaving set off
        hostile.join();
        poller.stop();
        const long grownKb = peakKb() - peakBefore;
        row.check(seen, service);
        EXPECT_EQ(poller.failed(), 0);
        EXPECT_GE(poller.answered(), 10);
        EXPECT_LT(poller.worstMs(), 200) << "the polling client waited that long for an answer";
        EXPECT_LE(service.peakHeldBytes(), CatMaxUnsent + CatReadBudget + 128 * 1024);
        // Under AddressSanitizer freed memory waits in its quarantine (up to 256 MB) before it is used
        // again, so the process's growth measures the allocator there, not the server; what the
        // server holds is bounded above in either build.
        if (!AddressSanitized) {
            EXPECT_LT(grownKb, 64 * 1024) << "the process grew by " << grownKb << " kB";
        }
        if (row.notice) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_NE(notices[0].find(row.notice), std::string::npos) << notices[0];
        } else {
            EXPECT_TRUE(notices.empty());
        }
        service.close();
    }
}

} // namespace tarnix::test
