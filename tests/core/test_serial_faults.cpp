// The serial side under line faults: the simulated DSP loses bytes either way, puts noise between its
// telemetry frames and loses the line in the middle of a load. The direct loader reports what it can
// know, the DSP never starts a damaged image, the telemetry reader never takes noise for a record,
// and the next load or frame after the fault goes through.
#include "base/Files.h"
#include "base/Messages.h"
#include "base/Pacer.h"
#include "config/UParams.h"
#include "dsp/DspTelemetry.h"
#include "dsp/LoadImage.h"
#include "dsp/LoaderRun.h"
#include "dsp/SerialPlan.h"
#include "dsp/UsbLoader.h"
#include "sim/DspLineDecoder.h"
#include "sim/PtyDsp.h"
#include "sim/PtyDspFault.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace tarnix;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

std::vector<uint8_t> demoImage() {
    RecordingMessages quiet;
    setMessages(&quiet);
    auto built = buildLoadImage(loadPaths(TARNIX_DEMO_DIR, "VANTOR2b1x.kvq"), LoadTarget::Serial);
    setMessages(nullptr);
    EXPECT_TRUE(built.ok()) << built.refusal.message;
    return built.ok() ? built.value->bytes : std::vector<uint8_t>{};
}

// What the loader writes for a code load: the load start frame, the image, the start frame.
std::vector<uint8_t> loadBytes(const std::vector<uint8_t>& image) {
    std::vector<uint8_t> out;
    out.reserve(image.size() + 9);
    for (uint8_t b : {0x7E, 111, 0})
        out.push_back(b);
    for (uint8_t b : image)
        out.push_back(b);
    for (uint8_t b : {'$', 'G', 'O', '\0', '\0', '\r'})
        out.push_back(b);
    return out;
}

