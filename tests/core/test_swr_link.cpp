// The SWR meter's transactions against the simulated controller, and the default calibration files.
#include "LinkTestSupport.h"

#include "base/Files.h"
#include "base/Text.h"
#include "calibration/SwrLink.h"
#include "controller/DdsStatus.h"
#include "controller/DdsTransactions.h"
#include "link/LinkTrace.h"
#include "sim/SimFault.h"
#include "sim/SimSwr.h"

#include <algorithm>
#include <filesystem>

namespace tarnix::test {

namespace {

const std::string DefaultCaldata = std::string(TARNIX_DEMO_DIR) + "/../Caldata";

SwrCalRecord defaultRecord(const char* name) {
    SwrFileRead r = readSwrCalFile(DefaultCaldata + "/" + name);
    EXPECT_EQ(r.status, SwrFileStatus::Ok) << name;
    return r.record;
}

// A normalised record from six points, with its header.
SwrCalRecord sixPoints() {
    SwrCalRecord w;
    const SwrCalPoint points[] = {{0, 0}, {100, 500}, {200, 1200}, {300, 2000}, {400, 3000}, {500, 4200}};
    std::copy(std::begin(points), std::end(points), w.Points.begin());
    w.FullScaleWatts = 150;
    w.MismatchWattsX10 = 300;
    w.MismatchSeconds = 6;
    SwrCalRecord n;
    EXPECT_TRUE(Normalise(w, n).ok);
    return n;
}

// The trace's lines without time stamps.
std::vector<std::string> traceOps(const std::string& path) {
    std::vector<std::string> out;
    for (const std::string& l : splitLines(readFile(path).value_or("")))
        out.push_back(l.substr(l.find(' ') + 1));
    return out;
}

} // namespace

using SwrLink = LinkTest;

TEST_F(SwrLink, SendGoesOutAsCountThen64And8BytesAndTheControllerKeepsIt) {
    const std::string path = ::testing::TempDir() + "tarnix_swr_trace.txt";
    const SwrCalRecord n = sixPoints();
    const struct {
        SwrChannel channel;
        const char* block;
        const char* tail; // the last payload bytes: the channel letter and 0
    } cases[] = {{SwrChannel::Forward, "swrF", "46 00"}, {SwrChannel::Reflected, "swrR", "52 00"}};
    for (const auto& c : cases) {
        auto inner = std::make_unique<SimFtdiDriver>(1);
        SimFtdiDriver* simulator = inner.get();
        const auto payload = buildSwrCalPayload(n, c.channel);
        {
            TracingFtdiDriver traced(std::move(inner), path);
            usb.setDriver(&traced);
            usb.setChooser([](const std::vector<TUsbDeviceEntry>&) { return 1; });
            ASSERT_TRUE(usb.CheckLink());
            clock.clear();
            const SwrSendResult r = SendSwrCalibration(usb, payload);
            EXPECT_TRUE(r.headerSent);
            EXPECT_EQ(r.pcChecksum, swrPayloadChecksum(payload));
            EXPECT_EQ(r.kelvoxChecksum, r.pcChecksum);
            EXPECT_EQ(clock.pauses(), (std::vector<int>{40, 40, 200}));
            // The controller keeps the payload under its channel.
            EXPECT_EQ(simulator->controller(0).eeprom(c.block), Bytes(payload.begin(), payload.end()));
            usb.CloseLink();
            usb.setDriver(nullptr);
        }
        // Command, count 00 48, a purge, then 64 and 8 payload bytes, then the 2-byte checksum read.
        std::vector<std::string> ops;
        for (const std::string& op : traceOps(path))
            if (op.rfind("write", 0) == 0 || op.rfind("purge", 0) == 0 || op.rfind("read", 0) == 0)
                ops.push_back(op);
        auto at = std::find_if(ops.begin(), ops.end(), [](const std::string& op) {
            return op.find("24 24 24 53 57 52 5F 43 00") != op.npos;
        });
        ASSERT_NE(at, ops.end());
        ASSERT_GE(ops.end() - at, 5);
        EXPECT_NE(at[1].find("write 2 00 48"), std::string::npos) << at[1];
        EXPECT_EQ(at[2].rfind("purge", 0), 0u) << at[2];
        EXPECT_EQ(at[3].rfind("write 64 ", 0), 0u) << at[3];
        EXPECT_EQ(at[4].rfind("write 8 ", 0), 0u) << at[4];
        EXPECT_NE(at[4].find(c.tail), std::string::npos) << at[4];
        EXPECT_EQ(at[5].rfind("read ", 0), 0u) << at[5];
        EXPECT_NE(at[5].find(" -> 2 "), std::string::npos) << at[5];
    }
}

// A calibration carries its full scale in whole watts; the controller then reports it in tenths of a
// watt, the unit of the meters' scale labels, so that the scale shows what was calibrated.
TEST_F(SwrLink, SentFullScaleComesBackInTenthsForTheScaleLabels) {
    connected();
    EXPECT_EQ(DdsReadSwrScale(usb), (SwrFullScale{1400, 200})); // before any calibration
    const struct {
        int fwdWatts, refWatts;
        uint16_t fwdTenths, refTenths;
        std::array<std::string, 3> fwdLabels, refLabels;
    } cases[] = {
        {150, 25, 1500, 250, {"50", "100", "150"}, {"50", "100", "150"}},
        {75, 30, 750, 300, {"25", "50", "75"}, {"10", "20", "30"}},
        {15, 1000, 150, 10000, {"5", "10", "15"}, {"50", "100", "150"}},
    };
    for (const auto& c : cases) {
        SwrCalRecord n = sixPoints();
        n.FullScaleWatts = c.fwdWatts;
        ASSERT_TRUE(SendSwrCalibration(usb, buildSwrCalPayload(n, SwrChannel::Forward)).headerSent);
        n.FullScaleWatts = c.refWatts;
        ASSERT_TRUE(SendSwrCalibration(usb, buildSwrCalPayload(n, SwrChannel::Reflected)).headerSent);
        const SwrFullScale fs = DdsReadSwrScale(usb);
        EXPECT_EQ(fs.Fwd, c.fwdTenths) << c.fwdWatts;
        EXPECT_EQ(fs.Ref, c.refTenths) << c.refWatts;
        EXPECT_EQ(SwrScaleLabels(fs.Fwd), c.fwdLabels) << c.fwdWatts;
        EXPECT_EQ(SwrScaleLabels(fs.Ref), c.refLabels) << c.refWatts;
    }
    // The meter's readings are in the same unit: under a 75 W forward calibration they stay below 750.
    SwrCalRecord n = sixPoints();
    n.FullScaleWatts = 75;
    ASSERT_TRUE(SendSwrCalibration(usb, buildSwrCalPayload(n, SwrChannel::Forward)).headerSent);
    sim->controller(0).state().mox = true;
    const auto [fwd, ref] = simfw::meterPower(sim->controller(0), 1000);
    EXPECT_GT(fwd, 0.5 * 750);
    EXPECT_LT(fwd, 750);
    EXPECT_LT(ref, fwd);
}

TEST_F(SwrLink, SendFailuresAndTheirTexts) {
    SimFtdiDriver& s = connected();
    const auto payload = buildSwrCalPayload(SwrCalRecord{}, SwrChannel::Forward);

    // No checksum from the controller: it reads as 0, and the text shows both values.
    s.addFault(*parseSimFault("SWR_C:noreply"));
    SwrSendResult r = SendSwrCalibration(usb, payload);
    EXPECT_TRUE(r.headerSent);
    EXPECT_EQ(r.pcChecksum, 142);
    EXPECT_EQ(r.kelvoxChecksum, 0);
    EXPECT_EQ(swrSendText(r), "Calibration data sent to Kelvox ... yes its fast!!\r\n\r\n"
                              "Checksum on bytes sent from PC  =  142\r\n"
                              "Checksum on bytes as received by Kelvox  =  0");
    s.clearFaults();

    // The controller gone: the header does not go out.
    s.unplug(0);
    r = SendSwrCalibration(usb, payload);
    EXPECT_FALSE(r.headerSent);
    EXPECT_EQ(swrSendText(r), "SWR calibation header transmission by USB failed");
}

TEST_F(SwrLink, PollFollowsTheTransmitterThroughTheDefaultCalibration) {
    SimFtdiDriver& s = connected();
    SwrPollerState p;
    p.ForwardRecord = defaultRecord("Bramble_default.fwd");
    p.ReflectedRecord = defaultRecord("Bramble_default.ref");
    EXPECT_TRUE(p.NoReadingYet);

    // Receiving: a few counts of noise.
    clock.clear();
    ASSERT_TRUE(PollSwrAdc(usb, p));
    EXPECT_EQ(clock.pauses(), std::vector<int>{50});
    EXPECT_FALSE(p.NoReadingYet);
    EXPECT_LT(p.ForwardAdc, 5);
    EXPECT_LT(p.ForwardWatts, 1.0f);

    // Transmitting: the detector readings move, and the default files turn them into the
    // transmitter's watts.
    s.controller(0).state().mox = true;
    std::vector<uint16_t> seen;
    for (int i = 0; i < 10; ++i) {
        clock.advance(400);
        ASSERT_TRUE(PollSwrAdc(usb, p));
        seen.push_back(p.ForwardAdc);
        EXPECT_GT(p.ForwardWatts, 55.0f);
        EXPECT_LT(p.ForwardWatts, 95.0f);
        EXPECT_GT(p.ReflectedWatts, 0.3f);
        EXPECT_LT(p.ReflectedWatts, 4.0f);
        EXPECT_GT(p.ForwardAdc, p.ReflectedAdc);
    }
    EXPECT_NE(*std::min_element(seen.begin(), seen.end()), *std::max_element(seen.begin(), seen.end()));

    // A failed read: zero watts, the ADC values stay.
    const uint16_t fwdAdc = p.ForwardAdc, refAdc = p.ReflectedAdc;
    s.addFault(*parseSimFault("SWR_A:short=1"));
    EXPECT_FALSE(PollSwrAdc(usb, p));
    EXPECT_EQ(p.ForwardWatts, 0.0f);
    EXPECT_EQ(p.ReflectedWatts, 0.0f);
    EXPECT_EQ(p.ForwardAdc, fwdAdc);
    EXPECT_EQ(p.ReflectedAdc, refAdc);

    // The very first poll failing still ends "no reading yet".
    SwrPollerState fresh;
    EXPECT_FALSE(PollSwrAdc(usb, fresh));
    EXPECT_FALSE(fresh.NoReadingYet);
}

TEST(SwrFiles, PollerLoadsBothFilesAndWarnsForEachMissingOrOddOne) {
    const std::string dir = ::testing::TempDir() + "tarnix_swr_load/";
    std::filesystem::create_directories(dir);
    SwrCalRecord fwd = defaultRecord("Bramble_default.fwd");
    ASSERT_TRUE(writeSwrCalFile(dir + "a.fwd", fwd));
    ASSERT_TRUE(writeFileAtomic(dir + "odd.ref", std::string(100, '\0')));

    SwrPollerState s;
    s.ReflectedRecord.FullScaleWatts = 42; // kept when its file cannot be read
    RecordingMessages shown;
    LoadCalibrationFiles(s, dir + "a.fwd", dir + "missing.ref", shown);
    EXPECT_EQ(s.ForwardRecord, fwd);
    EXPECT_EQ(s.ReflectedRecord.FullScaleWatts, 42);
    EXPECT_EQ(shown.texts(), std::vector<std::string>{"Reflected calibration file not found"});
    EXPECT_EQ(shown.shown()[0].icon, MsgIcon::Warning);

    shown.clear();
    LoadCalibrationFiles(s, dir + "missing.fwd", dir + "odd.ref", shown);
    ASSERT_EQ(shown.texts().size(), 2u);
    EXPECT_EQ(shown.texts()[0], "Forward calibration file not found");
    EXPECT_EQ(shown.texts()[1], swrWrongSizeText(dir + "odd.ref", 100));
    EXPECT_EQ(s.ForwardRecord, fwd);
    EXPECT_EQ(s.ReflectedRecord.FullScaleWatts, 42);
}

TEST(SwrFiles, DefaultFilesAreCopiedOnlyWhereMissing) {
    const std::string program = ::testing::TempDir() + "tarnix_swr_program/Caldata";
    std::filesystem::remove_all(program);
    EXPECT_EQ(InstallDefaultCalibrationFiles(DefaultCaldata, program), 2);
    for (const char* name : {"Bramble_default.fwd", "Bramble_default.ref"})
        EXPECT_EQ(readFile(program + "/" + name), readFile(DefaultCaldata + "/" + name)) << name;

    // The user's own file of that name stays; only the missing one comes back.
    ASSERT_TRUE(writeFileAtomic(program + "/Bramble_default.fwd", "mine"));
    std::filesystem::remove(program + "/Bramble_default.ref");
    EXPECT_EQ(InstallDefaultCalibrationFiles(DefaultCaldata, program), 1);
    EXPECT_EQ(readFile(program + "/Bramble_default.fwd"), "mine");
    EXPECT_EQ(InstallDefaultCalibrationFiles(DefaultCaldata, program), 0);
}

TEST(SwrFiles, DefaultFilesAreSoundCalibrations) {
    const struct {
        const char* name;
        double detectorFullWatts;
    } files[] = {{"Bramble_default.fwd", simfw::ForwardDetectorFullWatts},
                 {"Bramble_default.ref", simfw::ReflectedDetectorFullWatts}};
    for (const auto& f : files) {
        SwrCalRecord r = defaultRecord(f.name), n;
        SwrCalRecord again = r;
        ASSERT_TRUE(Normalise(again, n).ok) << f.name;
        // The stored tables are what normalising gives.
        EXPECT_EQ(again, r) << f.name;
        // They turn the simulated detector's readings back into its watts.
        for (double watts : {f.detectorFullWatts / 10, f.detectorFullWatts / 2, f.detectorFullWatts * 0.9}) {
            const uint16_t adc = simfw::detectorAdc(watts, f.detectorFullWatts);
            EXPECT_NEAR(swrAdcToWatts(r.NormalisedCentiWatts, adc), watts, watts * 0.05)
                << f.name << " " << watts;
        }
        EXPECT_FALSE(r.Comment.empty());
    }
}

} // namespace tarnix::test
