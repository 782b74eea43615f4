// The emulated FT245R on its own: descriptors, the serial engine's requests, the packets of its IN
// endpoint and the latency timer, and the bed's device list. No umockdev needed.
#include "BedDevices.h"
#include "EmulatedFtdiChip.h"

#include "base/ByteOrder.h"
#include "sim/SimController.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>

using namespace tarnix;
using namespace tarnix::usbbed;

namespace {

ControlResult request(EmulatedFtdiChip& chip, uint8_t type, uint8_t req, uint16_t value, uint16_t index = 0,
                      uint16_t length = 0, double nowMs = 0) {
    return chip.control({type, req, value, index, length}, {}, nowMs);
}

// The data bytes of an IN transfer without the two status bytes at the head of each 64-byte packet.
Bytes payloadOf(const Bytes& urb) {
    Bytes data;
    for (size_t at = 0; at < urb.size(); at += PacketSize) {
        EXPECT_EQ(urb[at], 0x01) << "modem status at " << at;
        EXPECT_EQ(urb[at + 1], 0x60) << "line status at " << at;
        data.insert(data.end(), urb.begin() + static_cast<long>(at) + 2,
                    urb.begin() + static_cast<long>(std::min(at + PacketSize, urb.size())));
    }
    return data;
}

void sendCommand(EmulatedFtdiChip& chip, const std::string& text, double nowMs) {
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    chip.bulkOut(b.data(), b.size(), nowMs);
}

} // namespace

TEST(EmulatedChip, DescriptorsAreThoseOfAnFt245r) {
    SimController sim("SIM00001");
    EmulatedFtdiChip chip("KELVOX controller", "KX000001", &sim);
    const Bytes d = chip.deviceDescriptor();
    ASSERT_EQ(d.size(), 18u);
    EXPECT_EQ(le16(&d[8]), 0x0403);
    EXPECT_EQ(le16(&d[10]), 0x6001);
    EXPECT_EQ(le16(&d[12]), 0x0600); // libftdi tells the chip type from this
    EXPECT_EQ(d[16], 3);             // a serial number string

    const Bytes c = chip.configDescriptor();
    ASSERT_EQ(c.size(), le16(&c[2]));
    EXPECT_EQ(c[9 + 4], 2); // two endpoints
    // Bulk IN 0x81 and bulk OUT 0x02, 64 bytes each: libftdi takes the packet size from the first.
    EXPECT_EQ(c[18 + 2], 0x81);
    EXPECT_EQ(le16(&c[18 + 4]), 64);
    EXPECT_EQ(c[25 + 2], 0x02);
    EXPECT_EQ(c[25 + 3], 2);

    EXPECT_EQ(*chip.stringDescriptor(2), StringDescriptor("KELVOX controller"));
    EXPECT_EQ(*chip.stringDescriptor(3), StringDescriptor("KX000001"));
    EXPECT_FALSE(chip.stringDescriptor(4));
    EXPECT_EQ(chip.sysfsDescriptors().size(), 18u + c.size());

    // Without a serial number the descriptor names no string for it; an empty one is a string.
    EmulatedFtdiChip none("FT232R USB UART", std::nullopt, nullptr);
    EXPECT_EQ(none.deviceDescriptor()[16], 0);
    EXPECT_FALSE(none.stringDescriptor(3));
    EmulatedFtdiChip empty("FT232R USB UART", "", nullptr);
    EXPECT_EQ(*empty.stringDescriptor(3), (Bytes{2, 3}));
}

