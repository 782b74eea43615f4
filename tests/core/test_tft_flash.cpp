// Display flash programming: the file as read (and the files refused before anything is sent), the
// checksum, the transfer on the wire with its pauses and progress texts, and what the controller
// sums of it.
#include "LinkTestSupport.h"

#include "base/Files.h"
#include "base/Text.h"
#include "diagnostics/TftFlash.h"
#include "link/LinkTrace.h"
#include "sim/SimFault.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

using namespace tarnix;

namespace {

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

std::string writeTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The trace's purge, write, pause and read lines, without their time stamps.
std::vector<std::string> wire(const std::string& path) {
    std::vector<std::string> ops;
    static const std::regex stamp(R"(^\d+\.\d{3} )");
    for (const std::string& l : splitLines(readFile(path).value_or(""))) {
        std::string op = std::regex_replace(l, stamp, "");
        if (op == "purge rx" || op.rfind("write ", 0) == 0 || op.rfind("read", 0) == 0 ||
            op.rfind("pause", 0) == 0)
            ops.push_back(op);
    }
    return ops;
}

std::string hexOf(const uint8_t* p, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
        s += buf;
    }
    return s;
}

} // namespace

TEST(TftFlash, Checksum) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint16_t sum;
    };
    const Case cases[] = {
        {{'a', 'b', 'c'}, 297},                   // 294 + 3
        {std::vector<uint8_t>(300, 0xFF), 11264}, // (76500 + 300) mod 65536
        {std::vector<uint8_t>(65536, 0), 0},      // the size alone wraps to 0
        {std::vector<uint8_t>(65535, 1), 65534},  // 65535 + 65535
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlashChecksum(c.bytes), c.sum) << c.bytes.size();
}

TEST(TftFlash, FilesReadWholeOrRefused) {
    const std::string good = writeTemp("tarnix_flash_good.DF", pattern(300));
    FlashFile f = LoadFlashFile(good);
    ASSERT_TRUE(f.ok()) << f.refusal;
    EXPECT_EQ(f.size, 300);
    EXPECT_EQ(f.image, pattern(300));

    const std::string atLimit = writeTemp("tarnix_flash_limit.DF", std::vector<uint8_t>(FlashBufferSize, 1));
    EXPECT_TRUE(LoadFlashFile(atLimit).ok());
    const std::string tooBig = writeTemp("tarnix_flash_big.DF", std::vector<uint8_t>(FlashBufferSize + 1, 1));
    const std::string empty = writeTemp("tarnix_flash_empty.DF", {});
    struct Case {
        std::string path, says;
    };
    const Case refused[] = {
        {tooBig, "Flash file size = 2000001 bytes, more than the 2000000 bytes"},
        {empty, "is empty: nothing was sent."},
        {::testing::TempDir() + "tarnix_no_such_file.DF", "Cannot open"},
        {::testing::TempDir(), "Cannot open"},
    };
    for (const Case& c : refused) {
        FlashFile r = LoadFlashFile(c.path);
        EXPECT_FALSE(r.ok()) << c.path;
        EXPECT_NE(r.refusal.find(c.says), std::string::npos) << r.refusal;
        EXPECT_TRUE(r.image.empty());
    }
    for (const std::string& p : {good, atLimit, tooBig, empty})
        std::remove(p.c_str());
}

