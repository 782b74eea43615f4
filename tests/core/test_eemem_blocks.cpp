// The thirteen EEPROM blocks byte by byte: where each field of the settings image lies, how wide it
// travels, and what comes back.
#include "base/Text.h"
#include "controller/EememBlocks.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <functional>

using namespace tarnix;

namespace {

using B = EememBlockId;

// Formats n bytes of a packed block, starting at offset at, as spaced hex text such as "2C 01", so
// expectations read the same as the wire bytes.
std::string hexAt(const EememBytes& b, size_t at, size_t n) {
    return hexBytes(b.data() + at, n);
}

} // namespace

// The Config block is 124 bytes and multi-byte fields go low byte first. For example, the default
// ddsclock of 175000000 is 0x0A6E49C0, which gives the leading bytes C0 49 6E 0A.
TEST(EememBlocks, DefaultConfigurationBlockStartsWithTheClockAndOffsets) {
    const EememBytes b = PackEememBlock(B::Config, EememIniData_type());
    ASSERT_EQ(b.size(), 124u);
    EXPECT_EQ(hexAt(b, 0, 12), "C0 49 6E 0A 18 0C A4 00 A4 16 A4 00");
    // encoders and pots, then the option bytes, then the touch calibration low byte first
    EXPECT_EQ(hexAt(b, 12, 10), "16 0B 3D 3E 51 5B 52 33 48 4D");
    // Bytes 74 to 85 run from 44CWmode to MoxTimeout. MoxTimeout sits at 84 as two bytes, so its
    // default of 5 shows as "05 00".
    EXPECT_EQ(hexAt(b, 74, 12), "02 00 01 01 FF 50 1E 00 00 00 05 00");
    // These are four 16-bit touch calibration values from TouchCalLeft at 86 to TouchCalBottom at
    // 92. The last pair, 93 03, is 0x0393 = 915.
    EXPECT_EQ(hexAt(b, 86, 8), "C8 00 48 03 A8 00 93 03");
}

