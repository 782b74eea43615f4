/*
 * Decodes the controller's status block into DdsStatus and derives from it what the window shows:
 * frequency texts, band labels, button captions and colours, and meter deflections. DdsViewOf
 * gathers all of it for one redraw. The other functions are its pieces, and each one depends only
 * on its arguments.
 */
#include "controller/DdsStatus.h"

#include "dsp/DspTelemetry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tarnix {

namespace {

constexpr DdsRgb Green{0x00, 0x80, 0x00};
constexpr DdsRgb LightGreen{0xE0, 0xFF, 0xE0};
constexpr DdsRgb LightYellow{0xFF, 0xFF, 0xE0};
constexpr DdsRgb LightRed{0xFF, 0xE0, 0xE0};

DdsButtonLook look(std::string caption, std::optional<DdsRgb> face, DdsRgb font, bool bold) {
    return {std::move(caption), face, font, bold};
}

// A mode-like toggle: bold in its own colour when on, regular navy when off.
DdsButtonLook modeLook(bool on, const char* onText, const char* offText) {
    return on ? look(onText, std::nullopt, DdsBlue, true) : look(offText, std::nullopt, DdsNavy, false);
}

// A switch: sky blue with a bold navy font when on, the standard face when off.
DdsButtonLook switchLook(bool on, const char* onText, const char* offText) {
    return on ? look(onText, DdsSkyBlue, DdsNavy, true) : look(offText, std::nullopt, DdsNavy, false);
}

} // namespace

DdsStatus DecodeDdsStatus(const DdsStatusBlock& b) {
    DdsStatus s;
    // Bytes 0..7 and 8..15 are the two VFO slots. For the flags, only a value of 1 means on, while
    // any nonzero byte 16 selects VFO B; byte 18 is not read.
    s.VfoA = GetFmSlot(&b[0]);
    s.VfoB = GetFmSlot(&b[8]);
    s.SelectedVfo = b[16] == 0 ? DdsVfoA : DdsVfoB;
    s.Transmitting = b[17] == 1;
    s.Rit = b[19] == 1;
    s.Xit = b[20] == 1;
    s.Split = b[21] == 1;
    s.BandA = b[22];
    s.BandB = b[23];
    s.Smeter = b[24];
    s.Atten = b[25] == 1;
    s.Nr = b[26] == 1;
    return s;
}

std::string DdsBandLabel(uint8_t index) {
    // A band index past the table shows as "?".
    return index < DdsBands.size() ? std::to_string(DdsBands[index]) : std::string("?");
}

std::string DdsFrequencyText(int32_t hz) {
    // The magnitude is taken in long long, so even INT32_MIN fits. Example: 3727000 gives "
    // 3.727.000", 14074000 gives " 14.074.000" and -500 gives "   -0.000.500".
    const long long v = std::llabs(static_cast<long long>(hz));
    const long long mhz = v / 1000000;
    char text[32];
    std::snprintf(text, sizeof text, "%s%s%lld.%03lld.%03lld", mhz < 10 ? "   " : " ", hz < 0 ? "-" : "", mhz,
                  (v / 1000) % 1000, v % 1000);
    return text;
}

int DdsTransmitVfo(const DdsStatus& s) {
    // Under repeater split, transmission uses the other VFO.
    return s.RepeaterSplit() ? 1 - s.SelectedVfo : s.SelectedVfo;
}

int DdsActiveVfo(const DdsStatus& s) {
    return s.Transmitting ? DdsTransmitVfo(s) : s.SelectedVfo;
}

int DdsSmeterValue(uint8_t reading) {
    const int s = reading;
    // Three steps per unit up to 54, then five above it. Example: 30 gives 10, 54 gives 18 and 74
    // gives 18 + 20/5 = 22.
    return std::min(s, 54) / 3 + (s >= 55 ? s - 54 : 0) / 5;
}

SwrMeterValues DdsSwrMeters(const SwrReadings& r, const SwrFullScale& fs) {
    SwrMeterValues v;
    // Each meter runs 0..30. Example: Fwd 700 on a full scale of 1400 gives 15, and a zero full
    // scale gives 0.
    v.Fwd = fs.Fwd ? r.Fwd * 30 / fs.Fwd : 0;
    v.Ref = fs.Ref ? r.Ref * 30 / fs.Ref : 0;
    // SWR 1.0 (100) gives 0, 2.5 (250) gives 15 and 4.0 (400) gives 30; readings below 100 give
    // negative values.
    v.Swr = (static_cast<int>(r.Swr) - 100) * 30 / 300;
    return v;
}