namespace tarnix::test {

using TftFlashLink = LinkTest;

// Sizes around the piece length: the size bytes, the pieces, each followed by 40 ms, the progress
// texts (whole pieces only), and the controller's checksum equal to ours.
TEST_F(TftFlashLink, PiecesPausesAndProgress) {
    struct Case {
        size_t size;
        std::string sizeBytes;
        std::vector<size_t> pieces;
        std::vector<std::string> progress;
    };
    const Case cases[] = {
        {300,
         "2C 01 00 00",
         {128, 128, 44},
         {"bytes:  128", "bytes:  256", "bytes:  256", "Flash code: 300 bytes sent"}},
        {256, "00 01 00 00", {128, 128}, {"bytes:  128", "bytes:  256", "Flash code: 256 bytes sent"}},
        {1, "01 00 00 00", {1}, {"bytes:  0", "Flash code: 1 bytes sent"}},
    };
    for (const Case& c : cases) {
        const std::string path = ::testing::TempDir() + "tarnix_flash_trace.txt";
        auto inner = std::make_unique<SimFtdiDriver>(1);
        SimController& controller = inner->controller(0);
        TracingFtdiDriver traced(std::move(inner), path);
        ASSERT_TRUE(traced.ok());
        usb.setDriver(&traced);
        usb.setChooser([](const std::vector<TUsbDeviceEntry>&) { return 1; });
        ASSERT_TRUE(usb.CheckLink());
        clock.clear();

        const std::vector<uint8_t> image = pattern(c.size);
        std::vector<std::string> shown;
        FlashResult r = SendFlashImage(usb, image, [&](const FlashStep& s) { shown.push_back(s.report); });
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.checksum, FlashChecksum(image));
        EXPECT_EQ(r.controllerChecksum, r.checksum);
        EXPECT_EQ(controller.state().flashSize, c.size);
        EXPECT_EQ(shown, c.progress);
        usb.CloseLink();
        usb.setDriver(nullptr);

        std::vector<std::string> expected{"purge rx", "write 9 24 24 24 43 46 47 5F 46 00",
                                          "pause 1",  "write 4 " + c.sizeBytes,
                                          "pause 10", "purge rx"};
        size_t at = 0;
        for (size_t n : c.pieces) {
            expected.push_back("write " + std::to_string(n) + " " + hexOf(image.data() + at, n));
            expected.push_back("pause 40");
            at += n;
        }
        expected.push_back("pause 600");
        std::vector<std::string> ops = wire(path);
        std::remove(path.c_str());
        // The transfer's lines, from its purge to the checksum read (the link's set-up comes first).
        auto start = std::find(ops.begin(), ops.end(), expected[1]);
        ASSERT_NE(start, ops.end());
        --start;
        ASSERT_GE(static_cast<size_t>(ops.end() - start), expected.size() + 1);
        EXPECT_EQ(std::vector<std::string>(start, start + static_cast<long>(expected.size())), expected);
        // Then the checksum's read: its two bytes, high byte first.
        const uint8_t sum[2] = {static_cast<uint8_t>(r.checksum >> 8),
                                static_cast<uint8_t>(r.checksum & 0xFF)};
        const std::string read = start[static_cast<long>(expected.size())];
        EXPECT_EQ(read.rfind("read ", 0), 0u) << read;
        EXPECT_NE(read.find(" -> 2 " + hexOf(sum, 2)), std::string::npos) << read;
    }
}

// The prescribed pauses of a whole transfer: 1 + 10 + 40 per piece + 600 ms.
TEST_F(TftFlashLink, PausesOfALargeImage) {
    connected();
    clock.clear();
    const std::vector<uint8_t> image = pattern(128 * 1000 + 5);
    FlashResult r = SendFlashImage(usb, image, {});
    EXPECT_EQ(r.controllerChecksum, r.checksum);
    EXPECT_EQ(clock.totalPaused(), 1 + 10 + 40 * 1001 + 600);
}

// Each step tells the bytes written in whole pieces (the count of the report beside it), the size and
// the prescribed pauses still to come; the last one is the "bytes sent" step.
TEST_F(TftFlashLink, ProgressStepsCountBytesAndTimeLeft) {
    connected();
    std::vector<FlashStep> steps;
    const FlashResult r = SendFlashImage(usb, pattern(300), [&](const FlashStep& s) { steps.push_back(s); });
    ASSERT_TRUE(r.ok());
    struct Want {
        int64_t written, msLeft;
        bool done;
        const char* detail;
    } want[] = {
        {128, 2 * 40 + 600, false, "128 of 300 bytes (42 %), about 1 s left"},
        {256, 40 + 600, false, "256 of 300 bytes (85 %), about 1 s left"},
        {256, 600, false, "256 of 300 bytes (85 %), about 1 s left"}, // as the report: whole pieces
        {300, 600, true, "300 of 300 bytes (100 %), waiting for the checksum"},
    };
    ASSERT_EQ(steps.size(), std::size(want));
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].written, want[i].written) << i;
        EXPECT_EQ(steps[i].size, 300) << i;
        EXPECT_EQ(steps[i].msLeft, want[i].msLeft) << i;
        EXPECT_EQ(steps[i].done, want[i].done) << i;
        EXPECT_EQ(FlashProgressDetail(steps[i]), want[i].detail) << i;
    }
    EXPECT_EQ(r.written, 300);
    // A whole 2,000,000-byte image: 15,625 pieces.
    EXPECT_EQ(FlashTransferMs(FlashBufferSize), 1 + 10 + 40 * 15625 + 600);
    EXPECT_EQ(FlashDurationText(FlashTransferMs(FlashBufferSize)), "about 10 min 26 s");
    EXPECT_EQ(FlashProgressDetail({"", 1234567, 2000000, FlashMsLeft(1234567, 2000000), false}),
              "1,234,567 of 2,000,000 bytes (61 %), about 4 min 0 s left");
    EXPECT_EQ(FlashConfirmText("/x/Demo.DF", 12800),
              "Program the display's flash with\r\n/x/Demo.DF\r\n(12,800 bytes)?");
}

