// The CAT server with the simulated controller behind it: a client's bytes, in the pieces the input
// gives, are answered through the scheduler and the link side without the server failing, growing
// without bound or leaving a request unanswered once the client stops sending.
#include "FuzzLink.h"

#include "cat/CatLinkSide.h"
#include "cat/CatServer.h"
#include "controller/DdsStatusShare.h"
#include "shell/DspRoute.h"
#include "shell/UsbScheduler.h"

using namespace tarnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SimLink& link = fuzz::SimLink::get();
    link.controller().powerOn();
    UsbScheduler queue;
    DdsStatusShare share;
    CatServer server([&link] { return link.clock.nowMs(); });
    CatLinkSide side(server, queue, share);
    side.bind([&link]() -> TUsb& { return link.usb; }, [] { return DspRoute::Usb; });
    auto run = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            server.service();
            side.serve();
            link.clock.advance(10);
            queue.tick(link.usb.IsOpen);
        }
    };

    // Pieces: a length byte, then that many bytes for the client, then a few scheduler ticks.
    fuzz::Input in(data, size);
    const int client = server.addClient();
    while (!in.empty() && !server.closing(client)) {
        const uint8_t n = in.byte();
        server.receive(client, in.take(n & 0x3F));
        run(n >> 6);
        (void)server.takeOutput(client);
    }
    // With nothing more sent, every request is answered: each waits at most its time for a status or
    // for the link.
    for (int i = 0; i < 2 * static_cast<int>(CatMaxPending) && server.busy(client); ++i)
        run(1);
    (void)server.takeOutput(client);
    FUZZ_CHECK(server.closing(client) || !server.busy(client));
    server.removeClient(client);
    return 0;
}
