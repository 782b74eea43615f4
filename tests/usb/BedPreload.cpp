// Preloaded into the program the test bed runs, before umockdev's library:
// - opening a device node the bed marks as denied fails with EACCES, as it does for a user without the
//   udev rule. The bed runs as any user (often root, whom file modes do not stop), so the refusal cannot
//   come from the node's mode. A node is denied when "$UMOCKDEV_DIR/tarnix-denied/<node path, '/' as
//   '_'>" exists;
// - usleep(0) returns at once. umockdev's library calls it after every emulated call to let other
//   threads in; as a real sleep it costs the timer slack (some 50 microseconds) each time, which the
//   kernel's usbdevfs calls it stands for do not;
// - reaps are answered here where the bed need not be asked: a URB the bed answered as already finished
//   when it was submitted (its submit answer is 1, returned to libusb as 0) goes to the next reap, and a
//   non-blocking reap with nothing left in the bed gets "nothing yet" (EAGAIN), as from the kernel.
//   libusb reaps once more after every transfer; a write then costs one trip to the bed instead of
//   three;
// - a reap the bed is asked carries how long the program would have waited for it: libusb polls the
//   node before it reaps, and the poll of a plain file returns at once, so the bed holds the reap
//   instead, but no longer than the poll's time-out or the nearest libusb timer (a transfer's time-out)
//   would have let the program wait. The time in microseconds goes in the reap's argument (the place
//   for the finished URB's address), where the bed reads it;
// - mkdir() outside /sys and /dev goes straight to the kernel: a program built with AddressSanitizer
//   creates the folder of its report file while it starts, before umockdev's library can find the C
//   library's own mkdir() for its wrapper.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace {

bool denied(const char* path) {
    if (!path || std::strncmp(path, "/dev/bus/usb/", 13) != 0)
        return false;
    const char* root = std::getenv("UMOCKDEV_DIR");
    if (!root)
        return false;
    char mark[4096];
    int n = std::snprintf(mark, sizeof mark, "%s/tarnix-denied/%s", root, path);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof mark)
        return false;
    for (char* p = mark + std::strlen(root) + sizeof "/tarnix-denied/" - 1; *p; ++p)
        if (*p == '/')
            *p = '_';
    // Straight to the kernel: the wrapped functions of the other preloaded library must not see this.
    const int saved = errno;
    const bool there = syscall(SYS_faccessat, AT_FDCWD, mark, F_OK, 0) == 0;
    errno = saved;
    return there;
}

template <typename F> F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list ap) {
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

// Per file descriptor of a bed node: the URBs the bed still works on, and those it answered as finished
// when they were submitted (its submit answer is then 1), to be handed to the next reaps here.
struct Urbs {
    bool used = false; // a URB was submitted on this descriptor
    int inBed = 0;
    struct Finished {
        void* urb;
        long readyUs; // when the program may reap it (with frame timing, the end of its frame)
    };
    std::deque<Finished> finished;
};

long nowUs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000L + t.tv_nsec / 1000;
}
std::mutex urbsLock;
std::map<int, Urbs> urbs;

// How long the reap after this thread's last poll of a bed node may wait, in microseconds; -1: as long
// as the bed lets it.
thread_local long reapHoldUs = -1;

