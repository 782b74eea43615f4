#pragma once
// The SWR/power meter calibration: the calibration record and its file (".fwd" for the forward
// channel, ".ref" for the reflected one), the normalisation of the measured points into a table of
// watts every 32 ADC counts, the step tables, the 72-byte calibration payload and the conversion of a
// live ADC reading into watts.
#include "base/Messages.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnix {

constexpr size_t SwrCalRecordSize = 848;
constexpr int SwrCalPoints = 32;
constexpr int SwrStepEntries = 24;
constexpr size_t SwrCalPayloadSize = 72;
constexpr size_t SwrCommentMax = 255;

enum class SwrChannel { Forward, Reflected };

// 'F' or 'R', the channel letter of the payload.
char swrChannelLetter(SwrChannel c);

struct SwrCalPoint {
    int32_t Adc = 0;
    int32_t CentiWatts = 0; // watts x 100
    bool operator==(const SwrCalPoint&) const = default;
};

// One calibration file: 848 bytes, every number a 32-bit signed value, low byte first, no header.
struct SwrCalRecord {
    int32_t PowerStep = 0;        // basis of the step tables, tenths of a watt; no control edits it
    int32_t FullScaleWatts = 0;   // power meter full scale, whole watts
    int32_t MismatchSeconds = 0;  // PA bias shut-down time
    int32_t MismatchWattsX10 = 0; // PA bias shut-down threshold, tenths of a watt
    std::string Comment;          // at most 255 characters (a length byte and the text in the file)
    // Point n (1..32) is Points[n - 1]. In a working record: the points as entered (point 1 is the
    // zero point). In a normalised record: pair k is (32 k, watts x 100 at that ADC value).
    std::array<SwrCalPoint, SwrCalPoints> Points{};
    std::array<int32_t, SwrCalPoints> NormalisedCentiWatts{}; // watts x 100 at ADC 32 k
    std::array<int32_t, SwrStepEntries> StepAdcCoarse{};      // ADC at i * PowerStep / 10 W
    std::array<int32_t, SwrStepEntries> StepAdcFine{};        // ADC at i * PowerStep / 100 W
    bool operator==(const SwrCalRecord&) const = default;
};

std::array<uint8_t, SwrCalRecordSize> packSwrCalRecord(const SwrCalRecord& r);
// nullopt unless exactly SwrCalRecordSize bytes are given.
std::optional<SwrCalRecord> unpackSwrCalRecord(std::string_view bytes);

// --- files ---

enum class SwrFileStatus { Ok, CannotOpen, WrongSize };
struct SwrFileRead {
    SwrFileStatus status = SwrFileStatus::CannotOpen;
    SwrCalRecord record; // valid when status is Ok
    size_t size = 0;     // the file's size, for WrongSize
};
// One record from a file that holds exactly one record and nothing else.
SwrFileRead readSwrCalFile(const std::string& path);
// Writes the record atomically; false (with *error) when it could not be written.
bool writeSwrCalFile(const std::string& path, const SwrCalRecord& r, std::string* error = nullptr);

constexpr const char* SwrSaveFailedText = "Failed to save .. ? folder doesn't exist ?";
constexpr const char* SwrOpenFailedText = "Faioed to save .. ? file doesn't exist ?";
// Asked before a new calibration or another file replaces edits that were not saved.
constexpr const char* SwrUnsavedEditsText =
    "The calibration shown has changes that are not saved to a file. Discard them?";
// The message for a file that is not one calibration record: it names the file and its size.
std::string swrWrongSizeText(const std::string& path, size_t size);

// --- normalisation ---

struct SwrNormaliseResult {
    bool ok = false;
    std::string message;                 // the reason, when not ok
    MsgButtons buttons = MsgButtons::Ok; // the button the message box shows
};

// Normalises the working record into normalised (see the file's header): checks the entered points,
// interpolates the watts at every 32 ADC counts, fills past the last point, builds the step tables
// and writes the table and step tables back into the working record. On failure neither record is
// changed.
SwrNormaliseResult Normalise(SwrCalRecord& working, SwrCalRecord& normalised);
// Shows the reason of a failed normalisation as an error box with its button.
void reportNormalise(const SwrNormaliseResult& r, Messages& m);

// The ADC readings at which the normalised table reaches 1, 2, ... 24 steps of PowerStep * 10 /
// divisor hundredths of a watt.
std::array<uint16_t, SwrStepEntries> BuildStepTable(const SwrCalRecord& normalised, int divisor);

// --- what goes to the controller ---

// The low 16 bits of the normalised watts (k = 0..31), full scale, mismatch watts and seconds, the
// channel letter and a 0, as 16-bit words low byte first.
std::array<uint8_t, SwrCalPayloadSize> buildSwrCalPayload(const SwrCalRecord& normalised, SwrChannel c);
// The byte sum of what follows the command: the count bytes (0x00 0x48) and the payload, 16 bits.
uint16_t swrPayloadChecksum(const std::array<uint8_t, SwrCalPayloadSize>& payload);

// --- live readings ---

// Watts for an ADC reading through a normalised table: linear between the entries either side, the
// last slope continuing past ADC 992 (also above 1023).
float swrAdcToWatts(const std::array<int32_t, SwrCalPoints>& table, uint32_t adc);

// --- display ---

// A path shortened for a caption: while it does not fit, leading folders give way to "...".
std::string shortenPath(const std::string& path, const std::function<bool(const std::string&)>& fits);

} // namespace tarnix