TEST(EmulatedChip, SerialEngineRequests) {
    SimController sim("SIM00001");
    EmulatedFtdiChip chip("KELVOX controller", "KX000001", &sim);
    EXPECT_EQ(chip.latencyMs(), 16); // the chip's default
    EXPECT_FALSE(request(chip, 0x40, 0x09, 2).stall);
    EXPECT_EQ(chip.latencyMs(), 2);
    EXPECT_EQ(request(chip, 0xC0, 0x0A, 0, 1, 1).data, Bytes{2});
    EXPECT_TRUE(request(chip, 0x40, 0x09, 0).stall) << "latency 0 is out of range";
    EXPECT_EQ(chip.latencyMs(), 2);

    EXPECT_EQ(request(chip, 0xC0, 0x05, 0, 1, 2).data, (Bytes{0x01, 0x60}));
    EXPECT_FALSE(request(chip, 0x40, 0x01, 0x0303).stall); // DTR and RTS on
    EXPECT_EQ(chip.modemControl(), 0x0003);
    request(chip, 0x40, 0x01, 0x0200); // RTS off only
    EXPECT_EQ(chip.modemControl(), 0x0001);
    request(chip, 0x40, 0x02, 0, 0x0100 | 1);
    EXPECT_EQ(chip.flowControl(), 0x0100);
    request(chip, 0x40, 0x04, 0x0008);
    EXPECT_EQ(chip.lineProperties(), 0x0008);

    EXPECT_TRUE(request(chip, 0x40, 0x55, 0).stall) << "unknown vendor request";
    EXPECT_TRUE(request(chip, 0x80, 0x06, 0x0305, 0x0409, 255).stall) << "no string 5";
    EXPECT_EQ(request(chip, 0x80, 0x06, 0x0100, 0, 8).data.size(), 8u) << "cut to the length asked";
}

TEST(EmulatedChip, BaudRateDivisors) {
    // value, index (the divisor's bits) and the rate they give; libftdi sends 0x4138/0 for 9600.
    struct Case {
        uint16_t value, index;
        double baud;
    } cases[] = {{0x4138, 0, 9600},    {0x001A, 0, 115384.6}, {0x0000, 0, 3000000},
                 {0x0001, 0, 2000000}, {0xC138, 0, 9611.5},   {0x4138, 1, 9596.2}};
    for (const Case& c : cases)
        EXPECT_NEAR(FtRBaudRate(c.value, c.index), c.baud, 0.1) << std::hex << c.value << "/" << c.index;
}

TEST(EmulatedChip, EepromHoldsIdentityStringsAndChecksum) {
    EmulatedFtdiChip chip("KELVOX controller", "KX000001", nullptr);
    const Bytes e = chip.eeprom();
    ASSERT_EQ(e.size(), 128u);
    EXPECT_EQ(le16(&e[2]), 0x0403);
    EXPECT_EQ(le16(&e[4]), 0x6001);
    // Each string: a pointer (bit 7 set) and a length, then the descriptor at that place.
    const size_t at = e[0x10] & 0x7F, length = e[0x11];
    const Bytes product(e.begin() + static_cast<long>(at), e.begin() + static_cast<long>(at + length));
    EXPECT_EQ(product, StringDescriptor("KELVOX controller"));
    uint16_t sum = 0xAAAA;
    for (size_t w = 0; w < 63; ++w) {
        sum ^= le16(&e[2 * w]);
        sum = static_cast<uint16_t>((sum << 1) | (sum >> 15));
    }
    EXPECT_EQ(le16(&e[126]), sum);
    // Read a word at a time, as libftdi reads it.
    EXPECT_EQ(request(chip, 0xC0, 0x90, 0, 1, 2).data, (Bytes{0x03, 0x04}));
    EXPECT_EQ(request(chip, 0xC0, 0x90, 0, 200, 2).data, (Bytes{0xFF, 0xFF}));
}

TEST(EmulatedChip, InPacketsAndTheLatencyTimer) {
    // A reply of `reply` bytes ready at 100 ms; an IN transfer of `capacity` bytes submitted at `at`:
    // whether it is finished at once, and what it brought back.
    struct Case {
        const char* what;
        std::string command;
        double at;
        size_t capacity;
        bool doneAtOnce;
        size_t payload;
    } cases[] = {
        // The timer ran out long ago: the waiting bytes leave at once in one short packet.
        {"version reply", "$$$CFG_Z", 150, 4096, true, 9},
        // 113 bytes: a full packet (62) leaves at once and restarts the timer; the other 51 wait for it.
        {"DSP state block", "$$$DSP_A", 150, 4096, false, 62},
        // The transfer holds two packets: it ends full, and the rest waits for the next one.
        {"transfer full", "$$$DSP_S", 150, 128, true, 124},
        // The reply of $$$DSP_S is 600 bytes: the transfer of 512 bytes fills with full packets.
        {"several full packets", "$$$DSP_S", 150, 512, true, 496},
    };
    for (const Case& c : cases) {
        SimController sim("SIM00001");
        EmulatedFtdiChip chip("KELVOX controller", "KX000001", &sim);
        request(chip, 0x40, 0x09, 2);
        sendCommand(chip, c.command, 100);
        Bytes urb;
        double wake = 0;
        EXPECT_EQ(chip.fillIn(urb, c.capacity, c.at, wake), c.doneAtOnce) << c.what;
        EXPECT_EQ(payloadOf(urb).size(), c.payload) << c.what;
    }
}