// The PC's end of the line for the telemetry reader, with plain POSIX calls.
class FdLine : public TelemetryByteSource {
public:
    explicit FdLine(const std::string& device) : fd_(::open(device.c_str(), O_RDWR | O_NOCTTY)) {
        termios t{};
        if (fd_ >= 0 && tcgetattr(fd_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~FdLine() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    bool readByte(uint8_t& b, int timeoutMs) override {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN) && ::read(fd_, &b, 1) == 1;
    }
    size_t available() override {
        int n = 0;
        return ioctl(fd_, FIONREAD, &n) == 0 && n > 0 ? static_cast<size_t>(n) : 0;
    }
    void discard(size_t n) override {
        uint8_t buf[256];
        while (n > 0) {
            ssize_t k = ::read(fd_, buf, std::min(n, sizeof buf));
            if (k <= 0)
                return;
            n -= static_cast<size_t>(k);
        }
    }

private:
    int fd_;
};

// The PC's port, counting what it writes.
class CountingSink : public FdSerialSink {
public:
    using FdSerialSink::FdSerialSink;
    bool write(uint8_t byte) override {
        if (!FdSerialSink::write(byte))
            return false;
        ++written;
        return true;
    }
    size_t written = 0;
};

TelemetryBody fixedBody() {
    TelemetryBody b{};
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(0x30 + i);
    return b;
}

bool holds(const DspTelemetry& t, const TelemetryBody& body) {
    return std::equal(body.begin(), body.end(), t.Telemetry.begin() + 2);
}

} // namespace

TEST(PtyDspFault, SwitchesAndTheirMistakes) {
    struct Case {
        const char* text;
        bool ok;
        PtyDspFault::Kind kind;
        size_t count, skip;
        double percent;
    } cases[] = {
        {"rx-lose=3", true, PtyDspFault::RxLose, 3, 0, -1},
        {"rx-lose=1@500", true, PtyDspFault::RxLose, 1, 500, -1},
        {" TX-LOSE = 2.5% ", true, PtyDspFault::TxLose, 0, 0, 2.5},
        {"garbage", true, PtyDspFault::Garbage, PtyDspFault::DefaultGarbageBytes, 0, -1},
        {"garbage=40", true, PtyDspFault::Garbage, 40, 0, -1},
        {"vanish", true, PtyDspFault::Vanish, 0, 0, -1},
        {"vanish=1200", true, PtyDspFault::Vanish, 1200, 0, -1},
        {"rx-lose", false, {}, 0, 0, 0},
        {"rx-lose=101%", false, {}, 0, 0, 0},
        {"rx-lose=x%", false, {}, 0, 0, 0},
        {"tx-lose=1@", false, {}, 0, 0, 0},
        {"tx-lose=-1", false, {}, 0, 0, 0},
        {"vanish=soon", false, {}, 0, 0, 0},
        {"noreply", false, {}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        auto f = parsePtyDspFault(c.text, &error);
        ASSERT_EQ(f.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(f->kind, c.kind);
        EXPECT_EQ(f->count, c.count);
        EXPECT_EQ(f->skip, c.skip);
        EXPECT_DOUBLE_EQ(f->percent, c.percent);
    }
}

// The DSP's own check of a load: a byte lost or changed anywhere in the image refuses it, and the
// next whole load starts, whatever state the damaged one left the DSP in.
TEST(DspLineDecoder, StartsOnlyAnIntactImageAndTheNextLoadAfterADamagedOne) {
    const std::vector<uint8_t> image = demoImage();
    ASSERT_GT(image.size(), 200u);
    const std::vector<uint8_t> pair{0x7E, 20, 7};
    enum class Harm { None, Lose, Flip, LineLost };
    struct Case {
        const char* name;
        Harm harm;
        size_t at;        // offset in the image
        bool pairAfterIt; // the pair after the damaged load still reaches the DSP
    } cases[] = {
        {"intact", Harm::None, 0, true},
        {"head byte lost", Harm::Lose, 1, true},
        {"record header byte lost", Harm::Lose, 9, true},
        {"code word byte lost", Harm::Lose, image.size() / 2, true},
        {"checksum byte lost", Harm::Lose, image.size() - 13, true},
        {"tail byte lost", Harm::Lose, image.size() - 3, false},
        {"code word changed", Harm::Flip, image.size() / 3, true},
        {"checksum changed", Harm::Flip, image.size() - 13, true},
        {"line lost mid-image", Harm::LineLost, image.size() / 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> sent = image;
        if (c.harm == Harm::Lose)
            sent.erase(sent.begin() + static_cast<std::ptrdiff_t>(c.at));
        if (c.harm == Harm::Flip)
            sent[c.at] ^= 0x01;
        if (c.harm == Harm::LineLost)
            sent.resize(c.at);
        DspLineDecoder d;
        auto first = loadBytes(sent);
        if (c.harm == Harm::LineLost)
            first.resize(first.size() - 6); // no start frame: the line went before it
        d.feed(first.data(), first.size());
        if (c.harm == Harm::LineLost)
            d.lineLost();
        d.feed(pair.data(), pair.size());
        const bool intact = c.harm == Harm::None;
        EXPECT_EQ(d.starts(), intact ? 1 : 0);
        if (c.pairAfterIt) {
            EXPECT_EQ(d.params()[20], 7);
        }

        const auto again = loadBytes(image);
        d.feed(again.data(), again.size());
        EXPECT_EQ(d.starts(), intact ? 2 : 1);
        EXPECT_EQ(d.rejected(), intact ? 0 : 1);
        EXPECT_EQ(d.image(), image);
        EXPECT_EQ(d.frames().back().kind, DspFrame::Kind::Start);
        if (!intact) {
            auto rejected = std::find_if(d.frames().begin(), d.frames().end(), [](const DspFrame& f) {
                return f.kind == DspFrame::Kind::Rejected;
            });
            ASSERT_NE(rejected, d.frames().end());
        }
    }

    // A DSP that lost the image's length keeps counting, but not without end: past any image it gives up
    // and listens for frames again.
    DspLineDecoder d;
    std::vector<uint8_t> endless{0x7E, 111, 0};
    endless.resize(endless.size() + 41000, 0x55);
    d.feed(endless.data(), endless.size());
    d.feed(pair.data(), pair.size());
    EXPECT_EQ(d.rejected(), 1);
    EXPECT_EQ(d.params()[20], 7);
}

namespace {

class SerialLoaderFaults : public ::testing::Test {
protected:
    void SetUp() override {
        setPacer(&clock);
        dir = fs::temp_directory_path() / ("tarnix-serial-faults-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy(TARNIX_DEMO_DIR, dir / "vantor", fs::copy_options::recursive);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        params = std::make_unique<TParams>((dir / "vantor").string(), "User2B2.KVQ");
        setMessages(&shown);
    }
    void TearDown() override {
        clock.onPause = nullptr;
        setMessages(nullptr);
        setPacer(nullptr);
        unsetenv("XDG_DATA_HOME");
        fs::remove_all(dir);
    }
    LoaderResult load(SerialSink& port) {
        const LoaderRequest req = MakeLoaderRequest(LoadTarget::Serial, LoaderCode | LoaderParams,
                                                    loadPaths((dir / "vantor").string(), "VANTOR2b1x.kvq"),
                                                    *params, nullptr, &port);
        return RunLoader(req);
    }

    VirtualPacer clock;
    RecordingMessages shown;
    fs::path dir;
    std::unique_ptr<TParams> params;
};

} // namespace

// The line has no acknowledgement: a load that lost bytes on the way reads as sent on the PC, and it
// is the DSP that refuses the image. A line that goes away fails the load there and then, and the
// parameters are not reported as sent. Either way the next load over the same device, once the line is
// whole again, starts the DSP with the image.
TEST_F(SerialLoaderFaults, DirectLoadUnderLineFaultsAndTheLoadAfterIt) {
    const std::vector<uint8_t> image = demoImage();
    const Lines sent{"DSP codes: " + std::to_string(image.size()) + " bytes send to DSP.",
                     ParamsSentToDspText};
    const size_t loadStart = 3, startFrame = 6;
    struct Case {
        std::string name;
        std::string fault;
        Lines lines;
        bool started; // the damaged load started the DSP
    } cases[] = {
        {"one image byte lost", "rx-lose=1@400", sent, false},
        {"bytes lost all through", "rx-lose=2%", sent, false},
        {"line gone mid-image",
         "vanish=" + std::to_string(loadStart + image.size() / 2),
         {SerialCodeFailedText, DspParamsFailedText},
         false},
        {"line gone in the parameters",
         "vanish=" + std::to_string(loadStart + image.size() + startFrame + 20),
         {sent[0], DspParamsFailedText},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyDsp dsp;
        ASSERT_TRUE(dsp.ok()) << dsp.error();
        dsp.start();
        // The PC does not run ahead of the DSP: in each of its pauses the DSP takes in what came.
        CountingSink port(dsp.devicePath());
        clock.onPause = [&](int) { dsp.waitForArrival(port.written, 2000); };
        dsp.addFault(*parsePtyDspFault(c.fault));

        LoaderResult r = load(port);
        EXPECT_EQ(r.view.lines(), c.lines);
        const bool gone = c.fault.rfind("vanish", 0) == 0;
        EXPECT_EQ(r.failed, gone);
        EXPECT_EQ(dsp.vanished(), gone);
        if (gone) {
            EXPECT_FALSE(port.error().empty());
        }
        ASSERT_TRUE(dsp.waitForArrival(port.written, 5000));
        EXPECT_EQ(dsp.starts(), c.started ? 1 : 0);
        if (!c.started) {
            EXPECT_NE(dsp.image(), image);
        }

        // The fault ends; the same device carries the next load.
        dsp.clearFaults();
        if (gone) {
            ASSERT_TRUE(dsp.comeBack()) << dsp.error();
        }
        dsp.clear();
        port.written = 0;
        r = load(port);
        EXPECT_EQ(r.view.lines(), sent);
        EXPECT_FALSE(r.failed);
        ASSERT_TRUE(dsp.waitForArrival(port.written, 5000));
        EXPECT_EQ(dsp.starts(), 1);
        EXPECT_EQ(dsp.image(), image);
        EXPECT_EQ(dsp.rejectedLoads(), 0);
        EXPECT_EQ(dsp.strayBytes(), 0u);
        EXPECT_FALSE(dsp.paramMode());
        clock.onPause = nullptr;
        dsp.stop();
    }
}

// The telemetry reader on a line with noise between frames and bytes lost: noise never turns into a
// record, every record taken is one the DSP sent whole or the reader drops it, and once the line is
// clean again the next polls show the DSP's record.
TEST(SerialTelemetryFaults, NoiseAndLostBytesNeverLeaveTheReaderOffTheFrames) {
    struct Case {
        const char* fault;
        bool onlyWholeRecords; // every record the reader takes is the DSP's own
    } cases[] = {
        {"garbage=5", true},     {"garbage=30", true},
        {"garbage=100", true}, // more noise than one hunt skips
        {"tx-lose=1@30", false}, {"tx-lose=3%", false},
    };
    const TelemetryBody body = fixedBody();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        PtyDsp dsp;
        ASSERT_TRUE(dsp.ok()) << dsp.error();
        FdLine line(dsp.devicePath());
        ASSERT_TRUE(line.ok());
        dsp.setTelemetry(body);
        dsp.addFault(*parsePtyDspFault(c.fault));
        dsp.start();
        dsp.streamTelemetry(15);

        int frames = 0, whole = 0;
        for (int poll = 0; poll < 40; ++poll) {
            DspTelemetry t;
            if (ReadTelemetrySerial(line, t) != SerialTelemetryResult::Frame)
                continue;
            ++frames;
            whole += holds(t, body);
            if (c.onlyWholeRecords) {
                EXPECT_TRUE(holds(t, body)) << "poll " << poll;
            }
        }
        EXPECT_GT(whole, 10) << frames;

        // The line is clean again: after the bytes already on their way, every poll shows the record.
        dsp.clearFaults();
        for (int poll = 0; poll < 3; ++poll) {
            DspTelemetry t;
            ReadTelemetrySerial(line, t);
        }
        for (int poll = 0; poll < 10; ++poll) {
            DspTelemetry t;
            ASSERT_EQ(ReadTelemetrySerial(line, t), SerialTelemetryResult::Frame) << poll;
            EXPECT_TRUE(holds(t, body)) << poll;
        }
        dsp.streamTelemetry(0);
        dsp.stop();
    }
}
