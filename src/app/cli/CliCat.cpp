// tarnix-cli cat-server: the CAT server without the windows, for a shack computer without a screen.
// The same server as the program's Setup item: its sockets on a thread of their own, its status reads
// through the request scheduler, its orders as exchanges of their own as soon as the link is free.
#include "Cli.h"
#include "CliLink.h"

#include "base/Pacer.h"
#include "base/Text.h"
#include "cat/CatService.h"
#include "controller/DdsStatusShare.h"
#include "link/UUsb.h"
#include "shell/StatusPoll.h"
#include "shell/Transmitter.h"
#include "shell/UsbScheduler.h"

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tarnix::cli {

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int sig) {
    stopRequested = sig;
}

const char* signalName(int sig) {
    return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : sig == SIGHUP ? "SIGHUP" : "a signal";
}

int catServer(Context& ctx, Args& args) {
    if (args.flag("--commands")) {
        if (!args.empty())
            return usageError("cat-server --commands takes nothing more");
        std::fputs(CatCommandListing().c_str(), stdout);
        return ExitOk;
    }
    int port = CatDefaultPort;
    if (auto p = args.option("--port")) {
        const auto v = parseInt32(*p);
        if (!v || *v < 0 || *v > 65535)
            return usageError("--port needs a TCP port number, 0 to 65535");
        port = *v;
    }
    int txTimeout = 10;
    if (auto t = args.option("--tx-timeout")) {
        const auto v = parseInt32(*t);
        if (!v || *v < 0 || *v > 24 * 60)
            return usageError("--tx-timeout needs minutes, 0 (never) to 1440");
        txTimeout = *v;
    }
    const bool vfoMode = args.flag("--vfo");
    if (!args.empty())
        return usageError("cat-server takes only --port N, --tx-timeout MINUTES and --vfo");
    LinkSession link(ctx);
    TUsb& usb = link.usb();
    if (int rc = link.open(false); rc != ExitOk)
        return rc;

    UsbScheduler scheduler;
    DdsStatusShare share;
    // The sockets run on the service's own thread; it wakes this one when the link has work.
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    CatService service(scheduler, share, [wakeFd] {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    });
    service.bind([&usb]() -> TUsb& { return usb; }, [] { return DspRoute::Usb; });
    service.setTxTimeoutMs(txTimeout * 60000.0);
    service.setVfoMode(vfoMode);
    service.onNotice = [](const std::string& text) {
        std::fprintf(stderr, "tarnix-cli: %s\n", text.c_str());
    };
    std::string error;
    if (!service.listen(port, &error)) {
        std::fprintf(stderr, "tarnix-cli: cannot listen on 127.0.0.1:%d (%s)\n", port, error.c_str());
        ::close(wakeFd);
        return ExitUsage;
    }
    // Ctrl-C, kill and the terminal closed stop the server. Set explicitly: a program started in the
    // background of a script inherits SIGINT ignored, and the default would end it without the release.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    std::fprintf(stderr, "tarnix-cli: CAT server listening on 127.0.0.1:%d\n", service.port());
    std::fflush(stderr);

    // The link status poll every 500 ms, as in the program: a controller unplugged and plugged in again
    // is found again.
    bool needVersion = false;
    bool linkUp = true;
    scheduler.setOperation(SlotPollUsbStatus, [&] {
        const StatusPollResult r = PollUsbStatus(usb, scheduler, needVersion);
        if (r.linkUp != linkUp)
            std::fprintf(stderr, "%s\n", r.leftText.c_str());
        linkUp = r.linkUp;
    });

    // The scheduler's 10 ms tick, and the CAT orders as soon as they come.
    double nextTick = pacer().nowMs();
    double nextStatus = nextTick + 500;
    while (!stopRequested) {
        const double now = pacer().nowMs();
        if (now >= nextStatus) {
            scheduler.request(SlotPollUsbStatus);
            nextStatus = now + 500;
        }
        const int wait =
            scheduler.waitingExchanges() > 0 || now >= nextTick ? 0 : static_cast<int>(nextTick - now) + 1;
        pollfd p{wakeFd, POLLIN, 0};
        if (::poll(&p, 1, wait) > 0) {
            uint64_t drained;
            while (::read(wakeFd, &drained, sizeof drained) > 0) {
            }
            service.serve();
        }
        if (scheduler.waitingExchanges() > 0 || pacer().nowMs() >= nextTick) {
            scheduler.tick(usb.IsOpen);
            nextTick = pacer().nowMs() + 10;
        }
    }
    // A client's PTT goes back to receive before the clients and the link go.
    std::fprintf(stderr, "tarnix-cli: %s; stopping\n", signalName(stopRequested));
    if (transmitter().mayBeKeyed()) {
        const auto r = transmitter().release(usb, "the CAT server stopped");
        std::fprintf(stderr, "tarnix-cli: %s\n",
                     r == Transmitter::Release::Sent
                         ? "the transmitter back to receive"
                         : "the transmitter may still be keyed: release it on the radio");
    }
    service.close();
    ::close(wakeFd);
    std::fprintf(stderr, "tarnix-cli: CAT server stopped\n");
    return ExitOk;
}

} // namespace

TARNIX_CLI_VERB("cat-server",
                "  cat-server [--port N] [--tx-timeout MINUTES] [--vfo]\n"
                "                                 serve the rig-control network protocol of digital-mode\n"
                "                                 and logging programs on 127.0.0.1 (port 4532 unless\n"
                "                                 given) until SIGINT (Ctrl-C), SIGTERM or SIGHUP, which\n"
                "                                 release a client's PTT first; PTT keyed by a client is\n"
                "                                 released after MINUTES of unbroken transmit (default\n"
                "                                 10, 0 never) and when that client leaves; with\n"
                "                                 --vfo every request names its VFO (VFO mode)\n"
                "  cat-server --commands          list the requests the server understands",
                catServer);

} // namespace tarnix::cli