TEST(EmulatedChip, AShortPacketWaitsForTheLatencyTimer) {
    SimController sim("SIM00001");
    EmulatedFtdiChip chip("KELVOX controller", "KX000001", &sim);
    request(chip, 0x40, 0x09, 2);
    // Nothing waits: the first transfer gets the status bytes alone at once (the timer ran out at
    // power-on), the next only when the timer runs out again.
    Bytes urb;
    double wake = 0;
    ASSERT_TRUE(chip.fillIn(urb, 4096, 10, wake));
    EXPECT_EQ(urb, (Bytes{0x01, 0x60}));
    urb.clear();
    EXPECT_FALSE(chip.fillIn(urb, 4096, 10.5, wake));
    EXPECT_DOUBLE_EQ(wake, 12);
    // A reply turns up before then: it still waits for the timer (fewer than 62 bytes).
    sendCommand(chip, "$$$CFG_Z", 11);
    EXPECT_FALSE(chip.fillIn(urb, 4096, 11, wake));
    EXPECT_DOUBLE_EQ(wake, 12);
    ASSERT_TRUE(chip.fillIn(urb, 4096, 12, wake));
    const Bytes reply = payloadOf(urb);
    EXPECT_EQ(std::string(reply.begin(), reply.begin() + 4), "$$KX");

    // 62 bytes waiting send a full packet at once, whatever the timer says.
    sendCommand(chip, "$$$DSP_A", 12.5);
    urb.clear();
    EXPECT_TRUE(chip.fillIn(urb, 64, 12.5, wake));
    EXPECT_EQ(urb.size(), 64u);
    // A purge of the buffer to the host drops the rest.
    request(chip, 0x40, 0x00, 2, 1, 0, 13);
    urb.clear();
    ASSERT_TRUE(chip.fillIn(urb, 4096, 20, wake));
    EXPECT_EQ(urb.size(), 2u);
}

// The FT245R's buffers and a controller that writes and reads its FIFO a byte at a time.
TEST(EmulatedChip, SmallBuffersHoldTheFarSideOff) {
    SimController sim("SIM00001");
    const ChipModel model{Ft245rToHost, Ft245rToController, 0.1, 0}; // 10 000 bytes a second
    EmulatedFtdiChip chip("KELVOX controller", "KX000001", &sim, model);
    request(chip, 0x40, 0x09, 2);

    // The 9-byte command is read a byte every 0.1 ms (its last at 100.8); the 600-byte reply of
    // "$$$DSP_S" then comes a byte every 0.1 ms until the 256 bytes towards the host are full, and the
    // controller waits.
    sendCommand(chip, "$$$DSP_S", 100);
    EXPECT_EQ(chip.toControllerWaiting(100.45), 4u);
    EXPECT_EQ(chip.toHostWaiting(100.85), 1u);
    EXPECT_EQ(chip.toHostWaiting(110.75), 100u);
    EXPECT_EQ(chip.toHostWaiting(300), Ft245rToHost);
    EXPECT_EQ(sim.pending(), 600u - Ft245rToHost);
    // A transfer takes four full packets; the controller writes on from then, one byte per 0.1 ms.
    Bytes urb;
    double wake = 0;
    EXPECT_FALSE(chip.fillIn(urb, 4096, 300, wake));
    EXPECT_EQ(payloadOf(urb).size(), 4 * PacketData);
    EXPECT_DOUBLE_EQ(wake, 300 + 2); // the 8 bytes left wait for the latency timer
    EXPECT_EQ(chip.toHostWaiting(301.05), 8u + 11u);
    // The rest comes in short packets, one a latency period, about 20 bytes each.
    EXPECT_TRUE(chip.fillIn(urb, 4096, 302, wake));
    EXPECT_EQ(payloadOf(urb).size(), 4 * PacketData + 8 + 20);

    // Towards the controller: 128 bytes, in whole packets; the host's next packet waits for room.
    EmulatedFtdiChip fifo("KELVOX controller", "KX000001", &sim, model);
    Bytes block(200, 0x55);
    EXPECT_EQ(fifo.bulkOut(block.data(), block.size(), 500), 128u);
    EXPECT_NEAR(fifo.roomAt(64), 500 + 63 * 0.1, 1e-9);
    EXPECT_EQ(fifo.bulkOut(block.data(), 72, 506), 0u);
    EXPECT_EQ(fifo.bulkOut(block.data(), 72, 506.4), 64u);
}

