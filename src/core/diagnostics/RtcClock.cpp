/*
 * Converts the clock window's values to and from the controller's bytes, and runs the clock
 * exchanges. Calendar work goes through day counts since 1970-01-01 (daysFromCivil and
 * civilFromDays), so seconds, hours and days carry across months and leap years; month and year
 * steps go through addMonths instead, which clamps the day. Register exchanges look their command
 * names up in a table indexed by RtcRegister. A register send pauses for the command's settle time
 * before returning, so that the caller's read-back follows it.
 */
#include "diagnostics/RtcClock.h"

#include "base/Pacer.h"
#include "link/UUsb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace tarnix {

namespace {

// Trunc(v × perUnit), the steps of a spin edit value. The value is a binary approximation of a decimal
// (2.3 is 2.29999...), so a hair is added away from zero before the digits are cut off.
long truncSteps(double v, double perUnit) {
    double x = v * perUnit;
    // Example: 2.3 × 10 computes to about 22.9999, and the nudge makes it 23. For -2.3 the nudge
    // goes downward, giving -23.
    return static_cast<long>(std::trunc(x + std::copysign(1e-6, x)));
}

// The index of a line is the byte that is sent for it.
constexpr std::string_view FoutIsl1220[] = {
    "O  = no output", "32768", "4096", "1024", "64", "32", "16", "8", "4", "2", "1", "1/2", "1/4", "1/8",
    "1/16",           "1/32",  ""};
constexpr std::string_view FoutPcf8563[] = {"O  = no output", "32768 Hz", "1024 Hz", "32 Hz", "1 Hz"};
constexpr std::string_view FoutDs3231[] = {"1 Hz", "1024 Hz", "4096 Hz", "8192 Hz"};

// Days since 1970-01-01 of a civil date, and back.
long long daysFromCivil(int y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the end of the year.
    y -= m <= 2;
    // Floor division, so that negative years land in the right 400-year era.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    // Day of the year counted from 1 March: 1 March gives (153 × 0 + 2) / 5 + 0 = 0.
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Trace for 1970-01-01: y = 1969, era = 4, yoe = 369, doy = 306, doe = 135080, and 584388 +
    // 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

void civilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    // This reverses daysFromCivil, with the same March-based eras and floor division for days
    // before 1970.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // Year within the era, after removing the leap days that the 4, 100 and 400 year rules insert.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the following civil year.
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int daysInMonth(int y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 1900 is not a leap year and 2000 is.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // m indexes the table, so it must be 1..12.
    return m == 2 && leap ? 29 : days[m - 1];
}

RtcDateTime addMonths(RtcDateTime t, int months) {
    // Months are counted in one total. For 31 January 2024 plus one month the result is February
    // 2024, and the day becomes min(31, 29) = 29.
    long long total = static_cast<long long>(t.year) * 12 + (t.month - 1) + months;
    t.year = static_cast<int>(total / 12);
    t.month = static_cast<int>(total % 12) + 1;
    t.day = std::min(t.day, daysInMonth(t.year, t.month));
    return t;
}

} // namespace

RtcKind rtcKindOfHardware(uint8_t byte80) {
    // Only the low nibble counts: 0x13 reads as 3.
    switch (byte80 & 0x0F) {
    case 0:
        return RtcNone;
    case 1:
        return RtcIsl1220;
    case 2:
        return RtcPcf8563;
    case 3:
        return RtcDs3231;
    default:
        return RtcUnknown;
    }
}

const char* rtcKindText(RtcKind kind) {
    switch (kind) {
    case RtcNone:
        return "RTC: No RTC selected";
    case RtcIsl1220:
        return "RTC: ISL1220";
    case RtcPcf8563:
        return "RTC: PCF8563 / RTC-8564";
    case RtcDs3231:
        return "RTC: DS3231 / DS3232";
    default:
        return "RTC: Hardware read failed";
    }
}

std::span<const std::string_view> rtcFoutLines(RtcKind kind) {
    switch (kind) {
    case RtcIsl1220:
        return FoutIsl1220;
    case RtcPcf8563:
        return FoutPcf8563;
    case RtcDs3231:
        return FoutDs3231;
    default:
        return {};
    }
}

uint8_t encodeAtr(double pF) {
    // Out-of-range values are clamped first, so they encode as the end steps.
    pF = std::clamp(pF, AtrMin, AtrMax);
    if (pF >= 12.5)
        return static_cast<uint8_t>(truncSteps(pF - 12.5, 4) & 0x1F);
    // Below 12.5 pF the byte counts quarter steps down from 0x3F (12.25 pF). A value less than a
    // quarter step below 12.5 would count 0 steps, which the count-down form cannot hold (it would
    // wrap to 0x20, the far end: 4.5 pF); it is the first step down.
    const long n = std::max(1L, truncSteps(12.5 - pF, 4)); // 1..32
    // For 12.3 pF, 0.8 steps truncate to 0 and are raised to 1, giving 0x3F = 12.25. For 4.5 pF, n
    // = 32 gives 0x20.
    return static_cast<uint8_t>(0x20 | (~(n - 1) & 0x1F));
}

double decodeAtr(uint8_t byte) {
    if (byte & 0x20)
        return 12.5 - ((~byte & 0x1F) + 1) * 0.25;
    return 12.5 + (byte & 0x1F) * 0.25;
}

uint8_t encodeAging(double ppm) {
    // The value in tenths is clamped to the signed byte range and stored as two's complement: -1.5
    // ppm gives -15, which is 0xF1.
    return static_cast<uint8_t>(static_cast<int8_t>(std::clamp(truncSteps(ppm, 10), -128L, 127L)));
}

double decodeAging(uint8_t byte) {
    // The byte is read back as signed: 0xF1 gives -15, which is -1.5.
    return static_cast<int8_t>(byte) / 10.0;
}

uint8_t encodeOffset(double hours) {
    // The value in half hours, stored the same way: 5.5 gives 0x0B and -5.5 gives 0xF5.
    return static_cast<uint8_t>(static_cast<int8_t>(std::clamp(truncSteps(hours, 2), -128L, 127L)));
}

double decodeOffset(uint8_t byte) {
    return static_cast<int8_t>(byte) / 2.0;
}

int dayOfWeek(int year, int month, int day) {
    long long days = daysFromCivil(year, month, day); // 1970-01-01 was a Thursday
    // The remainder is negative for days before 1970, and + 11 keeps it positive. Day 0 gives 11 %
    // 7 = 4, which is Thursday when Sunday is 0.
    return static_cast<int>(((days % 7) + 11) % 7);
}

RtcBlock rtcBlockOf(const RtcDateTime& t) {
    return {static_cast<uint8_t>(t.second),
            static_cast<uint8_t>(t.minute),
            static_cast<uint8_t>(t.hour),
            static_cast<uint8_t>(t.day),
            static_cast<uint8_t>(t.month),
            static_cast<uint8_t>(t.year - 2000),
            static_cast<uint8_t>(validDateTime(t) ? dayOfWeek(t.year, t.month, t.day) : 0)};
}

RtcDateTime dateTimeOfBlock(const RtcBlock& b) {
    // The field order is the reverse of the block, and b[6], the weekday, is not read.
    return {b[5] + 2000, b[4], b[3], b[2], b[1], b[0]};
}

bool validDateTime(const RtcDateTime& t) {
    // && stops at a bad month, so daysInMonth never receives one outside 1..12.
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= daysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
           t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

RtcSendCheck checkForSend(const RtcDateTime& t) {
    // The year is checked first, so 29 February 2100 reports YearOutOfRange rather than
    // InvalidDate.
    if (t.year < 2000 || t.year > 2099)
        return RtcSendCheck::YearOutOfRange;
    return validDateTime(t) ? RtcSendCheck::Ok : RtcSendCheck::InvalidDate;
}

RtcDateTime addSeconds(const RtcDateTime& t, long long seconds) {
    long long s = daysFromCivil(t.year, t.month, t.day) * 86400LL + t.hour * 3600LL + t.minute * 60LL +
                  t.second + seconds;
    // Floor division: s = -1 gives days = -1 and rest = 86399, which is 23:59:59 on the day
    // before.
    long long days = s >= 0 ? s / 86400 : (s - 86399) / 86400;
    long long rest = s - days * 86400;
    RtcDateTime out;
    civilFromDays(days, out.year, out.month, out.day);
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest / 60 % 60);
    out.second = static_cast<int>(rest % 60);
    return out;
}

std::optional<RtcDateTime> stepDateTime(const RtcDateTime& t, RtcUnit unit, int delta) {
    RtcDateTime from = t;
    if (!validDateTime(from)) {
        // For example, 31 February 14:xx:30 restarts as 1 January 2011 14:01:30.
        from = RtcDateTime{2011, 1,
                           1,    t.hour >= 0 && t.hour <= 23 ? t.hour : 0,
                           1,    t.second >= 0 && t.second <= 59 ? t.second : 0};
    }
    RtcDateTime r;
    switch (unit) {
    case RtcUnit::Year:
        r = addMonths(from, 12 * delta);
        break;
    case RtcUnit::Month:
        r = addMonths(from, delta);
        break;
    case RtcUnit::Day:
        r = addSeconds(from, 86400LL * delta);
        break;
    case RtcUnit::Hour:
        r = addSeconds(from, 3600LL * delta);
        break;
    case RtcUnit::Minute:
        r = addSeconds(from, 60LL * delta);
        break;
    case RtcUnit::Second:
        r = addSeconds(from, delta);
        break;
    }
    // This catches a year step back from 2000, or a second step past the end of 2099.
    if (r.year < 2000 || r.year > 2099)
        return std::nullopt;
    return r;
}

RtcDateTime pcClockAsUtc(std::time_t now) {
    // The system clock counts UTC; broken down without any time zone it is UTC in summer and winter.
    std::tm t{};
    // gmtime_r is the POSIX, thread-safe form. A leap second (60) is clamped to 59 just below.
    gmtime_r(&now, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, std::min(t.tm_sec, 59)};
}

const RtcRegisterInfo& rtcRegister(RtcRegister r) {
    static const RtcRegisterInfo info[] = {
        {"$$$RTC_X", "$$$RTC_Y", "USB send Fout for RTC failed", "USB read Fout for RTC failed"},
        {"$$$RTC_C", "$$$RTC_D", "USB send to RTC ATR failed", "USB read of RTC ATR failed"},
        {"$$$RTC_E", "$$$RTC_F", "USB send to RTC Aging register failed",
         "USB read of RTC Aging register failed"},
        {"$$$RTC_A", "$$$RTC_B", "USB send of RTC Offset failed", "USB read of RTC offset failed"},
    };
    // Rows must stay in the enum's order: Fout, Atr, Aging, Offset.
    return info[static_cast<int>(r)];
}

DiagStep ReadRtcHardware(TUsb& usb, std::array<uint8_t, 96>& block) {
    std::vector<uint8_t> reply;
    DiagStep step = diagRead(usb, command("$$$CFG_R"), reply);
    // block is unchanged unless the read returned Ok.
    if (step == DiagStep::Ok)
        std::copy(reply.begin(), reply.end(), block.begin());
    return step;
}

DiagStep ReadRtcDateTime(TUsb& usb, RtcBlock& block) {
    std::vector<uint8_t> reply;
    DiagStep step = diagRead(usb, command("$$$RTC_R"), reply);
    if (step == DiagStep::Ok)
        std::copy(reply.begin(), reply.end(), block.begin());
    return step;
}

DiagStep SendRtcDateTime(TUsb& usb, const RtcBlock& block) {
    return diagSend(usb, command("$$$RTC_S"), std::vector<uint8_t>(block.begin(), block.end()));
}

DiagStep SendRtcRegister(TUsb& usb, RtcRegister r, uint8_t byte) {
    const CommandInfo& c = command(rtcRegister(r).setCommand);
    DiagStep step = diagSend(usb, c, {byte});
    // The pause is taken only after a successful send and only when the settle time is nonzero.
    if (step == DiagStep::Ok && settleMs(c))
        usb.Clock().pause(settleMs(c));
    return step;
}

DiagStep ReadRtcRegister(TUsb& usb, RtcRegister r, uint8_t& byte) {
    std::vector<uint8_t> reply;
    DiagStep step = diagRead(usb, command(rtcRegister(r).readCommand), reply);
    if (step == DiagStep::Ok)
        byte = reply[0];
    return step;
}

std::string rtcNumberText(double v, int decimals) {
    char buf[32];
    // Decimals are fixed first and trailing zeros are trimmed afterwards: 12.250 gives "12.25",
    // 2.00 gives "2", and -0.04 with one decimal gives "-0.0", which ends up as "0".
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    // Trimming happens only after a decimal point, so "120" printed with 0 decimals keeps its
    // zero.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    if (s == "-0")
        s = "0";
    return s;
}

} // namespace tarnix