// Cancel is asked after each piece (once its pause and the pump are over) and stops before the next:
// no more of the file goes out, no checksum is read, and the link then stays quiet long enough for the
// controller to give the transfer up, so the next command is understood.
TEST_F(TftFlashLink, CancelStopsBetweenPiecesAndTheControllerAnswersAfterwards) {
    struct Case {
        int cancelAfter; // pieces written before the cancel is seen
        int64_t written;
    } cases[] = {{1, 128}, {5, 640}};
    for (const Case& c : cases) {
        SimFtdiDriver& s = connected();
        SimController& controller = s.controller(0);
        const uint32_t before = controller.state().flashSize;
        clock.clear();
        int asked = 0;
        std::vector<int64_t> written;
        FlashStep last;
        const FlashResult r = SendFlashImage(
            usb, pattern(1000),
            [&](const FlashStep& step) {
                written.push_back(step.written);
                last = step;
            },
            [&] { return ++asked == c.cancelAfter; });
        // The last step says the link is kept quiet, before that time begins.
        EXPECT_TRUE(last.stopping);
        EXPECT_NE(FlashProgressDetail(last).find("stopping: the link stays quiet for about 3 s"),
                  std::string::npos)
            << FlashProgressDetail(last);
        EXPECT_TRUE(r.ok());
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(r.written, c.written);
        EXPECT_EQ(written.back(), c.written); // no "bytes sent" step
        EXPECT_EQ(r.controllerChecksum, 0);
        EXPECT_EQ(controller.state().flashSize, before); // the controller never got the whole image
        // Pauses: 1, 10, then 40 per piece written, then the quiet time; no 600 ms wait for a checksum.
        std::vector<int> pauses{1, 10};
        pauses.insert(pauses.end(), static_cast<size_t>(c.cancelAfter), 40);
        pauses.push_back(FlashCancelQuietMs);
        EXPECT_EQ(clock.pauses(), pauses);
        EXPECT_FALSE(usb.QueryVersion().empty()) << "the controller answers again";
        const std::string text = FlashCancelledText(r.written, 1000);
        EXPECT_NE(text.find("after " + std::to_string(c.written) + " of 1,000 bytes"), std::string::npos)
            << text;
        EXPECT_NE(text.find("incomplete"), std::string::npos);
        usb.CloseLink();
    }
    // After the last piece nothing is asked: the transfer is complete and its checksum read.
    connected();
    int asked = 0;
    const FlashResult r = SendFlashImage(usb, pattern(256), {}, [&] { return ++asked > 1; });
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.controllerChecksum, r.checksum);
}

// A command or size that does not go out stops the transfer with its message; once the size is out,
// the transfer runs to its end and a missing checksum reply reads as 0.
TEST_F(TftFlashLink, FailuresBeforeAndAfterTheSize) {
    struct Case {
        const char* fault;
        std::string failure;
        bool checksumBack;
    };
    const Case cases[] = {
        {"CFG_F:vanish=0", FlashNoHeaderText, false},
        {"CFG_F:vanish=9", FlashNoCountText, false},
        {"CFG_F:noreply", "", false},
        {"CFG_F:short=1", "", false},
    };
    for (const Case& c : cases) {
        SimFtdiDriver& s = connected();
        s.addFault(*parseSimFault(c.fault));
        std::vector<std::string> shown;
        FlashResult r =
            SendFlashImage(usb, pattern(200), [&](const FlashStep& t) { shown.push_back(t.report); });
        EXPECT_EQ(r.failure, c.failure) << c.fault;
        EXPECT_EQ(r.controllerChecksum, 0) << c.fault;
        EXPECT_EQ(r.checksum, FlashChecksum(pattern(200)));
        if (c.failure.empty())
            EXPECT_EQ(shown.back(), "Flash code: 200 bytes sent") << c.fault;
        else
            EXPECT_TRUE(shown.empty()) << c.fault;
        usb.CloseLink();
    }
}

// The window and the command-line tool judge a whole transfer by one rule: the checksums agree, or the
// user is told plainly that they differ, with both numbers and what to do.
TEST_F(TftFlashLink, TheVerdictComparesBothChecksums) {
    struct Case {
        const char* fault;
        bool agree;
    } cases[] = {{"", true}, {"CFG_F:short=1", false}, {"CFG_F:noreply", false}};
    for (const Case& c : cases) {
        SimFtdiDriver& s = connected();
        if (*c.fault)
            s.addFault(*parseSimFault(c.fault));
        const FlashResult r = SendFlashImage(usb, pattern(200), {});
        EXPECT_EQ(FlashChecksumsAgree(r), c.agree) << c.fault;
        const std::string verdict = FlashChecksumVerdict(r);
        if (c.agree) {
            EXPECT_EQ(verdict, FlashChecksumsAgreeText);
        } else {
            EXPECT_EQ(verdict.rfind("The checksums differ (" + std::to_string(FlashChecksum(pattern(200))) +
                                        " sent, 0 back from Kelvox): ",
                                    0),
                      0u)
                << verdict;
            EXPECT_NE(verdict.find("Program the file again."), std::string::npos);
        }
        usb.CloseLink();
    }
    // A transfer that was cancelled or never began has no checksums to agree.
    FlashResult cancelled;
    cancelled.cancelled = true;
    FlashResult failed;
    failed.failure = FlashNoHeaderText;
    EXPECT_FALSE(FlashChecksumsAgree(cancelled));
    EXPECT_FALSE(FlashChecksumsAgree(failed));
}

} // namespace tarnix::test