TEST(EmulatedChip, PlainCableAnswersWithStatusOnly) {
    EmulatedFtdiChip chip("FT232R USB UART", "A10K2XQ9", nullptr);
    sendCommand(chip, "$$$CFG_Z", 0);
    Bytes urb;
    double wake = 0;
    ASSERT_TRUE(chip.fillIn(urb, 4096, 100, wake));
    EXPECT_EQ(urb.size(), 2u);
    urb.clear();
    EXPECT_FALSE(chip.fillIn(urb, 4096, 101, wake));
    EXPECT_DOUBLE_EQ(wake, 116); // the default latency
}

TEST(BedDeviceList, Settings) {
    std::string why;
    auto d = ParseDeviceSetups("desc=KELVOX controller,serial=KX1 ; desc=FT232R USB UART,plain,noserial;"
                               "deny,busy,unplug=dsp_c@2000,replug=1500,stall=in@CFG_Z,serial=",
                               &why);
    ASSERT_TRUE(d) << why;
    ASSERT_EQ(d->size(), 3u);
    EXPECT_EQ((*d)[0].description, "KELVOX controller");
    EXPECT_EQ((*d)[0].serial, "KX1");
    EXPECT_FALSE((*d)[1].controller);
    EXPECT_FALSE((*d)[1].serial);
    const DeviceSetup& f = (*d)[2];
    EXPECT_TRUE(f.deny && f.busy);
    EXPECT_EQ(f.description, "KELVOX controller");
    EXPECT_EQ(f.serial, "");
    EXPECT_EQ(f.unplugCommand, "$$$DSP_C");
    EXPECT_EQ(f.unplugAfter, 2000);
    EXPECT_EQ(f.replugMs, 1500);
    EXPECT_EQ(f.stall, DeviceSetup::Stall::In);
    EXPECT_EQ(f.stallCommand, "$$$CFG_Z");
    auto timed = ParseDeviceSetups("unplug=1500", &why);
    ASSERT_TRUE(timed) << why;
    EXPECT_EQ((*timed)[0].unplugMs, 1500);
    EXPECT_EQ((*timed)[0].unplugCommand, "");
    // Serial numbers when none is given: by the device's place in the list.
    auto two = ParseDeviceSetups("desc=A;desc=B", &why);
    ASSERT_TRUE(two);
    EXPECT_EQ((*two)[1].serial, "KX000002");
    EXPECT_TRUE(ParseDeviceSetups(DefaultDevices, &why)) << why;
}

TEST(BedDeviceList, AKelvoxChipIsAnFt245rByDefault) {
    std::string why;
    auto d = ParseDeviceSetups("desc=KELVOX A;desc=KELVOX B,rate=0,nofifo,latency=16", &why);
    ASSERT_TRUE(d) << why;
    const ChipModel a = ChipModelOf((*d)[0]), b = ChipModelOf((*d)[1]);
    EXPECT_EQ(a.toHost, 256u);
    EXPECT_EQ(a.toController, 128u);
    EXPECT_DOUBLE_EQ(a.byteMs, 0.01);
    EXPECT_EQ(a.latencyMs, 0);
    EXPECT_EQ(b.toHost, 0u);
    EXPECT_EQ(b.toController, 0u);
    EXPECT_DOUBLE_EQ(b.byteMs, 0);
    EXPECT_EQ(b.latencyMs, 16);
}

TEST(BedDeviceList, MalformedSettingsSayWhy) {
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {"desc=A,colour=red", "unknown setting 'colour=red'"},
        {"unplug=XYZ_Q", "'XYZ_Q' is not a command"},
        {"unplug=DSP_C@lots", "'lots' is not a byte count"},
        {"replug=-5", "'-5' is not a time"},
        {"stall=sideways", "stall takes in or out"},
        {"plain=1", "unknown setting"},
        {" ; ", "no devices given"},
        {"rate=fast", "'fast' is not a rate"},
        {"latency=0", "'0' is not a latency"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(ParseDeviceSetups(c.text, &why)) << c.text;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.text << ": " << why;
    }
}
