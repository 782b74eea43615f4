/*
 * Tests the pseudo-terminal DSP and its line decoder. Byte streams are fed straight to
 * DspLineDecoder and checked frame by frame. Real load and parameter plans are played through
 * FdSerialSink onto PtyDsp's device and compared byte for byte with what the plans hold. The PC
 * end of the pty is opened raw by openRaw and read by readN, so the tests see exactly the bytes
 * PtyDsp writes. A test that installs a pacer or message sink sets it back to null before it ends.
 */
#include "base/Messages.h"
#include "base/Pacer.h"
#include "dsp/LoadImage.h"
#include "dsp/SerialPlan.h"
#include "sim/PtyDsp.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace tarnix;

namespace {

using FK = DspFrame::Kind;

// Lets the tables mix 0x7E, character literals and small numbers; the cast keeps only the low 8
// bits of each int.
std::vector<uint8_t> v(std::initializer_list<int> l) {
    std::vector<uint8_t> out;
    for (int b : l)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

// The PC's end of the line opened with plain POSIX calls.
int openRaw(const std::string& dev) {
    // O_NOCTTY keeps the pty from becoming the test process's controlling terminal.
    int fd = ::open(dev.c_str(), O_RDWR | O_NOCTTY);
    if (fd >= 0) {
        termios t{};
        tcgetattr(fd, &t);
        // Raw mode turns off echo, line editing and character translation, so 0x7E, CR and 0 bytes
        // pass unchanged.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

// Reads exactly n bytes or gives up after timeoutMs.
std::vector<uint8_t> readN(int fd, size_t n, int timeoutMs) {
    std::vector<uint8_t> out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Stops at n bytes or at the deadline, whichever comes first, so a short result means the time
    // ran out; the 20 ms poll lets the deadline be checked between reads.
    while (out.size() < n && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            uint8_t buf[256];
            // The read is capped at what is still missing, so later bytes stay in the pty for the
            // next call; with n=24 and 10 bytes read, at most 14 are taken.
            ssize_t k = ::read(fd, buf, std::min(sizeof buf, n - out.size()));
            if (k > 0)
                out.insert(out.end(), buf, buf + k);
        }
    }
    return out;
}

} // namespace

TEST(DspLineDecoder, FramesOfTheSerialLine) {
    struct Case {
        const char* name;
        std::vector<uint8_t> in;
        std::vector<std::pair<FK, int>> frames; // kind and parameter
        // Bytes seen before any 0x7E frame start; in "noise before a frame" 0x55 and 0x00 count,
        // and the doubled 0x7E before 9, 1 still yields one pair.
        size_t stray;
    } cases[] = {
        {"pair", v({0x7E, 20, 7}), {{FK::Pair, 20}}, 0},
        {"five-byte change", v({0x7E, 20, 7, 0x7E, 0x7E}), {{FK::Change, 20}}, 0},
        {"pairs back to back",
         v({0x7E, 108, 1, 0x7E, 5, 0, 0x7E, 108, 0}),
         {{FK::Pair, 108}, {FK::Pair, 5}, {FK::Pair, 108}},
         0},
        {"change then pair", v({0x7E, 3, 1, 0x7E, 0x7E, 0x7E, 4, 0}), {{FK::Change, 3}, {FK::Pair, 4}}, 0},
        {"noise before a frame", v({0x55, 0x00, 0x7E, 0x7E, 9, 1}), {{FK::Pair, 9}}, 2},
        // The smallest whole image: the head, the trailer with checksum 0 and the tail.
        {"load",
         v({0x7E, 111, 0,   '$', '$', '$', '\r', '$', 'D', 'P', 0x37, 0xFE, 0, 1,    0,    0,  0,
            '\r', '#', '#', '#', '#', '#', '#',  '#', '$', 'G', 'O',  0,    0, '\r', 0x7E, 20, 3}),
         {{FK::LoadStart, 111}, {FK::Image, 0}, {FK::Start, 0}, {FK::Pair, 20}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DspLineDecoder d;
        d.feed(c.in.data(), c.in.size());
        ASSERT_EQ(d.frames().size(), c.frames.size());
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(d.frames()[i].kind, c.frames[i].first) << i;
            EXPECT_EQ(d.frames()[i].param, c.frames[i].second) << i;
        }
        EXPECT_EQ(d.strayBytes(), c.stray);
    }
    DspLineDecoder d;
    // Pair 108 with 1 turns parameter mode on, and the pairs after it land in params(); the
    // closing 0x7E 0x7E makes the last pair a change.
    auto in = v({0x7E, 108, 1, 0x7E, 20, 7, 0x7E, 21, 9, 0x7E, 0x7E});
    d.feed(in.data(), in.size());
    // Still on, because no 108 pair with 0 follows.
    EXPECT_TRUE(d.paramMode());
    EXPECT_EQ(d.params()[20], 7);
    EXPECT_EQ(d.params()[21], 9);
}

TEST(PtyDsp, ReceivesTheDirectLoadWrittenToItsDevice) {
    PtyDsp dsp;
    ASSERT_TRUE(dsp.ok()) << dsp.error();
    dsp.start();
    RecordingMessages rec;
    // Messages from the image build go to rec while it runs.
    setMessages(&rec);
    auto built = buildLoadImage(loadPaths(TARNIX_DEMO_DIR, "VANTOR2b1x.kvq"), LoadTarget::Serial);
    setMessages(nullptr);
    ASSERT_TRUE(built.ok()) << built.refusal.message;
    const auto& image = built.value->bytes;

    std::array<uint8_t, 100> green;
    // Every slot starts at 255 and only 20 and 63 get values, yet the frame count below also
    // expects pairs for 5, 6 and 65.
    green.fill(255);
    green[20] = 7;
    green[63] = 60;
    SerialPlan code = serialCodePlan(image);
    SerialPlan params = directParamPlan(green);

    VirtualPacer pacer;
    // Set before the port plays and cleared right after, so only these two plans run against it.
    setPacer(&pacer);
    FdSerialSink port(dsp.devicePath());
    // The plans close the port after the code and reopen it for the parameters, as the loader does.
    ASSERT_TRUE(playSerialPlan(code, port)) << port.error();
    ASSERT_TRUE(playSerialPlan(params, port)) << port.error();
    setPacer(nullptr);

    const size_t total = planBytes(code).size() + planBytes(params).size();
    // Waits for every byte of both plans before received() is read, since the DSP takes them in on
    // its own thread after start().
    ASSERT_TRUE(dsp.waitForBytes(total, 5000));
    auto rx = dsp.received();
    auto want = planBytes(code);
    auto p = planBytes(params);
    want.insert(want.end(), p.begin(), p.end());
    EXPECT_EQ(rx, want);

    auto frames = dsp.frames();
    ASSERT_EQ(frames.size(), 3u + 7u); // mode on, 5, 6, 20, 63, 65, mode off
    EXPECT_EQ(frames[0].kind, FK::LoadStart);
    EXPECT_EQ(frames[1].kind, FK::Image);
    // The Image frame carries the whole image; dsp.image() holds the same bytes once the Start
    // frame has run it.
    EXPECT_EQ(frames[1].bytes, image);
    EXPECT_EQ(frames[2].kind, FK::Start);
    EXPECT_EQ(dsp.image(), image);
    EXPECT_EQ(dsp.starts(), 1);
    EXPECT_EQ(frames[3].param, 108);
    EXPECT_EQ(frames.back().param, 108);
    EXPECT_FALSE(dsp.paramMode());
    EXPECT_EQ(dsp.params()[20], 7);
    EXPECT_EQ(dsp.params()[65], 90); // derived from 63
    EXPECT_EQ(dsp.strayBytes(), 0u);
    dsp.stop();
}

// The command-line tool's port: a device that still watches its modem lines (CLOCAL off) opens at
// once and leaves with the DSP's line set; a file that is no terminal is refused with the reason.
TEST(FdSerialSink, OpensWithoutWaitingForACarrierAndChecksTheLine) {
    int master = -1, slave = -1;
    char name[256] = {0};
    // The test adjusts the slave end's settings, then hands its name to the sink so the sink opens
    // that device itself.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios t{};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    // 115200 is set here so the 9600 checked below shows the sink set the speed itself.
    t.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
    cfsetospeed(&t, B115200);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);

    FdSerialSink port(name);
    ASSERT_TRUE(port.open()) << port.error();
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_TRUE(port.write(0x7E));
    // drain returns once the byte has been sent, so the read on master finds it.
    EXPECT_TRUE(port.drain()) << port.error();
    uint8_t b = 0;
    EXPECT_EQ(::read(master, &b, 1), 1);
    EXPECT_EQ(b, 0x7E);
    port.close();
    ::close(slave);
    ::close(master);

    char plain[] = "/tmp/tarnix-not-a-tty-XXXXXX";
    // mkstemp fills in XXXXXX with a unique name and creates the file; it is closed at once so
    // only the path reaches the sink.
    int fd = mkstemp(plain);
    ASSERT_GE(fd, 0);
    ::close(fd);
    FdSerialSink file(plain);
    EXPECT_FALSE(file.open());
    EXPECT_NE(file.error().find(plain), std::string::npos) << file.error();
    // A write on a port that failed to open reports false.
    EXPECT_FALSE(file.write(1));
    std::remove(plain);
}

TEST(PtyDsp, DrivenByHandAppliesLiveChanges) {
    PtyDsp dsp;
    ASSERT_TRUE(dsp.ok()) << dsp.error();
    int fd = openRaw(dsp.devicePath());
    ASSERT_GE(fd, 0);
    auto bytes = planBytes(serialParamChange(42, 9));
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_TRUE(dsp.waitForFrames(1, 2000)); // no thread: the wait runs the line
    // serialParamChange writes five bytes: the three-byte pair and two closing 0x7E.
    ASSERT_TRUE(dsp.waitForBytes(5, 2000));
    EXPECT_EQ(dsp.frames()[0].kind, FK::Change);
    EXPECT_EQ(dsp.params()[42], 9);
    ::close(fd);
}

TEST(PtyDsp, SendsTelemetryFramesOnceAndAsAStream) {
    PtyDsp dsp;
    ASSERT_TRUE(dsp.ok()) << dsp.error();
    int fd = openRaw(dsp.devicePath());
    ASSERT_GE(fd, 0);
    TelemetryBody body{};
    // Values 1 to N make each body position distinct, so a shifted or dropped byte fails the
    // comparison.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<uint8_t>(i + 1);
    dsp.sendTelemetry(body);
    auto got = readN(fd, 24, 2000);
    // A frame is 24 bytes: two '~' then the 22-byte body.
    ASSERT_EQ(got.size(), 24u);
    EXPECT_EQ(got[0], '~');
    EXPECT_EQ(got[1], '~');
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 2, got.end()),
              std::vector<uint8_t>(body.begin(), body.end()));

    dsp.start();
    dsp.streamTelemetry(20);
    auto stream = readN(fd, 24 * 3, 3000);
    dsp.streamTelemetry(0);
    dsp.stop();
    ASSERT_EQ(stream.size(), 72u);
    for (size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(stream[f * 24], '~');
        EXPECT_EQ(stream[f * 24 + 1], '~');
        // Offset 19 in each streamed frame is required to fall in 10..69.
        uint8_t smeter = stream[f * 24 + 19];
        EXPECT_GE(smeter, 10);
        EXPECT_LT(smeter, 70);
    }
    // The single frame sent earlier plus the three read from the stream give at least 4.
    EXPECT_GE(dsp.telemetryFramesSent(), 4u);
    ::close(fd);
}
