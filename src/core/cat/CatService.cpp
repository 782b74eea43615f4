/*
 * Runs the CAT sockets on a thread of their own and the link work on the owner's thread, the two
 * sharing one mutex. The constructor wires the server's work and notices to wake the owner, and
 * the link side's answers to wake the sockets through an eventfd. listen starts the loop, which
 * services the server under the lock and then polls until the next deadline. serve, on the owner's
 * thread, runs the link side and then passes on the queued notices.
 */
#include "cat/CatService.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tarnix {

namespace {
// The sockets' thread keeps its own clock: the program's pacer belongs to the program's thread.
double steadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
// The longest the sockets' thread sleeps with nothing to do (it wakes for every socket and every call
// of the program's side anyway).
constexpr int kIdleWaitMs = 1000;
} // namespace

CatService::CatService(UsbScheduler& scheduler, DdsStatusShare& share, std::function<void()> wakeOwner)
    : server_(steadyMs), sockets_(server_), link_(server_, scheduler, share, &lock_, steadyMs),
      wakeOwner_(std::move(wakeOwner)) {
    // On failure wakeFd_ stays -1, wakeSockets does nothing, and the thread wakes only for sockets
    // or its poll timeout.
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    sockets_.setLock(&lock_);
    sockets_.setWakeFd(wakeFd_);
    // Both are called with the lock held.
    server_.onWork = [this] {
        if (wakeOwner_)
            wakeOwner_();
    };
    server_.onNotice = [this](const std::string& text) {
        // Queued under the lock and handed on by serve, so onNotice runs on the owner's thread,
        // not on the sockets' thread.
        notices_.push_back(text);
        if (wakeOwner_)
            wakeOwner_();
    };
    link_.onAnswers = [this] { wakeSockets(); };
}

CatService::~CatService() {
    close();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void CatService::bind(std::function<TUsb&()> usb, std::function<DspRoute()> route,
                      std::function<bool()> serving) {
    link_.bind(std::move(usb), std::move(route), std::move(serving));
}

bool CatService::listen(int port, std::string* error) {
    // A second listen first stops and joins the running thread before binding anew.
    close();
    if (!sockets_.listen(port, error))
        return false;
    port_ = sockets_.port();
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this] { loop(); });
    return true;
}

void CatService::close() {
    if (running_) {
        // Set before the wake, so the loop sees it as soon as poll returns, and join can end.
        stop_ = true;
        wakeSockets();
        thread_.join();
        running_ = false;
    }
    sockets_.close();
}

size_t CatService::clientCount() {
    std::lock_guard<std::mutex> g(lock_);
    return server_.clientCount();
}

void CatService::setTxTimeoutMs(double ms) {
    std::lock_guard<std::mutex> g(lock_);
    server_.txTimeoutMs = ms;
}

void CatService::setVfoMode(bool on) {
    std::lock_guard<std::mutex> g(lock_);
    server_.vfoModeAtStart = on;
}

void CatService::wakeSockets() {
    if (wakeFd_ < 0)
        return;
    const uint64_t one = 1;
    // A counter that is already set still leaves the eventfd readable, so a failed write loses no
    // wake-up.
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void CatService::loop() {
    while (!stop_) {
        double next;
        {
            std::lock_guard<std::mutex> g(lock_);
            server_.service();
            next = server_.nextDeadlineMs();
        }
        const double left = next - steadyMs();
        // A deadline 37.2 ms away polls 38 ms; a past one polls 0 ms; none waiting polls 1000 ms.
        const int timeout = std::isinf(left)
                                ? kIdleWaitMs
                                : static_cast<int>(std::clamp(std::ceil(left), 0.0, double(kIdleWaitMs)));
        sockets_.poll(timeout);
    }
}

void CatService::serve() {
    link_.serve();
    std::vector<std::string> notices;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Swapped out under the lock and called outside it, so a slow onNotice does not hold up
        // the sockets' thread.
        notices.swap(notices_);
    }
    if (onNotice)
        for (const std::string& n : notices)
            onNotice(n);
}

} // namespace tarnix
