/*
 * Converts the 96-byte hardware block to the controls' settings and back, and gives tarnix-cli a
 * text form of the same settings. kChoices ties each choice to its byte offset, its combo box, its
 * field name and its item texts; an item's index is the value stored in the byte.
 * ShowHardwareBlock decodes a block just read by ReadHardwareBlock and may correct its multiplier
 * bytes in place. CollectHardwareBlock writes the settings back into that same block, keeping
 * every byte and bit it does not own, before WriteHardwareBlock sends it. HardwareFieldLines and
 * SetHardwareField work on the same settings through kChoices.
 */
#include "controller/Hardware.h"

#include "base/Text.h"
#include "link/Transaction.h"

#include <algorithm>
#include <cstring>

namespace tarnix {

namespace {

// Entries must stay in HardwareChoice order, because hardwareChoice() and HardwareSettings::at
// both index by the enum's value. Trailing blanks in item texts are ignored when SetHardwareField
// matches by text. The touch panel's empty last item still counts as an item, so a stored 5 shows
// as "" rather than "(value 5)".
const std::array<HardwareChoiceInfo, HardwareChoiceCount> kChoices = {{
    {HardwareChoice::Display,
     "RzCombo_Display",
     "display",
     hw::Display,
     {"NT3881/HD44780 character display 40x2", "NT3881/HD44780 character display 20x4",
      "S1D13700 mono graphics panel 320x240  8080", "S1D13700 mono graphics panel 320x240  6800",
      "480x272 TFT colour display (I2C interface)", "KS0108 128x64 mono graphics display CS1 & CS2 high",
      "KS0108 128x64 mono graphics display CS1 & CS2 low"}},
    {HardwareChoice::Keypad,
     "RzCombo_Keypad",
     "keypad",
     hw::Keypad,
     {"16 key  4x4 hex key pad + optional 9 other buttons",
      "18 button Kelvox-Vantor keypad + optional 8 other buttons  ",
      "25 button keypad with on 320x240 S1D13700 motherboard",
      "18 button keypad - no display nor stacks (but soft keys C,M & N)",
      "User-defined keypad (see the key table in the firmware)"}},
    {HardwareChoice::TuningEncoder,
     "RzCombo_TuningEncoder",
     "tuning_encoder",
     hw::TuningEncoder,
     {"quad/phase, or home-brew clock & direction", "quad/phase reversed "}},
    {HardwareChoice::TouchPanel,
     "RzCombo_TouchPanel",
     "touch_panel",
     hw::TouchPanel,
     {"No touch panel & no button labels", "No touch panel & 8 button labels (right side)",
      "No touch panel & 7 button labels (bottom)",
      "No touch panel & 15 button labels (right side and bottom)", "Touch panel installed (15 buttons)", ""}},
    {HardwareChoice::EepromBlock,
     "RzCombo_Eeprom",
     "eeprom_block",
     hw::EepromBlock,
     {"1k block starting at  hex 0000 (default)", "1k block starting at  hex 0400",
      "1k block starting at  hex 0800", "1k block starting at  hex 0C00"}},
    {HardwareChoice::MultipleDisplay,
     "RzCombo_MultipleDisplay",
     "multiple_display",
     hw::MultipleDisplay,
     {"- no dual display", "Main display + char 40x2", "Main display + char 20x4",
      "Main display + EATFT colour", "Main display + char 40x2 + EATFT colour",
      "Main display + char 20x4 + EATFT colour"}},
    {HardwareChoice::MenuEncoder,
     "RzCombo_MenuEncoder",
     "menu_encoder",
     hw::MenuEncoder,
     {"standard direction", "reverse direction"}},
    {HardwareChoice::KeyMatrix,
     "RzCombo_KeyMatrix",
     "key_matrix",
     hw::KeyMatrix,
     {"5 x 5", "5 x 6", "5 x 7", "6 x 5", "6 x 6", "6 x 7", "7 x 5", "7 x 6", "7 x 7", "8 x 5", "8 x 6",
      "8 x 7"}},
    {HardwareChoice::Rtc,
     "RzCombo_RTC",
     "rtc",
     hw::Rtc,
     {" no RTC  ", "ISL12220", "PCF8563 / RTC-8564", "DS3231 / DS3232"}},
}};

// The value a choice's byte holds (the RTC's in its low 4 bits).
int storedValue(const HardwareChoiceInfo& c, const HardwareBlock& b) {
    // For the RTC the high nibble belongs to something else: a byte 0x32 gives 2, "PCF8563 /
    // RTC-8564". Bytes are unsigned, so the result is never negative.
    return c.id == HardwareChoice::Rtc ? (b[c.byte] & 0x0F) : b[c.byte];
}

// A value past the item list maps to -1. For example, a display byte of 9 with seven items gives
// -1, which later makes CollectHardwareBlock leave that byte as read.
int itemOf(const HardwareChoiceInfo& c, const HardwareBlock& b) {
    int v = storedValue(c, b);
    return v < static_cast<int>(c.items.size()) ? v : -1;
}

// The characters of a field up to its first NUL.
std::string fieldText(const HardwareBlock& b, size_t at, size_t len) {
    // strnlen stops at len, so a field with no NUL yields all len bytes, for example eleven
    // callsign characters.
    const char* p = reinterpret_cast<const char*>(b.data() + at);
    return std::string(p, strnlen(p, len));
}

// At most max characters, then a NUL; the bytes after the NUL stay as they are.
void putText(HardwareBlock& b, size_t at, size_t max, const std::string& text) {
    // Writes n + 1 bytes, so max must be below the field's size. Callsign: at 8 with max 10, the
    // NUL lands at byte 18 at most, the field's last byte.
    size_t n = std::min(text.size(), max);
    std::memcpy(b.data() + at, text.data(), n);
    b[at + n] = 0;
}

} // namespace

const std::array<HardwareChoiceInfo, HardwareChoiceCount>& hardwareChoices() {
    return kChoices;
}

// Relies on kChoices being in enum order; no lookup by id is made.
const HardwareChoiceInfo& hardwareChoice(HardwareChoice c) {
    return kChoices[static_cast<size_t>(c)];
}

// Indices 2 and 3 are the two S1D13700 320x240 items of the display list.
bool TouchPanelApplies(int displayIndex) {
    return displayIndex == 2 || displayIndex == 3;
}

// Takes the block by non-const reference because the multiplier bytes may be rewritten. Check 8
// and 0xF7: the XOR is 0xFF and 8 lies in 4..20, so the multiplier is on at 8. Erased 0xFF and
// 0xFF: the XOR is 0, so both bytes are reset to 0 and 0xFF. A 0 then fails the range test and
// shows as off.
HardwareSettings ShowHardwareBlock(HardwareBlock& b) {
    HardwareSettings s;
    for (const HardwareChoiceInfo& c : kChoices)
        s.at(c.id) = itemOf(c, b);
    s.pwmMeter = (b[hw::Options] & hw::PwmMeterBit) != 0;
    s.nineBpfs = (b[hw::Options] & hw::NineBpfsBit) != 0;
    // The check byte guards the multiplier against an EEPROM that was never written.
    if ((b[hw::Multiplier] ^ b[hw::MultiplierCheck]) != 0xFF) {
        b[hw::Multiplier] = 0;
        b[hw::MultiplierCheck] = 0xFF;
    }
    if (b[hw::Multiplier] < hw::MultiplierMin || b[hw::Multiplier] > hw::MultiplierMax) {
        s.useMultiplier = false;
        s.multiplier = hw::MultiplierMin;
        b[hw::Multiplier] = 0;
        b[hw::MultiplierCheck] = 0xFF;
    } else {
        s.useMultiplier = true;
        s.multiplier = b[hw::Multiplier];
    }
    s.callsign = fieldText(b, hw::Callsign, hw::CallsignField);
    s.welcome1 = fieldText(b, hw::Welcome1, hw::WelcomeField);
    s.welcome2 = fieldText(b, hw::Welcome2, hw::WelcomeField);
    return s;
}

// Mirrors ShowHardwareBlock, so a block shown and collected unchanged keeps its bytes. Texts are
// cut to CallsignMax or WelcomeMax here, not refused.
void CollectHardwareBlock(const HardwareSettings& s, HardwareBlock& b) {
    for (const HardwareChoiceInfo& c : kChoices) {
        int item = s.at(c.id);
        if (item < 0)
            continue; // a value this program has no item for goes back as read
        if (c.id == HardwareChoice::Rtc)
            b[c.byte] = static_cast<uint8_t>((b[c.byte] & 0xF0) | (item & 0x0F));
        else
            b[c.byte] = static_cast<uint8_t>(item);
    }
    // Off is stored as 0 with check 0xFF, which ShowHardwareBlock reads back as off. A multiplier
    // of 12 gives 12 and 0xF3.
    b[hw::Multiplier] = s.useMultiplier ? static_cast<uint8_t>(s.multiplier) : 0;
    b[hw::MultiplierCheck] = static_cast<uint8_t>(b[hw::Multiplier] ^ 0xFF);
    // Clears only bits 0 and 3 and keeps the rest. nineBpfs is written back as it was shown,
    // because SetHardwareField never changes it.
    uint8_t options = b[hw::Options] & static_cast<uint8_t>(~(hw::PwmMeterBit | hw::NineBpfsBit));
    if (s.pwmMeter)
        options |= hw::PwmMeterBit;
    if (s.nineBpfs)
        options |= hw::NineBpfsBit;
    b[hw::Options] = options;
    putText(b, hw::Callsign, hw::CallsignMax, s.callsign);
    putText(b, hw::Welcome1, hw::WelcomeMax, s.welcome1);
    putText(b, hw::Welcome2, hw::WelcomeMax, s.welcome2);
}

// A stored value with no item, such as display 9, gives "(value 9)".
std::string HardwareChoiceText(HardwareChoice id, const HardwareBlock& b) {
    const HardwareChoiceInfo& c = hardwareChoice(id);
    int item = itemOf(c, b);
    if (item < 0)
        return "(value " + std::to_string(storedValue(c, b)) + ")";
    return std::string(c.items[static_cast<size_t>(item)]);
}

// Works on a copy so that the multiplier correction in ShowHardwareBlock never reaches the
// caller's block. That correction touches no choice byte, so the choice texts read from the copy
// match the original.
std::vector<std::string> HardwareFieldLines(const HardwareBlock& block) {
    HardwareBlock b = block;
    const HardwareSettings s = ShowHardwareBlock(b);
    std::vector<std::string> out;
    auto line = [&](std::string_view field, const std::string& value) {
        out.push_back(std::string(field) + "=" + value);
    };
    for (const HardwareChoiceInfo& c : kChoices)
        line(c.field, HardwareChoiceText(c.id, b));
    line("multiplier", s.useMultiplier ? std::to_string(s.multiplier) : "off");
    line("pwm_meter", s.pwmMeter ? "1" : "0");
    line("nine_bpfs", s.nineBpfs ? "1" : "0");
    line("callsign", s.callsign);
    line("welcome1", s.welcome1);
    line("welcome2", s.welcome2);
    return out;
}

// Choice fields try a number first, then item text. The text match ignores case and surrounding
// blanks, so " no rtc" selects index 0 of the RTC list.
bool SetHardwareField(HardwareSettings& s, std::string_view field, std::string_view value,
                      std::string* error) {
    auto refuse = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    const std::string v(value);
    for (const HardwareChoiceInfo& c : kChoices) {
        if (field != c.field)
            continue;
        // Once the value parses as a number, it must be a valid index; no text match is tried.
        if (auto n = parseInt32(v)) {
            if (*n < 0 || *n >= static_cast<int>(c.items.size()))
                return refuse(std::string(field) + " takes 0 to " + std::to_string(c.items.size() - 1));
            s.at(c.id) = *n;
            return true;
        }
        for (size_t i = 0; i < c.items.size(); ++i) {
            // Empty items are skipped, so a blank value never selects the touch panel's "" entry.
            if (!trim(c.items[i]).empty() && equalsNoCase(trim(c.items[i]), trim(v))) {
                s.at(c.id) = static_cast<int>(i);
                return true;
            }
        }
        return refuse(std::string(field) + " has no item \"" + v + "\"");
    }
    if (field == "multiplier") {
        // "0" turns the multiplier off rather than being refused. s.multiplier keeps its previous
        // value, which is unused while off.
        if (equalsNoCase(trim(v), "off") || trim(v) == "0") {
            s.useMultiplier = false;
            return true;
        }
        auto n = parseInt32(v);
        if (!n || *n < hw::MultiplierMin || *n > hw::MultiplierMax)
            return refuse("multiplier takes 4 to 20, or off");
        s.useMultiplier = true;
        s.multiplier = *n;
        return true;
    }
    if (field == "pwm_meter") {
        if (v != "0" && v != "1")
            return refuse("pwm_meter takes 0 or 1");
        s.pwmMeter = v == "1";
        return true;
    }
    if (field == "nine_bpfs")
        return refuse("nine_bpfs is only shown, not set");
    auto text = [&](std::string& dest, size_t max) {
        if (v.size() > max)
            return refuse(std::string(field) + " takes at most " + std::to_string(max) + " characters");
        dest = v;
        return true;
    };
    // The limit is CallsignTyped (8), below the 10 characters the block could hold. Lengths count
    // bytes, not characters.
    if (field == "callsign")
        return text(s.callsign, hw::CallsignTyped);
    if (field == "welcome1")
        return text(s.welcome1, hw::WelcomeMax);
    if (field == "welcome2")
        return text(s.welcome2, hw::WelcomeMax);
    return refuse("unknown field " + std::string(field));
}

bool ReadHardwareBlock(TUsb& usb, HardwareBlock& block) {
    std::vector<uint8_t> reply;
    // The reply must be exactly 96 bytes; the block is copied only after that check, so a short
    // reply leaves it untouched.
    if (!usbQuery(usb, command("$$$CFG_R"), reply) || reply.size() != block.size())
        return false;
    std::copy(reply.begin(), reply.end(), block.begin());
    return true;
}

bool WriteHardwareBlock(TUsb& usb, const HardwareBlock& block) {
    // Sends the whole block as the command's payload and returns usbOrder's result.
    return usbOrder(usb, command("$$$CFG_W"), std::vector<uint8_t>(block.begin(), block.end()));
}

} // namespace tarnix