// Each row changes one field of a default image and finds it at its place with its width; the block
// unpacked into a fresh image gives that field back.
TEST(EememBlocks, EveryFieldAtItsPlace) {
    // set changes one field of a default image. at and bytes give where that field must appear in
    // the packed block and what it must hold there.
    struct Case {
        const char* what;
        B block;
        std::function<void(EememIniData_type&)> set;
        size_t at;
        const char* bytes;
    };
    // The PcaTasks block keeps all 8 operation bytes at 0..7, then the groups at 8..15, then the
    // addresses at 16..23, then the 16-bit data words from 24. Task 8's word is at 24 + 2 × 7 =
    // 38, written low byte first, so 0xFF00 becomes "00 FF".
    const Case cases[] = {
        {"ddsclock", B::Config, [](auto& d) { d.ddsclock = 400000000; }, 0, "00 84 D7 17"},
        {"usboffset", B::Config, [](auto& d) { d.usboffset = 9001500; }, 8, "1C 5A 89 00"},
        {"encoder8", B::Config, [](auto& d) { d.encoder[7] = 99; }, 19, "63"},
        {"potB", B::Config, [](auto& d) { d.potB = 0xAB; }, 21, "AB"},
        {"rxbuttonA", B::Config, [](auto& d) { d.rxbutton[0] = 7; }, 22, "07"},
        {"rxbuttonZ", B::Config, [](auto& d) { d.rxbutton[25] = 8; }, 47, "08"},
        {"txbuttonA", B::Config, [](auto& d) { d.txbutton[0] = 9; }, 48, "09"},
        {"txbuttonZ", B::Config, [](auto& d) { d.txbutton[25] = 10; }, 73, "0A"},
        {"44CWmode", B::Config, [](auto& d) { d._44CWmode = 3; }, 74, "03"},
        {"MenuTimeout", B::Config, [](auto& d) { d.MenuTimeout = 45; }, 83, "2D"},
        {"MoxTimeout 300", B::Config, [](auto& d) { d.MoxTimeout = 300; }, 84, "2C 01"},
        {"TouchCalLeft", B::Config, [](auto& d) { d.TouchCalLeft = 0x1234; }, 86, "34 12"},
        {"TouchCalBottom 915", B::Config, [](auto& d) { d.TouchCalBottom = 915; }, 92, "93 03"},
        {"rxtouchpad1", B::Config, [](auto& d) { d.rxtouchpad[0] = 0x11; }, 94, "11"},
        {"rxtouchpad15", B::Config, [](auto& d) { d.rxtouchpad[14] = 0x12; }, 108, "12"},
        {"txtouchpad1", B::Config, [](auto& d) { d.txtouchpad[0] = 0x13; }, 109, "13"},
        {"txtouchpad15", B::Config, [](auto& d) { d.txtouchpad[14] = 0x14; }, 123, "14"},
        {"cwoffset", B::CwOffset, [](auto& d) { d.cwoffset = 700; }, 0, "BC 02 00 00"},
        {"cwoffsetenable", B::CwOffset, [](auto& d) { d.cwoffsetenable = 1; }, 4, "01"},
        {"mem68 slot 6", B::Mem68,
         [](auto& d) {
             // Slot 6 of mem68 starts at 5 × 8 = 40. Its frequency 14060000 = 0x00D689E0 fills
             // four bytes low first, and each of the four small fields takes one byte.
             d.mem68[5] = {14060000, 3, 1, 0, 2};
         },
         40, "E0 89 D6 00 03 01 00 02"},
        {"poweron", B::Vfo,
         [](auto& d) {
             d.poweron = {7100000, 1, 0, 1, 3};
         },
         0, "60 56 6C 00 01 00 01 03"},
        {"VFO7", B::Vfo,
         [](auto& d) {
             // The VFO block holds poweron first, so vfo[k] starts at 8 × (k + 1). VFO7 is at 56,
             // and 28500000 = 0x01B2E020.
             d.vfo[6] = {28500000, 1, 1, 0, 1};
         },
         56, "20 E0 B2 01 01 01 00 01"},
        // operations, then groups, then addresses, then data words
        {"task 1 operation", B::PcaTasks, [](auto& d) { d.PCA9555tasks[0].Operation = 11; }, 0, "0B"},
        {"task 8 group", B::PcaTasks, [](auto& d) { d.PCA9555tasks[7].Group = 5; }, 15, "05"},
        {"task 1 address", B::PcaTasks, [](auto& d) { d.PCA9555tasks[0].Address = 7; }, 16, "07"},
        {"task 8 data word", B::PcaTasks, [](auto& d) { d.PCA9555tasks[7].Dataword = 0xFF00; }, 38, "00 FF"},
        {"BPF type", B::I2cOptions, [](auto& d) { d.PCA9555BpfType = 2; }, 0, "02"},
        {"roofer switch", B::I2cOptions, [](auto& d) { d.IniWelkin_RooferSwitchEnable = 1; }, 6, "01"},
        {"mixer DAC", B::I2cOptions, [](auto& d) { d.IniWelkin_MixerDAC = 2048; }, 7, "00 08"},
        {"squarer DAC", B::I2cOptions, [](auto& d) { d.IniWelkin_SquarerDAC = 1900; }, 9, "6C 07"},
        {"EnablePCA9555 after the DACs", B::I2cOptions, [](auto& d) { d.EnablePCA9555 = 0; }, 11, "00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EememIniData_type img;
        c.set(img);
        const EememBytes b = PackEememBlock(c.block, img);
        // n hex bytes written with single spaces take 3n − 1 characters, so n = (length + 1) / 3.
        // For example, "2C 01" has length 5, which gives 2.
        const size_t n = (std::string(c.bytes).size() + 1) / 3;
        EXPECT_EQ(hexAt(b, c.at, n), c.bytes);
        // The block is unpacked into a fresh default image. If the result equals img, the changed
        // field came back and no other field was disturbed.
        EememIniData_type back;
        UnpackEememBlock(c.block, b.data(), back);
        EXPECT_EQ(back, img);
    }
}

TEST(EememBlocks, OnlyTheLowBitsOfAFieldTravel) {
    EememIniData_type img;
    img.MoxTimeout = 0x12345;   // 16 bits
    img.rxbutton[3] = 0x1FF;    // 8 bits
    img.vfo[0].Mode = 258;      // 8 bits
    img.cwoffsetenable = 0x101; // 8 bits
    EememIniData_type back;
    // Each block is packed and then unpacked into the same image, so the truncation of all four
    // fields is checked in one pass.
    for (B id : {B::Config, B::Vfo, B::CwOffset})
        UnpackEememBlock(id, PackEememBlock(id, img).data(), back);
    // A 16-bit field keeps only its low 16 bits: 0x12345 becomes 0x2345. Likewise 0x1FF becomes
    // 0xFF, 258 becomes 2 and 0x101 becomes 1.
    EXPECT_EQ(back.MoxTimeout, 0x2345);
    EXPECT_EQ(back.rxbutton[3], 0xFF);
    EXPECT_EQ(back.vfo[0].Mode, 2);
    EXPECT_EQ(back.cwoffsetenable, 1);
}

TEST(EememBlocks, UnpackingZeroExtendsAndReadsFrequenciesUnsigned) {
    EememBytes b(124, 0xFF);
    EememIniData_type img;
    UnpackEememBlock(B::Config, b.data(), img);
    EXPECT_EQ(img.ddsclock, -1); // 0xFFFFFFFF in the image's signed field
    // One-byte fields zero-extend, so 0xFF reads as 255 and not −1. Two 0xFF bytes read as 65535.
    EXPECT_EQ(img.encoder[0], 255);
    EXPECT_EQ(img.MoxTimeout, 65535);
    EXPECT_EQ(img.txtouchpad[14], 255);
}

// The controller's stacks hold 60 m as their third slot; the image holds 6 m as its last, which never
// travels.
TEST(EememBlocks, BandStackSlotsFollowTheControllersBandOrder) {
    EememIniData_type img;
    for (int band = 0; band < BandCount; ++band)
        img.bandssb[band] = {1000000 * (band + 1), band % 4, 1, 1, 2};
    const EememBytes b = PackEememBlock(B::BandSsb, img);
    ASSERT_EQ(b.size(), 80u);
    // controller slot -> image band (-1: the 60 m slot, which the image does not hold: a valid 60 m
    // entry, never zeros)
    const int bandOfSlot[10] = {0, 1, -1, 2, 3, 4, 5, 6, 7, 8};
    // Controller slot s is the eight bytes at 8 × s. Slot 2, at bytes 16..23, is the 60 m slot.
    for (int s = 0; s < 10; ++s) {
        SCOPED_TRACE(s);
        if (bandOfSlot[s] < 0)
            EXPECT_EQ(GetFmSlot(b.data() + 8 * s), DefaultSixtyMetreSlot(B::BandSsb));
        else
            EXPECT_EQ(GetFmSlot(b.data() + 8 * s), img.bandssb[bandOfSlot[s]]);
    }
    // Given the controller's own 60 m slots, those go back instead, each to its stack.
    EememSixtyMetre own = EememSixtyMetreDefaults();
    // Each stack's read block is filled with 0x10 plus that stack's index. TakeSixtyMetreSlot
    // keeps that stack's 60 m slot in own, and the later checks show 0x11 for BandSsb and 0x12 for
    // BandCw.
    for (B stack : {B::BandLast, B::BandSsb, B::BandCw}) {
        EememBytes read(80, static_cast<uint8_t>(0x10 + EememStackIndex(stack)));
        TakeSixtyMetreSlot(stack, read.data(), own);
    }
    EXPECT_TRUE(own.allFromController());
    EXPECT_EQ(hexAt(PackEememBlock(B::BandSsb, img, &own), 16, 8), "11 11 11 11 11 11 11 11");
    EXPECT_EQ(hexAt(PackEememBlock(B::BandCw, img, &own), 16, 8), "12 12 12 12 12 12 12 12");
    // Giving own to a block that is not a band stack changes nothing in the packed bytes.
    EXPECT_EQ(PackEememBlock(B::Mem67, img, &own), PackEememBlock(B::Mem67, img)); // other blocks: no change

    // Coming back, the 60 m slot is ignored and the image keeps its own 6 m slot.
    EememBytes fromController = b;
    // The 60 m slot is overwritten with 0x77 so that any leak of it into the image would show.
    for (int i = 16; i < 24; ++i)
        fromController[static_cast<size_t>(i)] = 0x77;
    EememIniData_type back;
    // A default image's 6 m slot is recorded before unpacking, to show later that unpacking leaves
    // it unchanged.
    const FmSlot sixMetre = back.bandssb[Band6m];
    UnpackEememBlock(B::BandSsb, fromController.data(), back);
    for (int band = 0; band < Band6m; ++band)
        EXPECT_EQ(back.bandssb[band], img.bandssb[band]) << band;
    EXPECT_EQ(back.bandssb[Band6m], sixMetre);
    // Unpacking BandSsb writes only into bandssb and leaves bandlast at its defaults.
    EXPECT_EQ(back.bandlast, EememIniData_type().bandlast);
}

TEST(EememBlocks, LabelsAreElevenCharactersAndANul) {
    struct Case {
        std::string label;
        const char* slot; // the 12 bytes sent
        std::string back;
    } cases[] = {
        {"", "00 00 00 00 00 00 00 00 00 00 00 00", ""},
        {"PTT", "50 54 54 00 00 00 00 00 00 00 00 00", "PTT"},
        {"ABCDEFGHIJK", "41 42 43 44 45 46 47 48 49 4A 4B 00", "ABCDEFGHIJK"},
        {"ABCDEFGHIJKLMNO", "41 42 43 44 45 46 47 48 49 4A 4B 00", "ABCDEFGHIJK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EememIniData_type img;
        // Task 7 (index 6) has its label slot at 6 × 12 = 72. Anything past 11 characters is cut
        // and byte 12 is always a NUL.
        img.PCA9555tasks[6].Label = c.label;
        const EememBytes b = PackEememBlock(B::PcaLabels, img);
        ASSERT_EQ(b.size(), 96u);
        EXPECT_EQ(hexAt(b, 72, 12), c.slot);
        // Task 8 is untouched, so it keeps its default label.
        EXPECT_EQ(hexAt(b, 84, 12), "50 43 41 2D 39 35 35 35 00 00 00 00"); // task 8: "PCA-9555"
        EememIniData_type back;
        UnpackEememBlock(B::PcaLabels, b.data(), back);
        EXPECT_EQ(back.PCA9555tasks[6].Label, c.back);
    }
    // A slot from the controller without a NUL gives 11 characters; the 12th byte is no character.
    EememBytes b(96, 0);
    // The first 12-byte slot is filled with letters and has no NUL. Only 11 of them become the
    // label.
    for (size_t i = 0; i < 12; ++i)
        b[i] = static_cast<uint8_t>('a' + i);
    EememIniData_type img;
    UnpackEememBlock(B::PcaLabels, b.data(), img);
    EXPECT_EQ(img.PCA9555tasks[0].Label, "abcdefghijk");
    // The next slot is all zeros, so its label is empty.
    EXPECT_EQ(img.PCA9555tasks[1].Label, "");
}

// Byte 23 holds the offset as a signed count of half hours, cut toward zero. For example, 1.75 h
// is 3.5 halves, which gives 3 and reads back as "1.5". Likewise −0.75 gives −1 (0xFF), which
// reads back as "−0.5".
TEST(EememBlocks, LocalTimeOffsetTravelsInHalfHours) {
    struct Case {
        const char* text;
        uint8_t byte;
        const char* back;
    } cases[] = {
        {"0", 0x00, "0"},      {"1", 0x02, "1"},        {"5.5", 0x0B, "5.5"}, {"-3.5", 0xF9, "-3.5"},
        {"1.75", 0x03, "1.5"}, {"-0.75", 0xFF, "-0.5"}, {"12", 0x18, "12"},   {" +2 ", 0x04, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EememIniData_type img;
        img.LocalTimeOffset = c.text;
        // MixerAddress must come back as 3 after bytes 12..22 are overwritten, so it is stored
        // outside that range.
        img.IniWelkin_MixerAddress = 3;
        EememBytes b = PackEememBlock(B::I2cOptions, img);
        ASSERT_EQ(b.size(), 24u);
        EXPECT_EQ(b[23], c.byte);
        EXPECT_EQ(hexAt(b, 12, 11), "00 00 00 00 00 00 00 00 00 00 00");
        // Bytes 12 to 22 are sent as zeros whatever the controller held there.
        std::fill(b.begin() + 12, b.begin() + 23, 0xEE);
        EememIniData_type back;
        UnpackEememBlock(B::I2cOptions, b.data(), back);
        EXPECT_EQ(back.LocalTimeOffset, c.back);
        EXPECT_EQ(back.IniWelkin_MixerAddress, 3);
    }
}

TEST(EememBlocks, NegativeOrUnreadableValuesAreNamed) {
    struct Case {
        const char* what;
        std::function<void(EememIniData_type&)> set;
        const char* section; // nullptr: nothing to refuse
        const char* key;
        const char* reason;
    } cases[] = {
        {"defaults", [](auto&) {}, nullptr, nullptr, nullptr},
        // The 32-bit fields hold four bytes, any four (a typed negative is refused from the file's text).
        {"a clock of FF FF FF FF", [](auto& d) { d.ddsclock = -1; }, nullptr, nullptr, nullptr},
        {"a 40 m frequency above 2^31", [](auto& d) { d.bandlast[2].Freq = -7040000; }, nullptr, nullptr,
         nullptr},
        {"negative colour of VFO 3", [](auto& d) { d.vfo[2].Colour = -2; }, "vfo", "VFO3Colour",
         "is negative"},
        {"negative 6 m slot: never sent", [](auto& d) { d.bandcw[Band6m].Freq = -5; }, nullptr, nullptr,
         nullptr},
        {"negative hours are fine", [](auto& d) { d.LocalTimeOffset = "-5"; }, nullptr, nullptr, nullptr},
        {"hours that are no number", [](auto& d) { d.LocalTimeOffset = "UTC+1"; }, "RTC", "LocalTimeOffset",
         "is not a number of hours"},
        {"a label that starts with a minus", [](auto& d) { d.PCA9555tasks[0].Label = "-Ant"; }, nullptr,
         nullptr, nullptr},
        {"the first in file order wins", [](auto& d) { d.SoftwareFlywheel = -1, d.encoder[1] = -3; },
         "encoderparams", "encoder2", "is negative"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EememIniData_type img;
        c.set(img);
        // An empty result means the image can be uploaded. Otherwise the result names one
        // offending section and key and the reason.
        auto p = EememUploadProblem(img);
        // Cases without a section expect no problem at all.
        if (!c.section) {
            EXPECT_FALSE(p) << p->key;
            continue;
        }
        // In the last case both SoftwareFlywheel and encoder[1] are negative, but only encoder2 is
        // reported. A single problem is returned, the first one met.
        ASSERT_TRUE(p);
        EXPECT_EQ(p->section, c.section);
        EXPECT_EQ(p->key, c.key);
        EXPECT_EQ(p->reason, c.reason);
    }
}
