// The CAT server against the simulated controller: requests answered from a status read through the
// scheduler at most once per poll interval, orders answered once the controller took them, clients
// kept apart, clients that leave mid-request or send too much, and the sockets on the loopback.
#include "LinkTestSupport.h"

#include "base/ByteOrder.h"
#include "cat/CatLinkSide.h"
#include "cat/CatServer.h"
#include "cat/CatSocketServer.h"
#include "controller/DdsControl.h"
#include "controller/DdsStatusShare.h"
#include "link/LinkGuard.h"
#include "shell/UsbScheduler.h"
#include "sim/SimFault.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnix::test {

class CatServerTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        connected();
        server = std::make_unique<CatServer>([this] { return clock.nowMs(); });
        side = std::make_unique<CatLinkSide>(*server, queue, share);
        side->bind([this]() -> TUsb& { return usb; }, [this] { return route; });
    }
    void TearDown() override {
        side.reset();
        server.reset();
        LinkTest::TearDown();
    }
    SimState& state() { return sim->controller(0).state(); }
    // Scheduler ticks 10 ms apart (on the virtual clock), long enough for waits of a poll interval.
    void runScheduler(int ticks = 60) {
        for (int i = 0; i < ticks; ++i) {
            server->service();
            side->serve();
            clock.advance(10);
            queue.tick(usb.IsOpen);
        }
    }
    // Single ticks until the client has an answer (at most a second of the virtual clock).
    std::string untilAnswered(int client) {
        std::string out;
        for (int i = 0; i < 100 && out.empty(); ++i) {
            runScheduler(1);
            out = server->takeOutput(client);
        }
        return out;
    }
    std::string ask(int client, const std::string& lines) {
        server->receive(client, lines);
        runScheduler();
        return server->takeOutput(client);
    }

    UsbScheduler queue;
    DdsStatusShare share;
    DspRoute route = DspRoute::Usb;
    std::unique_ptr<CatServer> server;
    std::unique_ptr<CatLinkSide> side;
};

TEST_F(CatServerTest, GetsWaitForAFirstStatusThenAnswerAtOnceWhileItIsFresh) {
    putLe32(&state().dds[0], 7074000);
    const int c = server->addClient();
    server->receive(c, "f\n");
    EXPECT_EQ(server->takeOutput(c), ""); // nothing before the status
    side->serve();
    EXPECT_TRUE(queue.requested(SlotCatReadStatus));
    EXPECT_EQ(untilAnswered(c), "7074000\n");

    // A moment later the same status answers at once: no read is asked for.
    putLe32(&state().dds[0], 7075000);
    server->receive(c, "f t\n");
    EXPECT_EQ(server->takeOutput(c), "7074000\n0\n");
    side->serve();
    EXPECT_FALSE(queue.requested(SlotCatReadStatus));
    // Older than that: still answered at once, and read again behind the answer.
    clock.advance(CatRefreshMs + 1);
    server->receive(c, "f\n");
    EXPECT_EQ(server->takeOutput(c), "7074000\n");
    side->serve();
    EXPECT_TRUE(queue.requested(SlotCatReadStatus));
    runScheduler(3);
    EXPECT_EQ(ask(c, "f\n"), "7075000\n");
    // Too old to answer from (the knob may have moved): the read waits for a new status.
    putLe32(&state().dds[0], 7076000);
    clock.advance(CatFreshMs + 1);
    server->receive(c, "f\n");
    EXPECT_EQ(server->takeOutput(c), "");
    EXPECT_EQ(untilAnswered(c), "7076000\n");
}

