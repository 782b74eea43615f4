// Saving the controller's user configuration into "KelvoxEemem.ini" and loading it back, against the
// simulated controller: the blocks in order with their pauses, the failures that stop a transfer, and
// the backups a save keeps of the file it replaces.
#include "LinkTestSupport.h"
#include "base/ByteOrder.h"
#include "base/Files.h"
#include "base/ProfileIni.h"
#include "base/Text.h"
#include "controller/EememTransfer.h"
#include "link/LinkTrace.h"
#include "sim/SimFault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

using namespace tarnix;
namespace fs = std::filesystem;

namespace {

class EememTransferTest : public test::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        connected();
        clock.clear();
        dir = fs::temp_directory_path() / ("tarnix-eemem-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ini = (dir / "KelvoxEemem.ini").string();
    }
    void TearDown() override {
        fs::remove_all(dir);
        LinkTest::TearDown();
    }
    SimController& controller() { return sim->controller(0); }
    const Bytes& stored(const char* block) { return controller().state().eeprom.at(block); }
    std::vector<std::string> backups() const {
        std::vector<std::string> v;
        if (fs::exists(dir / "Backups"))
            for (const auto& e : fs::directory_iterator(dir / "Backups"))
                v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }

    fs::path dir;
    std::string ini;
};

// The simulator's name of each block, in transfer order.
const char* const kSimBlocks[EememBlockCount] = {"config",   "cwoffset",  "bandlast",  "bandssb", "bandcw",
                                                 "mem67",    "mem68",     "mem69",     "mem60",   "vfo",
                                                 "i2ctasks", "i2clabels", "i2coptions"};

// 2026-12-12 14:40:05 local time, plus seconds.
std::time_t at(int seconds) {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 12;
    t.tm_hour = 14;
    t.tm_min = 40;
    t.tm_sec = 5 + seconds;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

} // namespace

TEST_F(EememTransferTest, LoadWithoutAFileSendsTheDefaults) {
    EememIniData_type img;
    img.ddsclock = 1; // changed only in memory: the file (here: none) wins
    Bytes sixty[3];
    for (int i = 0; i < 3; ++i)
        sixty[i].assign(stored(kSimBlocks[2 + i]).begin() + 16, stored(kSimBlocks[2 + i]).begin() + 24);
    auto o = EememLoadFromFile(usb, img, ini);
    ASSERT_EQ(o.status, EememLoadOutcome::Status::Loaded);
    EXPECT_EQ(o.transfer.blocksDone, EememBlockCount);
    EXPECT_EQ(img, EememIniData_type());
    EXPECT_EQ(hexBytes(stored("config").data(), 4), "C0 49 6E 0A");
    EXPECT_TRUE(o.sixty.allFromController());
    for (int i = 0; i < EememBlockCount; ++i)
        EXPECT_EQ(stored(kSimBlocks[i]),
                  PackEememBlock(eememBlocks()[static_cast<size_t>(i)].id, img, &o.sixty))
            << kSimBlocks[i];
    // The band stacks' 60 m slots are the controller's own, sent back as they were.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Bytes(stored(kSimBlocks[2 + i]).begin() + 16, stored(kSimBlocks[2 + i]).begin() + 24),
                  sixty[i]);
    // The three band stacks read first (300 ms each), then a second after every block but the last.
    std::vector<int> pauses{300, 300, 300};
    pauses.insert(pauses.end(), 12, 1000);
    EXPECT_EQ(clock.pauses(), pauses);
    EXPECT_FALSE(fileExists(ini));
}

