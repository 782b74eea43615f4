// tarnix-cli cat-server: the CAT server without the windows, for a shack computer without a screen.
// The same server as the program's Setup item: its sockets, its requests through the request
// scheduler, one status read per poll interval at most.
#include "Cli.h"
#include "CliLink.h"

#include "base/Pacer.h"
#include "base/Text.h"
#include "cat/CatServer.h"
#include "cat/CatSocketServer.h"
#include "controller/DdsStatusShare.h"
#include "link/UUsb.h"
#include "shell/StatusPoll.h"
#include "shell/UsbScheduler.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace tarnix::cli {

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) {
    stopRequested = 1;
}

int catServer(Context& ctx, Args& args) {
    int port = CatDefaultPort;
    if (auto p = args.option("--port")) {
        const auto v = parseInt32(*p);
        if (!v || *v < 0 || *v > 65535)
            return usageError("--port needs a TCP port number, 0 to 65535");
        port = *v;
    }
    if (!args.empty())
        return usageError("cat-server takes only --port N");
    LinkSession link(ctx);
    if (int rc = link.open(false); rc != ExitOk)
        return rc;

    UsbScheduler scheduler;
    DdsStatusShare share;
    CatServer server(scheduler, share, [] { return pacer().nowMs(); });
    server.bindSlots([]() -> TUsb& { return Usb; }, [] { return DspRoute::Usb; });
    CatSocketServer sockets(server);
    std::string error;
    if (!sockets.listen(port, &error)) {
        std::fprintf(stderr, "tarnix-cli: cannot listen on 127.0.0.1:%d (%s)\n", port, error.c_str());
        return ExitUsage;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::fprintf(stderr, "tarnix-cli: CAT server listening on 127.0.0.1:%d\n", sockets.port());
    std::fflush(stderr);

    // The link status poll every 500 ms, as in the program: a controller unplugged and plugged in again
    // is found again.
    bool needVersion = false;
    bool linkUp = true;
    scheduler.setOperation(SlotPollUsbStatus, [&] {
        const StatusPollResult r = PollUsbStatus(Usb, scheduler, needVersion);
        if (r.linkUp != linkUp)
            std::fprintf(stderr, "%s\n", r.leftText.c_str());
        linkUp = r.linkUp;
    });

    // The scheduler's 10 ms tick between the sockets' turns.
    double nextTick = pacer().nowMs();
    double nextStatus = nextTick + 500;
    while (!stopRequested) {
        const double now = pacer().nowMs();
        if (now >= nextStatus) {
            scheduler.request(SlotPollUsbStatus);
            nextStatus = now + 500;
        }
        const int wait = now >= nextTick ? 0 : static_cast<int>(nextTick - now) + 1;
        sockets.poll(wait);
        if (pacer().nowMs() >= nextTick) {
            scheduler.tick(Usb.IsOpen);
            nextTick = pacer().nowMs() + 10;
        }
    }
    sockets.close();
    std::fprintf(stderr, "tarnix-cli: CAT server stopped\n");
    return ExitOk;
}

} // namespace

TARNIX_CLI_VERB("cat-server",
                "  cat-server [--port N]          serve the rig-control network protocol of digital-mode\n"
                "                                 and logging programs on 127.0.0.1 (port 4532 unless\n"
                "                                 given) until interrupted",
                catServer);

} // namespace tarnix::cli