TEST_F(CatServerTest, OrdersReachTheTransceiverBeforeTheirReplyAndLaterGetsSeeThem) {
    const int c = server->addClient();
    EXPECT_EQ(ask(c, "F 14074000 f M USB 2400 m\n"), "RPRT 0\n14074000\nRPRT 0\nUSB\n2400\n");
    EXPECT_EQ(le32(&state().dds[0]), 14074000u);
    EXPECT_EQ(state().dds[4], 1); // USB
    EXPECT_EQ(ask(c, "V VFOB v F 3573000 f\n"), "RPRT 0\nVFOB\nRPRT 0\n3573000\n");
    EXPECT_EQ(le32(&state().dds[8]), 3573000u);
    EXPECT_EQ(state().dds[16], 0); // the client's own selection: the transceiver still receives on A
    // The operator selects B on the front panel. B receives; transmitting on A takes split with XIT on
    // this transceiver.
    state().dds[16] = 1;
    clock.advance(CatFreshMs + 1);
    EXPECT_EQ(ask(c, "S 1 VFOA s\n"), "RPRT 0\n1\nVFOA\n");
    EXPECT_EQ(state().dds[21], 1);
    EXPECT_EQ(state().dds[20], 1);
    EXPECT_EQ(ask(c, "S 1 VFOA\n"), "RPRT 0\n"); // already so: nothing toggles back
    EXPECT_EQ(state().dds[21], 1);
    EXPECT_EQ(state().dds[20], 1);
    EXPECT_EQ(ask(c, "I 7045000 i\n"), "RPRT 0\n7045000\n");
    EXPECT_EQ(le32(&state().dds[0]), 7045000u);
    EXPECT_EQ(ask(c, "S 0 VFOA s\n"), "RPRT 0\n0\nVFOB\n");
    EXPECT_EQ(state().dds[21], 0);
    EXPECT_EQ(state().dds[20], 0); // XIT off again: switched on by the split order
    EXPECT_EQ(ask(c, "F 70740000 F 0\n"), "RPRT -1\nRPRT -1\n");
    EXPECT_EQ(le32(&state().dds[8]), 3573000u);

    EXPECT_EQ(ask(c, "T 1 t\n"), "RPRT 0\n1\n");
    EXPECT_TRUE(state().mox);
    EXPECT_EQ(ask(c, "T 1\n"), "RPRT 0\n");
    EXPECT_TRUE(state().mox);
    EXPECT_EQ(ask(c, "l SWR T 0 t\n").substr(0, 1), "1"); // an SWR while transmitting
    EXPECT_FALSE(state().mox);
    const uint8_t modeB = state().dds[12];
    EXPECT_EQ(ask(c, "M AM 0\n"), "RPRT -9\n");
    EXPECT_EQ(state().dds[12], modeB); // nothing went out
}

// Hamlib's client from 4.6 on asks for the power state when it opens and for the lock state before every
// mode change: both are answered at once, before any status is known and without the link, so that a
// mode change through such a client takes no longer than through 4.5; the mode order follows as before.
TEST_F(CatServerTest, HamlibFourSixPowerAndLockQuestionsAreAnsweredAtOnce) {
    const int c = server->addClient();
    server->receive(c, "\\get_powerstat\n\\chk_vfo\n\\get_lock_mode\n");
    EXPECT_EQ(server->takeOutput(c), "1\n0\n0\nRPRT 0\n"); // no scheduler tick in between
    EXPECT_EQ(ask(c, "\\get_lock_mode\nM USB 2400\n\\get_lock_mode\nM LSB 2400\nm\n"),
              "0\nRPRT 0\nRPRT 0\n0\nRPRT 0\nRPRT 0\nLSB\n2400\n");
    EXPECT_EQ(state().dds[4], 0); // LSB on VFO A
}

TEST_F(CatServerTest, ClientsKeepTheirOwnStateAndOrder) {
    const int a = server->addClient();
    const int b = server->addClient();
    server->receive(a, "\\set_vfo_opt 1\n");
    EXPECT_EQ(server->takeOutput(a), "RPRT 0\n");
    server->receive(a, "F VFOB 21074000\n+f VFOB\n");
    server->receive(b, "+f VFOB\n");
    runScheduler();
    EXPECT_EQ(server->takeOutput(a), "RPRT 0\nget_freq: VFOB\nFrequency: 21074000\nRPRT 0\n");
    // B is not in VFO mode: "VFOB" is not a command for it.
    EXPECT_EQ(server->takeOutput(b).substr(0, 10), "get_freq:\n");
    EXPECT_EQ(ask(b, "\\chk_vfo\n"), "0\n");
    EXPECT_EQ(ask(a, "\\chk_vfo\n"), "1\n");
}

TEST_F(CatServerTest, ClientLeavingMidRequestDropsItsOrderAndTheOthersGoOn) {
    const int a = server->addClient();
    const int b = server->addClient();
    const uint32_t before = le32(&state().dds[0]);
    server->receive(a, "F 3500000\n");
    server->receive(b, "f\n");
    server->removeClient(a); // before its order went out
    runScheduler();
    EXPECT_EQ(le32(&state().dds[0]), before);
    EXPECT_EQ(server->takeOutput(b), std::to_string(before) + "\n");
    EXPECT_EQ(server->clientCount(), 1u);

    // Gone while its order is on the way: the order runs, nothing is left behind.
    const int c = server->addClient();
    server->receive(c, "F 3510000\n");
    runScheduler(1);
    server->removeClient(c);
    runScheduler();
    EXPECT_EQ(ask(b, "F 3520000 f\n"), "RPRT 0\n3520000\n");
}

