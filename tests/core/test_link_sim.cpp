// The simulated controller answers every command of the catalogue as documented, and each fault switch
// turns the matching transaction into a failure.
#include "LinkTestSupport.h"

#include "base/ByteOrder.h"
#include "link/CommandCatalogue.h"
#include "link/Transaction.h"
#include "sim/SimFault.h"

#include <algorithm>
#include <numeric>

namespace tarnix::test {

namespace {

// A payload of the documented size for a command (bulk loads get a small image of their own).
std::vector<uint8_t> payloadFor(const CommandInfo& c) {
    // Commands with a negative documented payload size get 300 bytes. Each byte is i*7+3 cut to
    // eight bits, so byte 0 is 3, byte 1 is 10 and byte 40 is 283 mod 256 = 27.
    size_t n = c.payloadBytes >= 0 ? static_cast<size_t>(c.payloadBytes) : 300;
    std::vector<uint8_t> p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(i * 7 + 3);
    // Writing byte 70 relies on the $$$SWR_C payload being at least 71 bytes long.
    if (c.text == "$$$SWR_C")
        p[70] = 'F';
    if (c.text == "$$$CFG_N") { // byte 5 of the signature row
        p[0] = 5;
        p[1] = 0;
    }
    return p;
}

// Gives the expected reply length for the fixed-size kinds: replyBytes times replyBlocks for a
// Block, two bytes for a Word. None and Text fall through to 0, and a Text reply is checked by its
// framing instead.
size_t documentedSize(const CommandInfo& c) {
    switch (c.reply) {
    case ReplyKind::Block:
        return static_cast<size_t>(c.replyBytes) * static_cast<size_t>(c.replyBlocks);
    case ReplyKind::Word:
        return 2;
    default:
        return 0;
    }
}

// run sends one catalogue command with its payloadFor data through usbTransact on the fixture's
// link and reports whether the whole transaction succeeded.
class SimCatalogue : public LinkTest {
protected:
    bool run(const CommandInfo& c, std::vector<uint8_t>& reply) {
        return usbTransact(usb, c, payloadFor(c), reply);
    }
};

} // namespace

// Every catalogue text has a handler and the two sizes are equal, so the handler table holds
// nothing outside the catalogue, provided the catalogue repeats no text.
TEST_F(SimCatalogue, EveryCommandHasAHandler) {
    for (const CommandInfo& c : commandCatalogue())
        EXPECT_TRUE(SimController::handlers().count(c.text)) << c.text;
    EXPECT_EQ(SimController::handlers().size(), commandCatalogue().size());
}

TEST_F(SimCatalogue, EveryCommandGetsItsDocumentedReply) {
    connected();
    for (const CommandInfo& c : commandCatalogue()) {
        SCOPED_TRACE(std::string(c.text));
        // The reply starts non-empty, so a None command passes only if the transaction really
        // leaves it empty.
        std::vector<uint8_t> reply{0xEE};
        // The counter must rise by exactly one: the handler ran once and took in the full command
        // and payload.
        int before = sim->controller(0).commandsDone();
        ASSERT_TRUE(run(c, reply));
        EXPECT_EQ(sim->controller(0).commandsDone(), before + 1)
            << "the firmware did not see the whole command";
        // Seeded with 99 so a queue status call that never writes the count cannot pass. Zero left
        // means the reader took every byte the simulator sent.
        uint32_t waiting = 99;
        ASSERT_EQ(sim->queueStatus(usb.DeviceHandle, waiting), FT_OK);
        EXPECT_EQ(waiting, 0u) << "more bytes than documented";
        switch (c.reply) {
        case ReplyKind::None:
            EXPECT_TRUE(reply.empty());
            break;
        case ReplyKind::Block:
        case ReplyKind::Word:
            EXPECT_EQ(reply.size(), documentedSize(c));
            break;
        case ReplyKind::Text: {
            std::string text(reply.begin(), reply.end());
            // A Text reply has no fixed length, so it is recognised by an END line and a closing
            // CR LF. Finding the marker also guarantees the reply is long enough for the two-byte
            // tail check.
            EXPECT_NE(text.find("\r\nEND,"), std::string::npos) << text;
            EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
            break;
        }
        }
        if (c.reply == ReplyKind::Word) {
            // Checksum: byte sum of the data plus the count, as the PC computes its own.
            auto p = payloadFor(c);
            // Accumulating from 0u keeps the sum unsigned, and only its low 16 bits are compared
            // with the big-endian word. For example, payload {1, 2, 3} gives 6 + 3 = 9.
            uint32_t sum = std::accumulate(p.begin(), p.end(), 0u) + static_cast<uint32_t>(p.size());
            EXPECT_EQ(be16(reply.data()), static_cast<uint16_t>(sum));
        }
    }
}

TEST_F(SimCatalogue, StateIsKeptAcrossCommands) {
    connected();
    std::vector<uint8_t> reply;
    // What the load commands write, the save commands read back.
    const auto& save = eepromSaveCommands();
    const auto& load = eepromLoadCommands();
    // load[i] and save[i] are paired by position, so the two lists must name matching commands in
    // the same order.
    for (size_t i = 0; i < load.size(); ++i) {
        auto p = payloadFor(command(load[i]));
        ASSERT_TRUE(usbOrder(usb, command(load[i]), p));
        ASSERT_TRUE(usbQuery(usb, command(save[i]), reply));
        EXPECT_EQ(reply, p) << save[i];
    }
    std::vector<uint8_t> hw(96, 0x41);
    ASSERT_TRUE(usbOrder(usb, command("$$$CFG_W"), hw));
    ASSERT_TRUE(usbQuery(usb, command("$$$CFG_R"), reply));
    EXPECT_EQ(reply, hw);
    // One DSP parameter, then the state block shows it.
    ASSERT_TRUE(usbOrder(usb, command("$$$DSP_Q"), {42, 77}));
    ASSERT_TRUE(usbQuery(usb, command("$$$DSP_A"), reply));
    EXPECT_EQ(reply[42], 77);
    // A VFO frequency shows in the DDS status, with its band.
    std::vector<uint8_t> f(5, 0);
    // The frequency goes little-endian into the first four of the five bytes, and the fifth stays
    // zero. The status echoes it at offset 0.
    putLe32(f.data(), 14074000);
    ASSERT_TRUE(usbOrder(usb, command("$$$DDS_F"), f));
    ASSERT_TRUE(usbQuery(usb, command("$$$DDS_S"), reply));
    EXPECT_EQ(le32(&reply[0]), 14074000u);
    EXPECT_EQ(reply[22], 5); // 20 m
    // MOX shows in the DDS status and in the telemetry, and brings power readings.
    ASSERT_TRUE(usbOrder(usb, command("$$$CTL_T"), {}));
    ASSERT_TRUE(usbQuery(usb, command("$$$DSP_T"), reply));
    EXPECT_TRUE(reply[4] & 0x80);
    EXPECT_GT(le16(&reply[24]), 0);
    ASSERT_TRUE(usbQuery(usb, command("$$$DDS_S"), reply));
    EXPECT_EQ(reply[17], 1);
    ASSERT_TRUE(usbOrder(usb, command("$$$CTL_R"), {}));
    ASSERT_TRUE(usbQuery(usb, command("$$$DDS_S"), reply));
    EXPECT_EQ(reply[17], 0);
    // The parameter image comes back as six upload blocks of "#" and values.
    std::vector<uint8_t> image(1048, 0);
    for (int b = 0; b < 10; ++b) {
        std::fill_n(image.begin() + 104 * b, 13, '#');
        image[104 * static_cast<size_t>(b) + 13] = 13;
        for (int p = 10; p <= 99; ++p)
            image[104 * static_cast<size_t>(b) + 14 + static_cast<size_t>(p - 10)] =
                static_cast<uint8_t>(b * 10 + p % 7);
    }
    std::fill_n(image.begin() + 1040, 8, '#');
    ASSERT_TRUE(usbOrder(usb, command("$$$DSP_P"), image));
    ASSERT_TRUE(usbQuery(usb, command("$$$DSP_S"), reply));
    ASSERT_EQ(reply.size(), 600u);
    EXPECT_EQ(std::string(reply.begin(), reply.begin() + 10), "##########");
    // Upload block 3 carries image block 5. Parameter 50 sits at offset 50 in the upload but at 14
    // + 40 in the image, and both hold 5*10 + 50%7 = 51.
    EXPECT_EQ(reply[100 * 3 + 50], image[104 * 5 + 14 + 40]); // CW green, parameter 50
}

TEST_F(SimCatalogue, TheClockRunsOnTheProgramClock) {
    connected();
    std::vector<uint8_t> reply;
    // 31 Dec 2026 23:59:58, a Thursday.
    ASSERT_TRUE(usbOrder(usb, command("$$$RTC_S"), {58, 59, 23, 31, 12, 26, 4}));
    // 3000 ms of virtual time moves the seconds from 58 to 1 and carries into every field: the
    // year goes from 26 to 27 and the weekday from 4 to 5.
    clock.advance(3000);
    ASSERT_TRUE(usbQuery(usb, command("$$$RTC_R"), reply));
    EXPECT_EQ(reply, (std::vector<uint8_t>{1, 0, 0, 1, 1, 27, 5}));
}

// Each fault kind on each command that has a reply, with what "failure" means for that reply.
TEST_F(SimCatalogue, EachFaultFailsTheMatchingTransaction) {
    // Each kind is tried on every catalogue command, including commands that read no reply.
    const char* kinds[] = {"noreply", "short", "garbage", "delay", "vanish"};
    for (const CommandInfo& c : commandCatalogue()) {
        for (const char* kind : kinds) {
            SCOPED_TRACE(std::string(c.text) + ":" + kind);
            // The reply the command gets without the fault, at the same moment.
            clock = VirtualPacer();
            connected();
            std::vector<uint8_t> clean;
            ASSERT_TRUE(run(c, clean));
            usb.CloseLink();

            clock = VirtualPacer();
            connected();
            std::string error;
            // The text gives no count, so n stays -1 as the parse test expects.
            auto f = parseSimFault(std::string(c.text) + ":" + kind, &error);
            ASSERT_TRUE(f) << error;
            sim->addFault(*f);
            std::vector<uint8_t> reply;
            bool ok = run(c, reply);
            std::string k = kind;
            // vanish fails even commands without a reply, because the controller leaves the bus.
            // The other kinds cannot show on a command that reads nothing.
            if (k == "vanish") {
                EXPECT_FALSE(ok);
                EXPECT_FALSE(usb.CheckLink()) << "the controller should have left the bus";
            } else if (c.reply == ReplyKind::None) {
                EXPECT_TRUE(ok) << "no reply is read, so a reply fault cannot show";
            } else if (c.reply == ReplyKind::Text && k == "short") {
                // Text has no fixed length: the cut shows as a reply without its last line end.
                ASSERT_TRUE(ok);
                // Taking end() - 2 relies on the cut reply keeping at least two bytes.
                EXPECT_NE(std::string(reply.end() - 2, reply.end()), "\r\n");
            } else if (k == "garbage") {
                // Garbage may still form a reply the reader accepts, so it only has to be rejected
                // or differ from the clean reply.
                EXPECT_TRUE(!ok || reply != clean);
                // The fault stays added, so a version query sending this same command also meets
                // garbage and yields an empty string.
                if (c.text == "$$$CFG_Z") {
                    EXPECT_EQ(usb.QueryVersion().size(), 0u);
                }
            } else {
                // noreply, delay, and short on a fixed-length reply must all make the transaction
                // fail.
                EXPECT_FALSE(ok);
            }
            usb.CloseLink();
        }
    }
}

// A named fault leaves other commands alone, and clearFaults removes it. The "*" form then hits
// every command.
TEST_F(SimCatalogue, FaultsTouchOnlyTheirCommand) {
    connected();
    sim->addFault(*parseSimFault("DSP_A:noreply"));
    std::vector<uint8_t> reply;
    EXPECT_FALSE(usbQuery(usb, command("$$$DSP_A"), reply));
    EXPECT_TRUE(usbQuery(usb, command("$$$DDS_S"), reply));
    sim->clearFaults();
    EXPECT_TRUE(usbQuery(usb, command("$$$DSP_A"), reply));
    sim->addFault(*parseSimFault("*:short=2"));
    EXPECT_FALSE(usbQuery(usb, command("$$$DDS_S"), reply));
}

// Accepted forms add the $$$ prefix, upper-case the name, accept "*" and leave n at -1 without a
// count. Refused forms are: no kind, an unknown command or kind, a negative or non-numeric count,
// and a count on noreply.
TEST(SimFaultText, ParsesTheDocumentedForms) {
    struct Case {
        const char* text;
        bool ok;
        const char* command;
        SimFault::Kind kind;
        int n;
    } cases[] = {
        {"DSP_A:noreply", true, "$$$DSP_A", SimFault::NoReply, -1},
        {"$$$DDS_S:short=3", true, "$$$DDS_S", SimFault::Short, 3},
        {"cfg_z:garbage", true, "$$$CFG_Z", SimFault::Garbage, -1},
        {"SWR_C:delay=250", true, "$$$SWR_C", SimFault::Delay, 250},
        {"*:vanish=12", true, "*", SimFault::Vanish, 12},
        {"DSP_A", false, "", SimFault::NoReply, 0},
        {"DSP_X:noreply", false, "", SimFault::NoReply, 0},
        {"DSP_A:explode", false, "", SimFault::NoReply, 0},
        {"DSP_A:short=-1", false, "", SimFault::NoReply, 0},
        {"DSP_A:short=many", false, "", SimFault::NoReply, 0},
        {"DSP_A:noreply=2", false, "", SimFault::NoReply, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        auto f = parseSimFault(c.text, &error);
        ASSERT_EQ(f.has_value(), c.ok) << error;
        if (!c.ok) {
            // Every refusal's error text must quote the input as given.
            EXPECT_NE(error.find(c.text), std::string::npos);
            continue;
        }
        EXPECT_EQ(f->command, c.command);
        EXPECT_EQ(f->kind, c.kind);
        EXPECT_EQ(f->n, c.n);
    }
}

TEST_F(SimCatalogue, DelayedReplyArrivesLateOnTheProgramClock) {
    connected();
    sim->addFault(*parseSimFault("DSP_A:delay=100"));
    std::vector<uint8_t> reply;
    EXPECT_FALSE(usbQuery(usb, command("$$$DSP_A"), reply)); // 50 ms pause + 20 ms read time-out
    // By now 50 + 20 = 70 ms have passed, short of the 100 ms delay. A further 100 ms is past it,
    // so the whole 113-byte reply is queued.
    clock.advance(100);
    uint8_t block[113];
    EXPECT_TRUE(usb.ReadBlock(block, 113)) << "the late reply is there afterwards";
}

} // namespace tarnix::test
