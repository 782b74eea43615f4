#pragma once
// The controller's real-time clock: which chip the hardware block names, the date and time block
// (plain binary, UTC), the one-byte registers with their encodings (output frequency, ISL1220
// analogue trimming, DS3231 aging, local time offset), the date checks and the calendar steps of the
// clock window's spin buttons, and the exchanges with the controller.
#include "diagnostics/DiagLink.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarnix {

class TUsb;

inline constexpr const char* RtcCaption = "Kelvox Real Time Clock configuration";

enum RtcKind : uint8_t {
    RtcUnknown = 0, // the hardware block could not be read
    RtcNone = 1,
    RtcIsl1220 = 2,
    RtcPcf8563 = 3,
    RtcDs3231 = 4,
};
// The kind named by byte 80 of the hardware block: its low four bits 0..3 give 1..4, anything else 0.
RtcKind rtcKindOfHardware(uint8_t byte80);
constexpr size_t RtcHardwareByte = 80;
// "RTC: ISL1220" and the like.
const char* rtcKindText(RtcKind kind);
// Whether the kind has a clock to set (and an output frequency).
inline bool rtcHasClock(RtcKind kind) {
    return kind == RtcIsl1220 || kind == RtcPcf8563 || kind == RtcDs3231;
}
// The output frequency lines of a chip (the byte sent is the line's index); empty for no clock.
std::span<const std::string_view> rtcFoutLines(RtcKind kind);

// ISL1220 analogue trimming, 4.5 to 20.25 pF in quarter steps: 12.5 pF and up count up from 0 with
// bit 5 clear, below 12.5 pF bit 5 is set and the low five bits count down from 0x1F. A value between
// steps is truncated toward 12.5 pF, except that one below 12.5 pF is never taken for 12.5 pF itself:
// anything from 12.25 up to 12.5 (not included) is 12.25 pF, 0x3F.
constexpr double AtrMin = 4.5, AtrMax = 20.25;
uint8_t encodeAtr(double pF);
double decodeAtr(uint8_t byte);
// DS3231 aging, −12.8 to 12.7 ppm in tenths, as a signed byte.
constexpr double AgingMin = -12.8, AgingMax = 12.7;
uint8_t encodeAging(double ppm);
double decodeAging(uint8_t byte);
// Local time offset, −12 to 12 hours in half hours, as a signed byte.
constexpr double OffsetMin = -12, OffsetMax = 12;
uint8_t encodeOffset(double hours);
double decodeOffset(uint8_t byte);

struct RtcDateTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const RtcDateTime&) const = default;
};
using RtcBlock = std::array<uint8_t, 7>;
// Seconds, minutes, hours, day, month, year − 2000, day of the week (0 = Sunday).
RtcBlock rtcBlockOf(const RtcDateTime& t);
// The day of the week byte is not read.
RtcDateTime dateTimeOfBlock(const RtcBlock& b);
bool validDateTime(const RtcDateTime& t);
int dayOfWeek(int year, int month, int day); // 0 = Sunday

// What "Send" makes of the six fields.
enum class RtcSendCheck { Ok, YearOutOfRange, InvalidDate };
RtcSendCheck checkForSend(const RtcDateTime& t);
inline constexpr const char* RtcYearRangeText = "Year must be between 2000 and 2099";
inline constexpr const char* RtcInvalidDateText = "Invalid date";

// One spin button step: delta (±1) of a unit added with calendar carry (a month or year step keeps
// the day within the month it lands in). Fields that do not form a valid date and time start from
// 1 January 2011 with their hour and second and minute 1. The result, or nullopt when it leaves the
// years 2000..2099.
enum class RtcUnit { Year, Month, Day, Hour, Minute, Second };
std::optional<RtcDateTime> stepDateTime(const RtcDateTime& t, RtcUnit unit, int delta);

// The PC's clock as the controller wants it: UTC, whatever the time zone and its daylight saving.
RtcDateTime pcClockAsUtc(std::time_t now);
// A date and time plus (or minus) seconds, with calendar carry.
RtcDateTime addSeconds(const RtcDateTime& t, long long seconds);

// The one-byte registers and their exchanges: set (then read back) and read.
enum class RtcRegister { Fout, Atr, Aging, Offset };
struct RtcRegisterInfo {
    std::string_view setCommand, readCommand;
    const char* setFailedText;
    const char* readFailedText;
};
const RtcRegisterInfo& rtcRegister(RtcRegister r);

inline constexpr const char* RtcSendTimeFailedText = "USB send time for RTC failed";

// "$$$CFG_R": the hardware block (96 bytes).
DiagStep ReadRtcHardware(TUsb& usb, std::array<uint8_t, 96>& block);
// "$$$RTC_R": the date and time block.
DiagStep ReadRtcDateTime(TUsb& usb, RtcBlock& block);
// "$$$RTC_S" and the seven bytes.
DiagStep SendRtcDateTime(TUsb& usb, const RtcBlock& block);
// A register's byte out, with the controller's pause after it (the read-back follows).
DiagStep SendRtcRegister(TUsb& usb, RtcRegister r, uint8_t byte);
DiagStep ReadRtcRegister(TUsb& usb, RtcRegister r, uint8_t& byte);

// The decimal text of a register value as the window shows it ("12.25", "-5.5", "0").
std::string rtcNumberText(double v, int decimals);

} // namespace tarnix