TEST_F(CatServerTest, RequestsDroppedWithTheQueueAreAskedForAgain) {
    const int c = server->addClient();
    server->receive(c, "\\set_vfo_opt 1\nV VFOB f currVFO\n");
    queue.ClearUsbQueue(); // as the status poll does when it finds no link
    EXPECT_EQ(ask(c, ""), "RPRT 0\nRPRT 0\n" + std::to_string(le32(&state().dds[8])) + "\n");
    EXPECT_EQ(state().dds[16], 1);
}

TEST_F(CatServerTest, OverlongLinesAndFloodsAreRefusedAndTheClientDropped) {
    const int a = server->addClient();
    const int b = server->addClient();
    server->receive(a, std::string(CatMaxLine + 1, 'f')); // no line end yet
    EXPECT_EQ(server->takeOutput(a), "RPRT -8\n");
    EXPECT_TRUE(server->closing(a));
    server->receive(a, "f\n"); // ignored from now on
    EXPECT_EQ(server->takeOutput(a), "");

    const int c = server->addClient();
    server->receive(c, std::string(CatMaxLine + 10, 'x') + "\n");
    EXPECT_EQ(server->takeOutput(c), "RPRT -8\n");
    EXPECT_TRUE(server->closing(c));
    // Exactly the longest line is fine (an unknown command).
    const int d = server->addClient();
    server->receive(d, std::string(CatMaxLine, 'x') + "\r\n");
    EXPECT_EQ(server->takeOutput(d), "RPRT -4\n");

    std::string flood;
    for (size_t i = 0; i <= CatMaxPending; ++i)
        flood += "f\n";
    const int e = server->addClient();
    server->receive(e, flood);
    EXPECT_TRUE(server->closing(e));
    EXPECT_EQ(ask(b, "\\get_powerstat\n"), "1\n");
}

TEST_F(CatServerTest, NoStatusAnswersTimeoutAndOrdersNotTakenAnswerIoError) {
    const int c = server->addClient();
    sim->addFault(*parseSimFault("DDS_S:noreply"));
    EXPECT_EQ(ask(c, "f +m\n"), "RPRT -5\nget_mode:\nRPRT -5\n");
    sim->clearFaults();
    EXPECT_EQ(ask(c, "f\n").back(), '\n');

    // The link gone: an order cannot be written.
    usb.CloseLink();
    clock.advance(DdsPollMs);
    EXPECT_EQ(ask(c, "F 3500000\n"), "RPRT -6\n");
}

TEST_F(CatServerTest, AWindowPollingTheStatusReadsItForTheServer) {
    share.pollerRunning = true;
    const int c = server->addClient();
    server->receive(c, "f\n");
    server->service();
    EXPECT_FALSE(queue.requested(SlotCatReadStatus));
    DdsStatusBlock block{};
    putLe32(&block[0], 10136000);
    share.update(block, clock.nowMs());
    EXPECT_EQ(server->takeOutput(c), "10136000\n");
    // The window's poll brings nothing (its link is down): the request waits no longer than its limit,
    // then is answered from what is known.
    clock.advance(CatFreshMs + 1);
    server->receive(c, "f\n");
    EXPECT_EQ(server->takeOutput(c), "");
    clock.advance(CatReadWaitMs);
    server->service();
    EXPECT_EQ(server->takeOutput(c), "10136000\n");
}