std::array<std::string, 3> SwrScaleLabels(uint16_t fullScale) {
    // The same five rows as the power meters of the DSP window.
    return PowerScaleLabels(fullScale);
}

std::optional<std::array<DdsButtonLook, 3>> DdsColourButtonLooks(int colour) {
    // Colours 1..3 light green, yellow or red, with the other two pale; any other value gives
    // nullopt.
    switch (colour) {
    case 1:
        return std::array<DdsButtonLook, 3>{look("", Green, DdsWhite, false),
                                            look("", LightYellow, DdsGrey, false),
                                            look("", LightRed, DdsGrey, false)};
    case 2:
        return std::array<DdsButtonLook, 3>{look("", LightGreen, DdsGrey, false),
                                            look("", DdsYellow, DdsBlack, false),
                                            look("", LightRed, DdsGrey, false)};
    case 3:
        return std::array<DdsButtonLook, 3>{look("", LightGreen, DdsGrey, false),
                                            look("", LightYellow, DdsGrey, false),
                                            look("", DdsRed, DdsBlack, false)};
    default:
        return std::nullopt;
    }
}

std::array<DdsButtonLook, 3> DdsColourButtonsAtStart() {
    return {look("", LightGreen, DdsGrey, false), look("", LightYellow, DdsGrey, false),
            look("", LightRed, DdsGrey, false)};
}

DdsButtonLook DdsRitLook(bool on) {
    return modeLook(on, "RIT mode", "RIT off");
}

DdsButtonLook DdsXitLook(bool on) {
    return modeLook(on, "XIT mode", "XIT off");
}

DdsButtonLook DdsSplitLook(bool split, bool ritOrXit) {
    DdsButtonLook l =
        split ? look("Split ON", DdsAqua, DdsBlack, false) : look("Split off", std::nullopt, DdsNavy, false);
    // The style follows RIT and XIT; the font colour is the split state's (black on, navy off).
    l.bold = ritOrXit;
    return l;
}

DdsButtonLook DdsNrLook(bool on) {
    return switchLook(on, "NR TK on", "NR TK off");
}

DdsButtonLook DdsAttenLook(bool on) {
    return switchLook(on, "Atten ON", "Atten OFF");
}

DdsView DdsViewOf(const DdsStatus& s) {
    DdsView v;
    v.activeVfo = DdsActiveVfo(s);
    for (int k = 0; k < 2; ++k) {
        const FmSlot& f = s.vfo(k);
        const size_t i = static_cast<size_t>(k);
        v.frequency[i] = DdsFrequencyText(f.Freq);
        // A mode outside 0..3 leaves v.mode at its default.
        if (f.Mode >= 0 && f.Mode <= 3)
            v.mode[i] = f.Mode;
        v.filter[i] = f.Filter != 0 ? "Narrow" : "Wide";
        v.ip3[i] = f.IP3 == 1 ? "Best IP3" : "Best NF";
        v.colours[i] = DdsColourButtonLooks(f.Colour);
    }
    v.xit = DdsXitLook(s.Xit);
    v.rit = DdsRitLook(s.Rit);
    v.split = DdsSplitLook(s.Split, s.Rit || s.Xit);
    if (s.Transmitting) {
        v.moxFace = DdsRed;
        // The transmit mark and the red MOX face are set only while transmitting.
        v.transmitMark = DdsTransmitVfo(s);
    }
    v.vfoCaption =
        s.RepeaterSplit() ? std::array<const char*, 2>{"R", "T"} : std::array<const char*, 2>{"A", "B"};
    v.band = {DdsBandLabel(s.BandA), DdsBandLabel(s.BandB)};
    v.nr = DdsNrLook(s.Nr);
    v.atten = DdsAttenLook(s.Atten);
    v.swrPanel = s.Transmitting;
    // The S-meter reads 0 while transmitting, when the SWR panel is shown instead.
    v.smeter = s.Transmitting ? 0 : DdsSmeterValue(s.Smeter);
    return v;
}

} // namespace tarnix
