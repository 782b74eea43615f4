#pragma once
// The transceiver's state as the controller reports it ("$$$DDS_S", 28 bytes), and everything the DDS
// window shows from it: the frequency texts, band labels, which VFO is active and which transmits, the
// captions and colours of its buttons, the S-meter and the SWR meters with their scale labels.
#include "config/UEememIni.h"
#include "link/CommandCatalogue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tarnix {

constexpr int DdsStatusSize = command("$$$DDS_S").replyBytes; // 28
using DdsStatusBlock = std::array<uint8_t, DdsStatusSize>;

constexpr int DdsVfoA = 0;
constexpr int DdsVfoB = 1;

// The status block decoded.
struct DdsStatus {
    FmSlot VfoA, VfoB;
    int SelectedVfo = DdsVfoA; // byte 16: 0 = A, anything else B
    bool Transmitting = false; // byte 17 == 1
    bool Rit = false;          // byte 19 == 1
    bool Xit = false;          // byte 20 == 1
    bool Split = false;        // byte 21 == 1
    uint8_t BandA = 0, BandB = 0;
    uint8_t Smeter = 0;
    bool Atten = false; // byte 25 == 1
    bool Nr = false;    // byte 26 == 1

    FmSlot& vfo(int v) { return v == DdsVfoB ? VfoB : VfoA; }
    const FmSlot& vfo(int v) const { return v == DdsVfoB ? VfoB : VfoA; }
    // RIT or XIT with split: the receiving and transmitting VFOs change places while transmitting, and
    // the VFOs are captioned "R" and "T".
    bool RepeaterSplit() const { return (Rit || Xit) && Split; }
};

DdsStatus DecodeDdsStatus(const DdsStatusBlock& b);

// The band table, in the controller's band order (metres).
constexpr std::array<int, 10> DdsBands = {160, 80, 60, 40, 30, 20, 17, 15, 12, 10};
// "160" ... "10"; an index past the table shows "?".
std::string DdsBandLabel(uint8_t index);

// "   3.727.000" (three spaces below 10 MHz) or " 14.307.000". A negative frequency (tuned below zero)
// shows its size with a minus sign before the MHz count.
std::string DdsFrequencyText(int32_t hz);
// What a frequency label shows while the transceiver's state is not known.
constexpr const char* DdsFrequencyUnknownText = "  --.---.---";

// The VFO the window highlights: the selected one, the other while transmitting on a repeater split.
int DdsActiveVfo(const DdsStatus& s);
// The VFO that transmits: the selected one, the other on a repeater split.
int DdsTransmitVfo(const DdsStatus& s);

// The S-meter's lit segments (0..31 and beyond for very strong readings; the meter shows at most its
// length): up to S9 three steps a segment, above it five.
int DdsSmeterValue(uint8_t reading);

// --- SWR meters -------------------------------------------------------------------------------------

struct SwrFullScale {
    uint16_t Fwd = 0;
    uint16_t Ref = 0;
    bool operator==(const SwrFullScale&) const = default;
};
// What the window works with when the controller does not say.
constexpr SwrFullScale DdsDefaultFullScale{1400, 200};

struct SwrReadings {
    uint16_t Fwd = 0;
    uint16_t Ref = 0;
    uint16_t Swr = 0; // SWR x 100
    bool operator==(const SwrReadings&) const = default;
};

struct SwrMeterValues {
    int Fwd = 0, Ref = 0, Swr = 0;
    bool operator==(const SwrMeterValues&) const = default;
};

// forward and reflected: reading x 30 div full scale (a full scale of 0 keeps its meter at 0);
// SWR: (reading - 100) x 30 div 300, so 1.00 is 0 and 4.00 is 30.
SwrMeterValues DdsSwrMeters(const SwrReadings& r, const SwrFullScale& fs);

// The three tick labels of the forward or reflected meter for a full scale in tenths of a watt.
std::array<std::string, 3> SwrScaleLabels(uint16_t fullScale);
// The SWR meter's fixed ticks.
constexpr std::array<const char*, 4> DdsSwrTickLabels = {"1", "2", "3", "4"};

// --- what the window shows from a status --------------------------------------------------------------

struct DdsRgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const DdsRgb&) const = default;
};

constexpr DdsRgb DdsYellow{0xFF, 0xFF, 0x00};
constexpr DdsRgb DdsMoneyGreen{0xC0, 0xDC, 0xC0};
constexpr DdsRgb DdsBlack{0, 0, 0};
constexpr DdsRgb DdsWhite{0xFF, 0xFF, 0xFF};
constexpr DdsRgb DdsGrey{0x80, 0x80, 0x80};
constexpr DdsRgb DdsNavy{0x00, 0x00, 0x80};
constexpr DdsRgb DdsBlue{0x00, 0x00, 0xFF};
constexpr DdsRgb DdsAqua{0x00, 0xFF, 0xFF};
constexpr DdsRgb DdsRed{0xFF, 0x00, 0x00};
constexpr DdsRgb DdsLime{0x00, 0xFF, 0x00};
constexpr DdsRgb DdsSkyBlue{0xA6, 0xCA, 0xF0};

// A button's caption, face (nullopt: the standard button face) and font.
struct DdsButtonLook {
    std::string caption; // empty: the caption stays
    std::optional<DdsRgb> face;
    DdsRgb font;
    bool bold = false;
    bool operator==(const DdsButtonLook&) const = default;
};

// The green, yellow and red buttons of a VFO for its colour byte; nullopt (the buttons stay as they
// are) for a byte other than 1, 2 or 3.
std::optional<std::array<DdsButtonLook, 3>> DdsColourButtonLooks(int colour);
// All light, grey fonts: how the window starts.
std::array<DdsButtonLook, 3> DdsColourButtonsAtStart();

// "RIT mode" / "RIT off", "XIT mode" / "XIT off".
DdsButtonLook DdsRitLook(bool on);
DdsButtonLook DdsXitLook(bool on);
DdsButtonLook DdsSplitLook(bool split, bool ritOrXit);
DdsButtonLook DdsNrLook(bool on);
DdsButtonLook DdsAttenLook(bool on);

// Everything the status redraw sets, in the order it sets it.
struct DdsView {
    int activeVfo = DdsVfoA;
    std::array<std::string, 2> frequency; // the two frequency texts
    // The checked mode box of each VFO (0 LSB .. 3 CWH), or nullopt for none.
    std::array<std::optional<int>, 2> mode;
    std::array<const char*, 2> filter; // "Narrow" / "Wide"
    std::array<const char*, 2> ip3;    // "Best IP3" / "Best NF"
    std::array<std::optional<std::array<DdsButtonLook, 3>>, 2> colours;
    DdsButtonLook xit, rit, split;
    DdsRgb moxFace = DdsLime;
    std::optional<int> transmitMark; // the VFO whose "Transmit" mark shows
    std::array<const char*, 2> vfoCaption;
    std::array<std::string, 2> band;
    DdsButtonLook nr, atten;
    bool swrPanel = false; // true: the SWR meters show, the S-meter is hidden
    int smeter = 0;
};

DdsView DdsViewOf(const DdsStatus& s);

// The frequency label colours: the active VFO's and the other's (both on black).
constexpr DdsRgb DdsActiveVfoFont = DdsYellow;
constexpr DdsRgb DdsOtherVfoFont = DdsMoneyGreen;

} // namespace tarnix