TEST_F(CatServerTest, ATransmitterKeyedByAClientThatLeavesOrTimesOutGoesBackToReceive) {
    std::vector<std::string> notices;
    server->onNotice = [&](const std::string& n) { notices.push_back(n); };
    const int a = server->addClient();
    const int b = server->addClient();
    EXPECT_EQ(ask(a, "T 1\n"), "RPRT 0\n");
    ASSERT_TRUE(state().mox);
    // Another client leaving changes nothing; the keying one leaving releases it.
    server->removeClient(b);
    runScheduler();
    EXPECT_TRUE(state().mox);
    server->removeClient(a);
    runScheduler();
    EXPECT_FALSE(state().mox);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("back to receive"), std::string::npos);

    // Keyed and left alone: released after the time-out, not before.
    server->txTimeoutMs = 60000;
    const int c = server->addClient();
    EXPECT_EQ(ask(c, "T 1\n"), "RPRT 0\n");
    for (int i = 0; i < 5; ++i) {
        clock.advance(10000);
        runScheduler(1);
    }
    EXPECT_TRUE(state().mox);
    clock.advance(10000);
    runScheduler();
    EXPECT_FALSE(state().mox);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[1].find("time-out"), std::string::npos);
    EXPECT_NE(notices[1].find("after 1 minute of unbroken transmit"), std::string::npos) << notices[1];
    // Released by the client itself: nothing more happens when it goes.
    EXPECT_EQ(ask(c, "T 1 T 0\n"), "RPRT 0\nRPRT 0\n");
    server->removeClient(c);
    runScheduler();
    EXPECT_EQ(notices.size(), 2u);
}

TEST_F(CatServerTest, WhileALongOperationHoldsTheLinkReadsAnswerFromTheKnownStateAndOrdersAreBusy) {
    const int c = server->addClient();
    EXPECT_EQ(ask(c, "f\n"), std::to_string(le32(&state().dds[0])) + "\n");
    const uint32_t before = le32(&state().dds[0]);
    {
        LinkTransaction load("RunEememLoad", LinkHold::Operation);
        side->serve(); // tells the server what holds the link
        clock.advance(CatFreshMs * 5);
        server->receive(c, "f t F 7001000 T 1\n");
        // All at once: reads from what is known, orders refused now (never carried out later).
        EXPECT_EQ(server->takeOutput(c), std::to_string(before) + "\n0\nRPRT -14\nRPRT -14\n");
    }
    side->serve();
    runScheduler();
    EXPECT_EQ(le32(&state().dds[0]), before);
    EXPECT_FALSE(state().mox);
    // A short exchange under way: the order waits for it and goes out right after.
    ask(c, "f\n"); // a fresh status: the order needs no read first
    {
        LinkTransaction poll("PollDdsStatus");
        side->serve();
        server->receive(c, "F 7002000\n");
        side->serve();
        EXPECT_EQ(server->takeOutput(c), "");
    }
    runScheduler(1);
    EXPECT_EQ(server->takeOutput(c), "RPRT 0\n");
    EXPECT_EQ(le32(&state().dds[0]), 7002000u);
    // One that never ends in time: answered busy when its wait is over, and not sent afterwards.
    ask(c, "f\n");
    {
        LinkTransaction poll("PollDdsStatus");
        side->serve();
        server->receive(c, "F 7003000\n");
        side->serve();
        clock.advance(CatOrderWaitMs);
        server->service();
        EXPECT_EQ(server->takeOutput(c), "RPRT -14\n");
    }
    runScheduler();
    EXPECT_EQ(le32(&state().dds[0]), 7002000u);
}