int refuse() {
    errno = EACCES;
    return -1;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int mkdir(const char* path, mode_t mode) {
    if ((std::strncmp(path, "/sys", 4) == 0 || std::strncmp(path, "/dev", 4) == 0)) {
        static auto real = next<int (*)(const char*, mode_t)>("mkdir");
        return real(path, mode);
    }
    return static_cast<int>(syscall(SYS_mkdir, path, mode));
}

__attribute__((visibility("default"))) int poll(struct pollfd* fds, nfds_t n, int timeout) {
    bool bed = false;
    long readyUs = -1; // the earliest URB finished here that may not be reaped yet
    {
        std::lock_guard lock(urbsLock);
        for (nfds_t i = 0; i < n; ++i) {
            auto it = urbs.find(fds[i].fd);
            if (it == urbs.end())
                continue;
            bed = bed || it->second.inBed > 0;
            if (!it->second.finished.empty()) {
                const long r = it->second.finished.front().readyUs;
                readyUs = readyUs < 0 ? r : std::min(readyUs, r);
            }
        }
    }
    // A node is always ready to a poll: wait here for the end of the frame instead (no longer than the
    // poll would have waited).
    if (!bed && readyUs >= 0) {
        long wait = readyUs - nowUs();
        if (timeout >= 0)
            wait = std::min(wait, 1000L * timeout);
        if (wait > 0)
            ::usleep(static_cast<useconds_t>(wait));
    }
    if (bed) {
        long hold = timeout < 0 ? -1 : 1000L * timeout;
        const int saved = errno;
        for (nfds_t i = 0; i < n; ++i) {
            itimerspec t{};
            if (timerfd_gettime(fds[i].fd, &t) != 0 || (t.it_value.tv_sec == 0 && t.it_value.tv_nsec == 0))
                continue;
            const long us = static_cast<long>(t.it_value.tv_sec) * 1000000L + t.it_value.tv_nsec / 1000;
            hold = hold < 0 ? us : std::min(hold, us);
        }
        errno = saved;
        reapHoldUs = hold;
    }
    static auto real = next<int (*)(struct pollfd*, nfds_t, int)>("poll");
    return real(fds, n, timeout);
}

__attribute__((visibility("default"))) int usleep(useconds_t us) {
    if (us == 0)
        return 0;
    static auto real = next<int (*)(useconds_t)>("usleep");
    return real(us);
}

__attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    const bool reap = request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB;
    if (reap) {
        std::lock_guard lock(urbsLock);
        auto it = urbs.find(fd);
        if (it != urbs.end() && !it->second.finished.empty()) {
            const long wait = it->second.finished.front().readyUs - nowUs();
            if (wait > 0 && request == USBDEVFS_REAPURBNDELAY) {
                errno = EAGAIN;
                return -1;
            }
            if (wait > 0)
                ::usleep(static_cast<useconds_t>(wait));
            *static_cast<void**>(arg) = it->second.finished.front().urb;
            it->second.finished.pop_front();
            return 0;
        }
        if (it != urbs.end() && it->second.inBed == 0 && request == USBDEVFS_REAPURBNDELAY) {
            errno = EAGAIN;
            return -1;
        }
    }
    if (request == USBDEVFS_REAPURBNDELAY && arg) {
        // Read by the bed; the reap overwrites it with the finished URB's address. Once a reap has
        // held, the others of the same round do not.
        *static_cast<long*>(arg) = reapHoldUs;
        reapHoldUs = 0;
    }
    static auto real = next<int (*)(int, unsigned long, ...)>("ioctl");
    int r = real(fd, request, arg);
    if (request == USBDEVFS_SUBMITURB && r >= 0) {
        std::lock_guard lock(urbsLock);
        Urbs& u = urbs[fd];
        u.used = true;
        if (r >= 1) {
            // 1: finished now; 1 + n: finished n microseconds from now.
            u.finished.push_back({arg, nowUs() + (r - 1)});
            r = 0;
        } else {
            ++u.inBed;
        }
    } else if (reap && r == 0) {
        std::lock_guard lock(urbsLock);
        if (auto it = urbs.find(fd); it != urbs.end() && it->second.inBed > 0)
            --it->second.inBed;
    }
    return r;
}

__attribute__((visibility("default"))) int close(int fd) {
    {
        std::lock_guard lock(urbsLock);
        urbs.erase(fd);
    }
    static auto real = next<int (*)(int)>("close");
    return real(fd);
}

__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    if (denied(path))
        return refuse();
    static auto real = next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    if (denied(path))
        return refuse();
    static auto real = next<int (*)(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}

__attribute__((visibility("default"))) int __open_2(const char* path, int flags) {
    if (denied(path))
        return refuse();
    static auto real = next<int (*)(const char*, int)>("__open_2");
    return real(path, flags);
}

__attribute__((visibility("default"))) int __open64_2(const char* path, int flags) {
    if (denied(path))
        return refuse();
    static auto real = next<int (*)(const char*, int)>("__open64_2");
    return real(path, flags);
}

__attribute__((visibility("default"))) int openat(int dir, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    if (denied(path))
        return refuse();
    static auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return real(dir, path, flags, mode);
}

__attribute__((visibility("default"))) int openat64(int dir, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    if (denied(path))
        return refuse();
    static auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    return real(dir, path, flags, mode);
}
}
