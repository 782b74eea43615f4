// Preloaded into the program the test bed runs, before umockdev's library:
// - opening a device node the bed marks as denied fails with EACCES, as it does for a user without the
//   udev rule. The bed runs as any user (often root, whom file modes do not stop), so the refusal cannot
//   come from the node's mode. A node is denied when "$UMOCKDEV_DIR/tarnix-denied/<node path, '/' as
//   '_'>" exists;
// - usleep(0) returns at once. umockdev's library calls it after every emulated call to let other
//   threads in; as a real sleep it costs the timer slack (some 50 microseconds) each time, which the
//   kernel's usbdevfs calls it stands for do not.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

int refuse() {
    errno = EACCES;
    return -1;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int usleep(useconds_t us) {
    if (us == 0)
        return 0;
    static auto real = next<int (*)(useconds_t)>("usleep");
    return real(us);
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