// A controller whose memory was never written holds FF FF FF FF in every 32-bit field (clock, offsets,
// every frequency). Saved, it reads 4294967295 in the file, and loading that file puts every byte
// back: the file refuses nothing, and a read-back of every block matches what was sent.
TEST_F(EememTransferTest, NeverWrittenMemorySavesAndLoadsBackWhole) {
    auto ff = [&](const char* block, size_t at) {
        Bytes& b = controller().eeprom(block);
        std::fill_n(b.begin() + static_cast<long>(at), 4, 0xFF);
    };
    for (size_t at : {0, 4, 8})
        ff("config", at);
    ff("cwoffset", 0);
    for (const char* stack : {"bandlast", "bandssb", "bandcw"})
        for (size_t slot = 0; slot < 10; ++slot)
            ff(stack, 8 * slot);
    for (const char* group : {"mem67", "mem68", "mem69", "mem60"})
        for (size_t slot = 0; slot < 6; ++slot)
            ff(group, 8 * slot);
    for (size_t slot = 0; slot < 8; ++slot)
        ff("vfo", 8 * slot);
    const auto original = controller().state().eeprom;

    EememIniData_type img;
    ASSERT_EQ(EememSaveToFile(usb, img, ini, at(0)).status, EememSaveOutcome::Status::Saved);
    const std::string text = *readFile(ini);
    for (const char* line : {"ddsclock=4294967295", "lsboffset=4294967295", "usboffset=4294967295",
                             "cwoffset=4294967295", "Last160mFreq=4294967295", "CW10mFreq=4294967295",
                             "Mem6066Freq=4294967295", "PowerOnFreq=4294967295", "VFO7Freq=4294967295"})
        EXPECT_NE(text.find(std::string(line) + "\r\n"), std::string::npos) << line;
    EXPECT_EQ(text.find("=-"), std::string::npos);

    // The controller forgets everything but its 60 m entries, which the file does not hold.
    for (const char* block : kSimBlocks) {
        Bytes& b = controller().eeprom(block);
        const Bytes keep = b;
        std::fill(b.begin(), b.end(), 0);
        if (std::string_view(block).starts_with("band"))
            std::copy_n(keep.begin() + 16, 8, b.begin() + 16);
    }
    EememIniData_type loaded;
    const EememLoadOutcome o = EememLoadFromFile(usb, loaded, ini);
    ASSERT_EQ(o.status, EememLoadOutcome::Status::Loaded) << (o.problem ? EememRefusalText(*o.problem) : "");
    EXPECT_EQ(loaded, img);
    for (int i = 0; i < EememBlockCount; ++i) {
        EXPECT_EQ(stored(kSimBlocks[i]), original.at(kSimBlocks[i])) << kSimBlocks[i];
        EememBytes back;
        ASSERT_TRUE(EememReadBlock(usb, eememBlocks()[static_cast<size_t>(i)].id, back));
        EXPECT_EQ(back, o.sent[static_cast<size_t>(i)]) << kSimBlocks[i];
    }
}

