#pragma once
// The controller's hardware configuration: one 96-byte block in its 24LC512 EEPROM, read with
// "$$$CFG_R" and written whole with "$$$CFG_W". The hardware window and tarnix-cli show the fields
// they know and write the block back with those fields replaced; every other byte goes back as read.
#include "link/CommandCatalogue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

class TUsb;

constexpr size_t HardwareBlockSize = static_cast<size_t>(command("$$$CFG_R").replyBytes); // 96
static_assert(HardwareBlockSize == static_cast<size_t>(command("$$$CFG_W").payloadBytes));
using HardwareBlock = std::array<uint8_t, HardwareBlockSize>;

// Byte offsets in the block.
namespace hw {
constexpr size_t Display = 0, Keypad = 1, TuningEncoder = 2, TouchPanel = 3;
constexpr size_t Multiplier = 4, MultiplierCheck = 5; // the check byte is the complement of the multiplier
constexpr size_t Options = 6;                         // bit 0 PWM meter, bit 3 nine BPF lines
constexpr size_t EepromBlock = 7;
constexpr size_t Callsign = 8, CallsignField = 11; // bytes 8..18
constexpr size_t Welcome1 = 19, WelcomeField = 29; // bytes 19..47
constexpr size_t Welcome2 = 48;                    // bytes 48..76
constexpr size_t MultipleDisplay = 77, MenuEncoder = 78, KeyMatrix = 79;
constexpr size_t Rtc = 80; // the clock chip in the low 4 bits
constexpr uint8_t PwmMeterBit = 0x01, NineBpfsBit = 0x08;
constexpr int MultiplierMin = 4, MultiplierMax = 20;
constexpr size_t CallsignMax = 10, WelcomeMax = 28; // characters kept before the NUL
constexpr size_t CallsignTyped = 8;                 // what the callsign box takes from the keyboard
} // namespace hw

// A field shown as a choice among items: the stored value is the item's index.
enum class HardwareChoice {
    Display,
    Keypad,
    TuningEncoder,
    TouchPanel,
    EepromBlock,
    MultipleDisplay,
    MenuEncoder,
    KeyMatrix,
    Rtc
};
constexpr int HardwareChoiceCount = 9;

struct HardwareChoiceInfo {
    HardwareChoice id;
    std::string_view control; // the window's combo box
    std::string_view field;   // tarnix-cli's name
    size_t byte;
    std::vector<std::string_view> items;
};
const std::array<HardwareChoiceInfo, HardwareChoiceCount>& hardwareChoices();
const HardwareChoiceInfo& hardwareChoice(HardwareChoice c);

// What the window's controls show of a block.
struct HardwareSettings {
    // Item index per choice (in hardwareChoices() order); -1: the stored value is not an item.
    std::array<int, HardwareChoiceCount> choice{};
    bool useMultiplier = false;
    int multiplier = hw::MultiplierMin;
    bool pwmMeter = false;
    bool nineBpfs = false;
    std::string callsign, welcome1, welcome2; // bytes, one character each

    int& at(HardwareChoice c) { return choice[static_cast<size_t>(c)]; }
    int at(HardwareChoice c) const { return choice[static_cast<size_t>(c)]; }
};

// The controls for a block just read. A multiplier whose check byte does not match, or that lies
// outside 4..20, is taken as unused, and the block itself is corrected to 0 and 0xFF.
HardwareSettings ShowHardwareBlock(HardwareBlock& block);
// The controls into the block. A choice without an item (-1) leaves its byte as read; the RTC keeps
// the high 4 bits of its byte, the options byte every bit but 0 and 3, each text the bytes after its
// NUL.
void CollectHardwareBlock(const HardwareSettings& s, HardwareBlock& block);
// The touch-panel choice applies to the 320x240 graphics panels only (display types 2 and 3).
bool TouchPanelApplies(int displayIndex);

// The text of a choice as the window shows it, or "(value N)" for a value that is no item.
std::string HardwareChoiceText(HardwareChoice c, const HardwareBlock& block);
// "field=value" lines of the settings a block shows (tarnix-cli hardware show).
std::vector<std::string> HardwareFieldLines(const HardwareBlock& block);
// Changes one field of the settings from a text: a choice by its index or its item text (without
// regard to case and surrounding spaces), the multiplier as 4..20 or "off", the PWM meter as 0 or 1,
// the texts up to the window's lengths. False with *error for an unknown field or a value it refuses.
bool SetHardwareField(HardwareSettings& s, std::string_view field, std::string_view value,
                      std::string* error);

// The program's texts.
inline constexpr const char* HardwareReadFailedText =
    "Failed to read Hardware Settings from Kelvox 24LC512 EEPROM";
inline constexpr const char* HardwareWrittenText =
    "Hardware settings written to Kelvox 24LC512 EEPROM\r\n Please check on Kelvox";
inline constexpr const char* HardwareWriteFailedText =
    "Writing Hardware Setting to Kelvox 24LC512 EEPROM failed";
inline constexpr const char* HardwareNotReadText =
    "The hardware settings have not been read from Kelvox yet, so nothing was written. Close the window "
    "and open it again when Kelvox answers.";

// purge, "$$$CFG_R", 200 ms, the 96 bytes (block unchanged unless all arrived).
bool ReadHardwareBlock(TUsb& usb, HardwareBlock& block);
// purge, "$$$CFG_W", the 96 bytes.
bool WriteHardwareBlock(TUsb& usb, const HardwareBlock& block);

} // namespace tarnix