// Hamlib's NET rigctl client in split, as it reads and sets the transmit frequency: without VFO mode
// it selects the VFO it means before a plain request and the other one after it (4.5 reads VFO B so,
// and 4.6 sets the split frequency so), in VFO mode it names the VFO in each request. Another client
// has put VFO B elsewhere first. Every request reaches the VFO it means, and the transceiver's own
// selection (its receiver, and in split its transmitter) never moves.
TEST_F(CatServerTest, HamlibsSplitReachesTheVfoItMeansWithAndWithoutVfoMode) {
    state().dds[12] = 1; // USB, wide filter on B
    state().dds[13] = 0;
    const int other = server->addClient();
    EXPECT_EQ(ask(other, "F 14074000 S 1 VFOB I 7074000\n"), "RPRT 0\nRPRT 0\nRPRT 0\n");
    ASSERT_EQ(le32(&state().dds[8]), 7074000u);
    ASSERT_EQ(state().dds[21], 1);
    ASSERT_EQ(state().dds[20], 1);

    const int plain = server->addClient();
    struct Step {
        const char* lines;
        const char* reply;
        uint32_t vfoA, vfoB;
    } steps[] = {
        {"\\chk_vfo\n", "0\n", 14074000, 7074000},
        {"v\n", "VFOA\n", 14074000, 7074000},
        {"V VFOB\nf\nV VFOA\n", "RPRT 0\n7074000\nRPRT 0\n", 14074000, 7074000},          // a read of B
        {"V VFOB\ni\nV VFOA\n", "RPRT 0\n7074000\nRPRT 0\n", 14074000, 7074000},          // 4.5's "i"
        {"I 14074500\n", "RPRT 0\n", 14074000, 14074500},                                 // 4.5's "I"
        {"V VFOB\nI 14074000\nV VFOA\n", "RPRT 0\nRPRT 0\nRPRT 0\n", 14074000, 14074000}, // 4.6's
        {"V VFOB\nF 14075000\nm\nv\nV VFOA\nv\n", "RPRT 0\nRPRT 0\nUSB\n2400\nVFOB\nRPRT 0\nVFOA\n", 14074000,
         14075000},
        {"f\ni\ns\n", "14074000\n14075000\n1\nVFOB\n", 14074000, 14075000},
    };
    for (const auto& st : steps) {
        EXPECT_EQ(ask(plain, st.lines), st.reply) << st.lines;
        EXPECT_EQ(le32(&state().dds[0]), st.vfoA) << st.lines;
        EXPECT_EQ(le32(&state().dds[8]), st.vfoB) << st.lines;
        EXPECT_EQ(state().dds[16], 0) << st.lines; // A receives throughout
        EXPECT_EQ(state().dds[21], 1) << st.lines;
        EXPECT_EQ(state().dds[20], 1) << st.lines;
    }
    // A selection of its own stays until the client selects the VFO the transceiver receives on.
    EXPECT_EQ(ask(plain, "V VFOB F 14076000 f\n"), "RPRT 0\nRPRT 0\n14076000\n");
    EXPECT_EQ(le32(&state().dds[8]), 14076000u);
    EXPECT_EQ(ask(plain, "V VFOA v\n"), "RPRT 0\nVFOA\n");
    state().dds[16] = 1; // the operator selects B: the client follows the transceiver again
    clock.advance(CatFreshMs + 1);
    EXPECT_EQ(ask(plain, "v f\n"), "VFOB\n14076000\n");
    state().dds[16] = 0;
    clock.advance(CatFreshMs + 1);

    // VFO mode: each request names its VFO; the split frequency is B's whatever VFO is named.
    const int named = server->addClient();
    EXPECT_EQ(ask(named, "\\set_vfo_opt 1\n\\chk_vfo\n"), "RPRT 0\n1\n");
    EXPECT_EQ(ask(named, "f VFOB i VFOA F VFOB 14074500 I VFOA 14074600 f VFOA f VFOB\n"),
              "14076000\n14076000\nRPRT 0\nRPRT 0\n14074000\n14074600\n");
    EXPECT_EQ(le32(&state().dds[8]), 14074600u);
    EXPECT_EQ(state().dds[16], 0);
    // Its "V" selects the transceiver's VFO, as it asks.
    EXPECT_EQ(ask(named, "V VFOB v\n"), "RPRT 0\nVFOB\n");
    EXPECT_EQ(state().dds[16], 1);
}

// Leaving split through CAT leaves the transceiver as it was before split was asked for: XIT off again
// when the split order switched it on, as it was when the operator had it on already.
TEST_F(CatServerTest, LeavingSplitRestoresXit) {
    const int c = server->addClient();
    EXPECT_EQ(ask(c, "S 1 VFOB\n"), "RPRT 0\n");
    EXPECT_EQ(state().dds[21], 1);
    EXPECT_EQ(state().dds[20], 1);
    EXPECT_EQ(ask(c, "S 0 VFOA s\n"), "RPRT 0\n0\nVFOA\n");
    EXPECT_EQ(state().dds[21], 0);
    EXPECT_EQ(state().dds[20], 0);
    // The operator's own XIT stays.
    state().dds[20] = 1;
    clock.advance(CatFreshMs + 1);
    EXPECT_EQ(ask(c, "S 1 VFOB S 0 VFOA\n"), "RPRT 0\nRPRT 0\n");
    EXPECT_EQ(state().dds[21], 0);
    EXPECT_EQ(state().dds[20], 1);
    // XIT switched off and on again on the front panel while split ran is the operator's then.
    state().dds[20] = 0;
    clock.advance(CatFreshMs + 1);
    EXPECT_EQ(ask(c, "S 1 VFOB\n"), "RPRT 0\n");
    state().dds[20] = 0;
    clock.advance(CatFreshMs + 1);
    EXPECT_EQ(ask(c, "s\n"), "1\nVFOA\n");
    state().dds[20] = 1;
    clock.advance(CatFreshMs + 1);
    EXPECT_EQ(ask(c, "S 0 VFOA\n"), "RPRT 0\n");
    EXPECT_EQ(state().dds[21], 0);
    EXPECT_EQ(state().dds[20], 1);
}