// The 32-bit fields read in either form: the unsigned one files are written in, and the signed one
// older files hold for the same bytes when those are FF FF FF FF. Any other negative is a typed
// negative frequency, which a load refuses by name; a text that is no 32-bit number reads as the
// default, and a load refuses it too rather than send that default.
TEST_F(EememTransferTest, ThirtyTwoBitFieldsReadInEitherForm) {
    struct Case {
        const char* text;
        const char* bytes;  // the LSB offset's four bytes in the configuration block
        const char* reason; // nullptr: loaded
    } cases[] = {
        {"4294967295", "FF FF FF FF", nullptr},
        {"-1", "FF FF FF FF", nullptr},
        {"2147483648", "00 00 00 80", nullptr},
        {"10751000", "18 0C A4 00", nullptr},
        {"-25", "E7 FF FF FF", "is negative"},
        {"-2147483648", "00 00 00 80", "is negative"},
        {"4294967296", "18 0C A4 00", "is larger than 4294967295, the most 32 bits hold"},
        {"12.5", "18 0C A4 00", "is not a whole decimal number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(writeFileAtomic(ini, std::string("[rfconfig]\nlsboffset=") + c.text + "\n"));
        EememIniData_type img;
        ReadEememIni(img, ini);
        EXPECT_EQ(hexBytes(PackEememBlock(EememBlockId::Config, img).data() + 4, 4), c.bytes);
        // Written back (another window's save), a form of the same bytes keeps its line as it was: a
        // typed negative stays one, and so does a text that was no value (never the default instead).
        ASSERT_TRUE(WriteEememIni(img, ini));
        EXPECT_NE(readFile(ini)->find(std::string("lsboffset=") + c.text + "\n"), std::string::npos)
            << *readFile(ini);
        const int commands = controller().commandsDone();
        const EememLoadOutcome o = EememLoadFromFile(usb, img, ini);
        if (c.reason) {
            ASSERT_EQ(o.status, EememLoadOutcome::Status::Refused);
            EXPECT_EQ(EememRefusalText(*o.problem),
                      std::string("Nothing was sent to Kelvox: lsboffset=") + c.text +
                          " in section [rfconfig] of KelvoxEemem.ini " + c.reason + ".");
            EXPECT_EQ(controller().commandsDone(), commands);
        } else {
            ASSERT_EQ(o.status, EememLoadOutcome::Status::Loaded);
            EXPECT_EQ(hexBytes(stored("config").data() + 4, 4), c.bytes);
        }
    }
}

// A load sends each band stack's 60 m slot back as the controller holds it; a stack that cannot be
// read gets the named default, and the note says which.
TEST_F(EememTransferTest, LoadKeepsTheControllersOwnSixtyMetreEntries) {
    const std::string demo = std::string(TARNIX_DEMO_DIR) + "/KelvoxEemem.ini";
    struct Case {
        const char* fault;
        std::array<bool, 3> read;
        const char* note;
    } cases[] = {
        {nullptr, {true, true, true}, ""},
        {"S_STK_S:noreply", {true, false, true}, "band stacks: SSB)"},
        {"S_STK_L:short=8", {false, true, true}, "band stacks: last used)"},
        {"S_STK_C:noreply", {true, true, false}, "band stacks: CW)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "no fault");
        TearDown();
        SetUp();
        Bytes own[3];
        for (int i = 0; i < 3; ++i) {
            Bytes& b = controller().eeprom(kSimBlocks[2 + i]);
            putLe32(&b[16], 5357000 + 1000 * static_cast<uint32_t>(i)); // the radio's own, one per stack
            b[20] = 1;
            b[21] = 1;
            b[22] = 0;
            b[23] = 3;
            own[i].assign(b.begin() + 16, b.begin() + 24);
        }
        if (c.fault)
            sim->addFault(*parseSimFault(c.fault));
        EememIniData_type img;
        const EememLoadOutcome o = EememLoadFromFile(usb, img, demo);
        ASSERT_EQ(o.status, EememLoadOutcome::Status::Loaded);
        const EememBlockId stacks[] = {EememBlockId::BandLast, EememBlockId::BandSsb, EememBlockId::BandCw};
        for (int i = 0; i < 3; ++i) {
            const Bytes& b = stored(kSimBlocks[2 + i]);
            Bytes expected(8);
            PutFmSlot(expected.data(), DefaultSixtyMetreSlot(stacks[i]));
            if (c.read[static_cast<size_t>(i)])
                expected = own[i];
            EXPECT_EQ(hexBytes(&b[16], 8), hexBytes(expected.data(), 8)) << kSimBlocks[2 + i];
            // The other slots are the file's.
            const EememBytes packed = PackEememBlock(stacks[i], img);
            EXPECT_TRUE(std::equal(b.begin(), b.begin() + 16, packed.begin()));
            EXPECT_TRUE(std::equal(b.begin() + 24, b.end(), packed.begin() + 24));
        }
        const std::string note = EememSixtyMetreNote(o.sixty);
        EXPECT_EQ(note.empty(), std::string(c.note).empty());
        EXPECT_NE(note.find(c.note), std::string::npos) << note;
    }
    // The defaults are 60 m channels in the controller's wire form.
    Bytes ssb(8), cw(8);
    PutFmSlot(ssb.data(), DefaultSixtyMetreSlot(EememBlockId::BandSsb));
    PutFmSlot(cw.data(), DefaultSixtyMetreSlot(EememBlockId::BandCw));
    EXPECT_EQ(hexBytes(ssb.data(), 8), "6C 73 52 00 01 00 01 01"); // 5,403,500 Hz USB
    EXPECT_EQ(hexBytes(cw.data(), 8), "34 B2 50 00 02 00 01 01");  // 5,288,500 Hz CW
}

TEST_F(EememTransferTest, DemoFileComesBackThroughTheController) {
    const std::string demo = std::string(TARNIX_DEMO_DIR) + "/KelvoxEemem.ini";
    EememIniData_type sent;
    ASSERT_EQ(EememLoadFromFile(usb, sent, demo).status, EememLoadOutcome::Status::Loaded);

    clock.clear();
    EememIniData_type img; // defaults: every block must overwrite what it holds
    auto o = EememSaveToFile(usb, img, ini, at(0));
    ASSERT_EQ(o.status, EememSaveOutcome::Status::Saved);
    // 50 ms for the configuration and CW offset blocks, 300 ms for the eleven others.
    std::vector<int> pauses{50, 50};
    pauses.insert(pauses.end(), 11, 300);
    EXPECT_EQ(clock.pauses(), pauses);

    // Everything but the 6 m slots, which never travel and are never written.
    EememIniData_type expected = sent;
    const EememIniData_type defaults;
    expected.bandlast[Band6m] = defaults.bandlast[Band6m];
    expected.bandssb[Band6m] = defaults.bandssb[Band6m];
    expected.bandcw[Band6m] = defaults.bandcw[Band6m];
    EXPECT_EQ(img, expected);
    EememIniData_type written;
    ReadEememIni(written, ini);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(EememSaveMessage(o), EememSavedText); // there was no file to back up
    EXPECT_TRUE(backups().empty());
}

TEST_F(EememTransferTest, ShortReplyStopsTheSaveAndLeavesTheFileAlone) {
    ASSERT_TRUE(writeFileAtomic(ini, "; mine\n[rfconfig]\nddsclock=123\n"));
    putLe32(controller().eeprom("config").data(), 0x0A6E4901);
    putLe32(controller().eeprom("mem68").data(), 3560123);
    putLe32(controller().eeprom("mem69").data(), 4444444);
    sim->addFault(*parseSimFault("S_STK_9:short=8")); // 40 of 48 bytes

    EememIniData_type img;
    auto o = EememSaveToFile(usb, img, ini, at(0));
    EXPECT_EQ(o.status, EememSaveOutcome::Status::TransferFailed);
    EXPECT_EQ(o.transfer.blocksDone, 7); // configuration, CW offset, three stacks, mem67, mem68
    EXPECT_EQ(eememBlocks()[7].saveCommand, "$$$S_STK_9");
    EXPECT_EQ(img.ddsclock, 0x0A6E4901);
    EXPECT_EQ(img.mem68[0].Freq, 3560123);
    EXPECT_EQ(img.mem69, EememIniData_type().mem69);
    EXPECT_EQ(img.vfo, EememIniData_type().vfo);
    EXPECT_EQ(*readFile(ini), "; mine\n[rfconfig]\nddsclock=123\n");
    EXPECT_TRUE(backups().empty());
    EXPECT_FALSE(fs::exists(dir / "Backups"));
    EXPECT_EQ(EememSaveMessage(o), EememSaveFailedText);
}

TEST_F(EememTransferTest, FailedWriteStopsTheLoad) {
    struct Case {
        const char* fault;
        int blocksDone;
    } cases[] = {{"L_STK_S:vanish", 3}, {"L_I2C_I:vanish=9", 12}, {"CFG_I:vanish=20", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        TearDown();
        SetUp();
        const Bytes vfoBefore = stored("vfo");
        sim->addFault(*parseSimFault(c.fault));
        EememIniData_type img;
        auto o = EememLoadFromFile(usb, img, ini);
        EXPECT_EQ(o.status, EememLoadOutcome::Status::TransferFailed);
        EXPECT_EQ(o.transfer.blocksDone, c.blocksDone);
        if (c.blocksDone < 10) {
            EXPECT_EQ(stored("vfo"), vfoBefore);
        }
    }
}

TEST_F(EememTransferTest, RefusedFileSendsNothing) {
    ASSERT_TRUE(writeFileAtomic(ini, "[vfo]\nVFO2Freq=-3500000\n"));
    const auto before = controller().state().eeprom;
    const int commands = controller().commandsDone();
    EememIniData_type img;
    auto o = EememLoadFromFile(usb, img, ini);
    ASSERT_EQ(o.status, EememLoadOutcome::Status::Refused);
    ASSERT_TRUE(o.problem);
    EXPECT_EQ(
        EememRefusalText(*o.problem),
        "Nothing was sent to Kelvox: VFO2Freq=-3500000 in section [vfo] of KelvoxEemem.ini is negative.");
    EXPECT_EQ(controller().state().eeprom, before);
    EXPECT_EQ(controller().commandsDone(), commands);
}

// A value in the file that its field cannot carry to the controller refuses the whole file by section,
// key and value before the link is used at all: the link trace gains not a line (no purge, no write,
// no pause) and the controller keeps what it had. A missing key still takes its default, and values
// at the ends of their fields' ranges load.
TEST_F(EememTransferTest, ValuesThatAreNoValueAreRefusedBeforeAnythingIsSent) {
    const std::string tracePath = (dir / "link.trace").string();
    auto inner = std::make_unique<SimFtdiDriver>(1);
    SimController& radio = inner->controller(0);
    usb.CloseLink();
    TracingFtdiDriver traced(std::move(inner), tracePath);
    ASSERT_TRUE(traced.ok());
    struct Unhook {
        TUsb& usb;
        ~Unhook() {
            if (usb.IsOpen)
                usb.CloseLink();
            usb.setDriver(nullptr);
        }
    } unhook{usb};
    usb.setDriver(&traced);
    ASSERT_TRUE(usb.CheckLink());
    auto traceLines = [&] { return splitLines(readFile(tracePath).value_or("")).size(); };

    struct Case {
        const char* section;
        const char* line;   // key=value as the file holds it
        const char* reason; // nullptr: the file loads
    } cases[] = {
        {"rfconfig", "ddsclock=3OOOOOOOO", "is not a whole decimal number"}, // letter O
        {"rfconfig", "ddsclock=", "has no value"},
        {"rfconfig", "ddsclock=\"\"", "has no value"},
        {"rfconfig", "ddsclock=4294967296", "is larger than 4294967295, the most 32 bits hold"},
        {"rfconfig", "ddsclock=99999999999999999999999", "is larger than 4294967295, the most 32 bits hold"},
        {"rfconfig", "ddsclock=3e8", "is not a whole decimal number"},
        {"rfconfig", "ddsclock=0x11E1A300", "is not a whole decimal number"},
        {"rfconfig", "ddsclock=175000000.0", "is not a whole decimal number"},
        {"rfconfig", "ddsclock=175 000 000", "is not a whole decimal number"},
        {"rfconfig", "usboffset=-10753700", "is negative"},
        {"rfconfig", "cwoffsetenable=256", "is larger than 255, the most a byte holds"},
        {"encoderparams", "potA=-1", "is negative"},
        {"rxbuttonassign", "rxbuttonC=1,5", "is not a whole decimal number"},
        {"ddsparams", "MoxTimeout=65536", "is larger than 65535, the most 16 bits hold"},
        {"touchpanel", "TouchCalTop=9l5", "is not a whole decimal number"},
        {"bandcw", "CW40mFreq=7.02e6", "is not a whole decimal number"},
        {"vfo", "VFO3Mode=4x", "is not a whole decimal number"},
        {"poweron", "PowerOnColour=300", "is larger than 255, the most a byte holds"},
        {"PCA9555tasks", "PCA9555_Task3_Address=257", "is larger than 255, the most a byte holds"},
        {"PCA9555tasks", "PCA9555_Task3_Dataword=70000", "is larger than 65535, the most 16 bits hold"},
        {"PCA9555tasks", "PCA9555_Task4_Group=-1", "is negative"},
        {"PCA9555tasks", "PCA9555_Task2_Operation=Set_Bits", "is not an operation name"},
        {"PCA9555tasks", "PCA9555_Task2_Operation=", "is not an operation name"},
        {"Welkin", "IniWelkin_MixerDAC=0x0800", "is not a whole decimal number"},
        {"I2CBPF", "EnablePCA9555=yes", "is not a whole decimal number"},
        {"RTC", "LocalTimeOffset=half past", "is not a number of hours"},
        // What loads: missing keys, blanks and a plus sign around a number, the ends of each range,
        // the older form of FF FF FF FF, and a 6 m slot (which never travels).
        {"rfconfig", "; nothing but a comment", nullptr},
        {"rfconfig", "ddsclock = +180000000 ", nullptr},
        {"rfconfig", "ddsclock=4294967295", nullptr},
        {"rfconfig", "lsboffset=-1", nullptr},
        {"rxbuttonassign", "rxbuttonZ=255", nullptr},
        {"ddsparams", "MoxTimeout=65535", nullptr},
        {"vfo", "VFO1Freq=0", nullptr},
        {"bandlast", "Last6mFreq=lots", nullptr},
        {"PCA9555tasks", "PCA9555_Task1_Operation=no_action", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The key in the middle of a file that is otherwise the demo's.
        const std::string demo = *readFile(std::string(TARNIX_DEMO_DIR) + "/KelvoxEemem.ini");
        ProfileIni file = ProfileIni::fromText(demo);
        const std::string line = c.line;
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            file.set(c.section, trim(line.substr(0, eq)), line.substr(eq + 1));
        ASSERT_TRUE(writeFileAtomic(ini, file.text()));
        const auto before = radio.state().eeprom;
        const size_t lines = traceLines();
        EememIniData_type img;
        const EememLoadOutcome o = EememLoadFromFile(usb, img, ini);
        if (!c.reason) {
            EXPECT_EQ(o.status, EememLoadOutcome::Status::Loaded)
                << (o.problem ? EememRefusalText(*o.problem) : "");
            continue;
        }
        ASSERT_EQ(o.status, EememLoadOutcome::Status::Refused);
        ASSERT_TRUE(o.problem);
        const std::optional<std::string> value =
            ProfileIni::fromText(file.text()).get(c.section, trim(line.substr(0, eq)));
        EXPECT_EQ(EememRefusalText(*o.problem), "Nothing was sent to Kelvox: " + trim(line.substr(0, eq)) +
                                                    "=" + value.value_or("?") + " in section [" + c.section +
                                                    "] of KelvoxEemem.ini " + c.reason + ".");
        EXPECT_TRUE(o.sent.empty());
        EXPECT_EQ(traceLines(), lines) << "the refused load used the link";
        EXPECT_EQ(radio.state().eeprom, before);
        // Read for a window, the image holds the key's default or its cut value; written back by a
        // window that saves other groups, the line stays as the user typed it.
        ASSERT_TRUE(WriteEememIni(img, ini));
        EXPECT_EQ(ProfileIni::fromText(*readFile(ini)).get(c.section, trim(line.substr(0, eq))) == value,
                  std::string(c.line).find("_Operation") == std::string::npos);
    }
}

// A file saved "UTF-8 with BOM" reads whole: its first section is not lost to the mark, so the load
// sends the file's clock rather than the default, and a save keeps the mark.
TEST_F(EememTransferTest, AFileWithAByteOrderMarkLoadsWhole) {
    const std::string text =
        "[rfconfig]\r\nddsclock=180000000\r\nlsboffset=9000000\r\n[vfo]\r\nVFO1Freq=7050000\r\n";
    ASSERT_TRUE(writeFileAtomic(ini, text));
    EememIniData_type plain;
    ReadEememIni(plain, ini);
    ASSERT_TRUE(writeFileAtomic(ini, "\xEF\xBB\xBF" + text));
    EememIniData_type img;
    const EememLoadOutcome o = EememLoadFromFile(usb, img, ini);
    ASSERT_EQ(o.status, EememLoadOutcome::Status::Loaded);
    EXPECT_EQ(img, plain);
    EXPECT_EQ(img.ddsclock, 180000000);
    EXPECT_EQ(hexBytes(stored("config").data(), 8), "00 95 BA 0A 40 54 89 00");

    ASSERT_EQ(EememSaveToFile(usb, img, ini, at(0)).status, EememSaveOutcome::Status::Saved);
    const std::string saved = *readFile(ini);
    EXPECT_EQ(saved.rfind("\xEF\xBB\xBF[rfconfig]\r\nddsclock=180000000\r\n", 0), 0u) << saved;
    EememIniData_type back;
    ReadEememIni(back, ini);
    EXPECT_EQ(back.vfo[0].Freq, 7050000);
}

TEST_F(EememTransferTest, SaveKeepsTheNewestTwentyBackups) {
    ASSERT_TRUE(writeFileAtomic(ini, "[RTC]\nLocalTimeOffset=first\n"));
    ASSERT_TRUE(makeFolders((dir / "Backups").string()));
    ASSERT_TRUE(writeFileAtomic((dir / "Backups" / "notes.txt").string(), "mine"));

    EememIniData_type img;
    auto o = EememSaveToFile(usb, img, ini, at(0));
    ASSERT_EQ(o.status, EememSaveOutcome::Status::Saved);
    EXPECT_EQ(fs::path(o.backupPath).filename(), "KelvoxEemem-20261212-144005.ini");
    EXPECT_EQ(*readFile(o.backupPath), "[RTC]\nLocalTimeOffset=first\n");
    EXPECT_EQ(EememSaveMessage(o),
              std::string(EememSavedText) +
                  "\r\nThe previous file was kept as Backups/KelvoxEemem-20261212-144005.ini");

    // A second save within the same second does not overwrite the first copy.
    o = EememSaveToFile(usb, img, ini, at(0));
    EXPECT_EQ(fs::path(o.backupPath).filename(), "KelvoxEemem-20261212-144005-2.ini");
    for (int s = 1; s <= 21; ++s)
        ASSERT_EQ(EememSaveToFile(usb, img, ini, at(s)).status, EememSaveOutcome::Status::Saved);

    auto names = backups();
    ASSERT_EQ(names.size(), 21u); // twenty copies and the user's own file
    EXPECT_EQ(names.front(), "KelvoxEemem-20261212-144007.ini");
    EXPECT_EQ(names[19], "KelvoxEemem-20261212-144026.ini");
    EXPECT_EQ(names.back(), "notes.txt");
}

// A copy killed while being written leaves its temporary under a dated name no later write repeats: the
// next save clears it away once it is old, and nothing else.
TEST_F(EememTransferTest, SaveClearsWhatKilledBackupCopiesLeft) {
    ASSERT_TRUE(writeFileAtomic(ini, "[RTC]\nLocalTimeOffset=first\n"));
    const fs::path folder = dir / "Backups";
    ASSERT_TRUE(makeFolders(folder.string()));
    const struct {
        const char* name;
        bool old;
        bool removed;
    } left[] = {
        {".KelvoxEemem-20261212-144001.ini.Ab12Cd", true, true},
        {".KelvoxEemem-20261212-144001-2.ini.Ef34Gh", true, true},
        {".KelvoxEemem-20261212-144002.ini.Ij56Kl", false, false}, // may be another save's, still running
        {".notes.txt.Mn78Op", true, false},                        // not a copy of ours
        {".KelvoxEemem-20261212-144003.ini.Qr9", true, false},     // not a temporary's name
    };
    for (const auto& l : left) {
        ASSERT_TRUE(writeFileAtomic((folder / l.name).string(), "half a copy"));
        if (l.old)
            fs::last_write_time(folder / l.name, fs::file_time_type::clock::now() - std::chrono::hours(2));
    }
    EememIniData_type img;
    ASSERT_EQ(EememSaveToFile(usb, img, ini, at(10)).status, EememSaveOutcome::Status::Saved);
    for (const auto& l : left)
        EXPECT_EQ(fs::exists(folder / l.name), !l.removed) << l.name;
}

TEST_F(EememTransferTest, BackupThatCannotBeMadeLeavesTheFile) {
    ASSERT_TRUE(writeFileAtomic(ini, "[rfconfig]\nddsclock=5\n"));
    ASSERT_TRUE(writeFileAtomic((dir / "Backups").string(), "a file where the folder should be"));
    EememIniData_type img;
    auto o = EememSaveToFile(usb, img, ini, at(0));
    EXPECT_EQ(o.status, EememSaveOutcome::Status::BackupFailed);
    EXPECT_EQ(*readFile(ini), "[rfconfig]\nddsclock=5\n");
    EXPECT_TRUE(startsWith(EememSaveMessage(o), std::string(EememSaveFailedText) + "\r\n"));
}
