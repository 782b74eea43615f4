#pragma once
// The I2C bus devices as the user sets them up: the eight PCA9555 soft-key tasks shown as grid rows,
// the band-pass filter and front-end board options with their pick lists, and the two front-end DACs
// (mixer bias and squarer symmetry) that are trimmed live on the controller.
#include "config/UEememIni.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

class TUsb;

inline constexpr const char* I2cCaption = "Tarnix - Setup I2C bus devices";

// The operation pick list, indexed by operation code; a cell maps back by its exact text (the blanks
// belong to the texts).
extern const std::array<std::string_view, PcaOperationCount> PcaOperationTexts;
// Whether an operation uses the task's group (the set and group-step operations).
bool operationUsesGroup(int operation);

// The BPF type list, indexed by PCA9555BpfType.
extern const std::array<std::string_view, 3> BpfTypeTexts;
// Three address pins A2 A1 A0 (the task grid, the BPF PCA9555, the roofer PCF8574A); the BPF and
// roofer boxes show the first line as FirstAddressComboText.
extern const std::array<std::string_view, 8> AddressTexts;
inline constexpr std::string_view FirstAddressComboText = " 0 0 0  ";
// Two address pins A1 A0: the squarer DAC, and the mixer DAC (with a fifth, blank line).
extern const std::array<std::string_view, 4> SquarerAddressTexts;
extern const std::array<std::string_view, 5> MixerAddressTexts;

// The line a combo box shows for a stored index: −1 (saved with nothing selected) shows the first
// line, any other index outside 0..count-1 shows none (−1).
int comboIndexOfStored(int stored, int count);

// An address value that none of a list's lines stands for (a controller may hold a whole I2C address,
// 32 for a PCA9555, where the lists have its pins) is shown as held, "held: 32 (0x20)", and kept as
// it is until another line is chosen: it is neither taken for the first line nor lost on "Accept".
std::string heldAddressText(int value);
// The value of a held text, or nullopt for any other text.
std::optional<int> heldAddressValue(std::string_view text);
// The text for an address: its line of the list, or the held form.
template <size_t N> std::string addressText(const std::array<std::string_view, N>& lines, int value) {
    return value >= 0 && value < static_cast<int>(N) ? std::string(lines[static_cast<size_t>(value)])
                                                     : heldAddressText(value);
}

// One row of the task grid.
constexpr int TaskLabelWidth = 20;
constexpr int TaskMaxGroup = 4;
struct I2cTaskRow {
    int id = 0; // 1..8
    std::string label;
    std::string op; // the pick-list text
    int group = 0;
    std::string addr;            // the address text
    std::array<bool, 16> bits{}; // bits[k] is data word bit k
    bool operator==(const I2cTaskRow&) const = default;
};
// A group the grid accepts: above 4 becomes 4.
int clampGroup(int group);
uint16_t datawordOfBits(const std::array<bool, 16>& bits);
std::array<bool, 16> bitsOfDataword(uint16_t word);
// What the group cell shows: "X" for an operation without a group, else the group; silver when the
// operation has no group or the group is 0.
std::string groupCellText(const I2cTaskRow& row);
bool groupCellSilver(const I2cTaskRow& row);

// The rows of the eight tasks (labels cut to the grid's 20 characters, an address above 7 in its held
// form), and back: an operation text that matches no line exactly stores 0, an address text its line's
// index, a held text its value, anything else 0.
std::vector<I2cTaskRow> TasksToGrid(const std::array<IniPCAtask_type, 8>& tasks);
void GridToTasks(const std::vector<I2cTaskRow>& rows, std::array<IniPCAtask_type, 8>& tasks);

// Everything the window edits, as its controls hold it.
struct I2cForm {
    std::vector<I2cTaskRow> rows;
    int bpfType = 0; // combo index; −1 for no selection
    // The addresses as stored: 0 .. lines − 1 are the boxes' lines, anything else a held value.
    int bpfAddress = 0;
    int rooferAddress = 0;
    int squarerAddress = 0;
    int mixerAddress = 0;
    bool enablePca = false;
    bool mixerEnable = false;
    bool rooferSwitchEnable = false;
    double squarerDac = 0;
    double mixerDac = 0;
};
// The form of an image, as the window opens it (the DACs from the image until the controller's come).
I2cForm formOfImage(const EememIniData_type& img);
// "Accept": the tasks and options into the image (DAC values rounded).
void storeForm(const I2cForm& form, EememIniData_type& img);

// The DACs: "$$$L_I2C_" + "M" (mixer) or "S" (squarer) and the value low byte first; and both values
// read back (mixer first). Values are 0..4095.
constexpr int DacMax = 4095;
bool SendDacValue(TUsb& usb, char dac, int value);
struct DacValues {
    int mixer = 0;
    int squarer = 0;
};
std::optional<DacValues> ReadDacValues(TUsb& usb);

} // namespace tarnix