// A client that is there before the program has opened the link (or while it is lost) is answered
// from what is known, or refused, without a word to the driver; once the link is open it is served.
TEST_F(CatServerTest, BeforeTheLinkIsOpenNothingTouchesIt) {
    usb.CloseLink();
    std::vector<std::string> reported;
    usb.ErrorReportEnabled = true;
    usb.setErrorSink([&](const std::string& e) { reported.push_back(e); });
    const int c = server->addClient();
    EXPECT_EQ(ask(c, "f F 7000000 T 1 V VFOB \\chk_vfo\n"), "RPRT -5\nRPRT -6\nRPRT -6\nRPRT 0\n0\n");
    EXPECT_EQ(ask(c, "+m\n"), "get_mode:\nRPRT -5\n");
    EXPECT_FALSE(queue.requested(SlotCatReadStatus));
    EXPECT_TRUE(reported.empty()) << reported.front();
    EXPECT_FALSE(state().mox);

    ASSERT_TRUE(usb.CheckLink());
    side->serve(); // as after the program's first status poll on the new link
    EXPECT_EQ(ask(c, "V VFOA F 7000000 f T 1 t T 0\n"), "RPRT 0\nRPRT 0\n7000000\nRPRT 0\n1\nRPRT 0\n");
    EXPECT_EQ(le32(&state().dds[0]), 7000000u);
    // Lost again: what is known answers, orders fail at once.
    usb.CloseLink();
    EXPECT_EQ(ask(c, "f F 7001000\n"), "7000000\nRPRT -6\n");
    EXPECT_EQ(le32(&state().dds[0]), 7000000u);
    EXPECT_TRUE(reported.empty()) << reported.front();
    usb.setErrorSink({});
    usb.ErrorReportEnabled = false;
}

// --- the sockets ------------------------------------------------------------------------------------

namespace {
int connectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
}
void sendAll(int fd, const std::string& s) {
    ASSERT_EQ(send(fd, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size()));
}
// What the client has received so far.
std::string received(int fd) {
    std::string out;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}
bool closedByPeer(int fd) {
    char c;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && recv(fd, &c, 1, MSG_PEEK) == 0;
}
} // namespace

TEST_F(CatServerTest, SocketsServeTwoClientsAndDropOnlyTheOneThatMisbehaves) {
    CatSocketServer sockets(*server);
    std::string error;
    ASSERT_TRUE(sockets.listen(0, &error)) << error;
    const int a = connectTo(sockets.port());
    const int b = connectTo(sockets.port());
    auto spin = [&](int rounds) {
        for (int i = 0; i < rounds; ++i) {
            sockets.poll(1);
            side->serve();
            clock.advance(10);
            queue.tick(usb.IsOpen);
        }
    };
    spin(3);
    EXPECT_EQ(sockets.clientCount(), 2u);
    sendAll(a, "F 7040000\nf\n");
    sendAll(b, "\\get_powerstat\n");
    spin(20);
    EXPECT_EQ(received(a), "RPRT 0\n7040000\n");
    EXPECT_EQ(received(b), "1\n");

    // B sends a line that never ends: refused and closed; A goes on.
    sendAll(b, std::string(CatMaxLine + 100, 'z'));
    spin(5);
    EXPECT_EQ(received(b), "RPRT -8\n");
    EXPECT_TRUE(closedByPeer(b));
    EXPECT_EQ(sockets.clientCount(), 1u);
    sendAll(a, "f\n");
    spin(20);
    EXPECT_EQ(received(a), "7040000\n");

    // A asks and hangs up before the answer; then a new client is served.
    sendAll(a, "F 7050000\n");
    close(a);
    spin(20);
    EXPECT_EQ(sockets.clientCount(), 0u);
    const int c = connectTo(sockets.port());
    sendAll(c, "+f\nq\n");
    spin(20);
    EXPECT_EQ(received(c), "get_freq:\nFrequency: 7050000\nRPRT 0\n");
    EXPECT_TRUE(closedByPeer(c));
    close(b);
    close(c);
}

} // namespace tarnix::test
