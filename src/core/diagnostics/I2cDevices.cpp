/*
 * Converts between the stored image's I2C settings and the values the setup window's controls
 * hold, and trims the front-end DACs on the controller. formOfImage builds the form from the
 * image, with TasksToGrid turning each of the eight PCA9555 tasks into a grid row of pick-list
 * texts and bits. storeForm and GridToTasks map the edited form back by looking the texts up in
 * the same lists. Address values outside a list survive the round trip through their held text.
 * SendDacValue and ReadDacValues go through the diagnostics exchanges.
 */
#include "diagnostics/I2cDevices.h"

#include "base/ByteOrder.h"
#include "diagnostics/DiagLink.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarnix {

const std::array<std::string_view, PcaOperationCount> PcaOperationTexts{
    "  inactive",
    "Set bit(s) specified in data word",
    "Clear bit(s) specified in data word",
    "Toggle bit(s) specified in data word",
    "Load data word ",
    "Load upper byte",
    "Load lower byte  ",
    "Group dataword step ",
    "Group upper byte step",
    "Group lower byte step",
    "Load data word at system start",
    "Set bit(s) (Tx only:  clear on Rx)",
    "Set bit(s) (Rx only:  clear on Tx)",
    "Toggle bit(s)  (Tx only:  clear on Rx)",
    "Toggle bit(s)  (Rx only:  clear on Tx)",
};

bool operationUsesGroup(int operation) {
    switch (operation) {
    case 1:
    case 7:
    case 8:
    case 9:
    case 11:
    case 12:
        return true;
    default:
        return false;
    }
}

const std::array<std::string_view, 3> BpfTypeTexts{"  inactive", "Vantor sequential", "Welkin"};
const std::array<std::string_view, 8> AddressTexts{" 0 0 0", " 0 0 1", " 0 1 0", " 0 1 1",
                                                   " 1 0 0", " 1 0 1", " 1 1 0", " 1 1 1"};
const std::array<std::string_view, 4> SquarerAddressTexts{" 0  0", " 0  1", " 1  0", " 1  1"};
const std::array<std::string_view, 5> MixerAddressTexts{" 0 0", " 0 1", " 1 0", " 1 1", " "};

// Examples with count 3: -1 gives 0, 2 gives 2, and 3 or -2 gives -1.
int comboIndexOfStored(int stored, int count) {
    if (stored == -1)
        return 0;
    return stored >= 0 && stored < count ? stored : -1;
}

std::string heldAddressText(int value) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "held: %d (0x%02X)", value, static_cast<unsigned>(value) & 0xFFFFFFFFu);
    return buf;
}

// The text must parse completely and format back to exactly itself. So "held: 32 (0x20)" gives 32,
// while "held: 32 (0x21)" or a text with anything after the bracket gives nullopt.
std::optional<int> heldAddressValue(std::string_view text) {
    int value = 0;
    unsigned hex = 0;
    int used = 0;
    const std::string t(text);
    if (std::sscanf(t.c_str(), "held: %d (0x%X)%n", &value, &hex, &used) != 2 ||
        static_cast<size_t>(used) != t.size() || heldAddressText(value) != t)
        return std::nullopt;
    return value;
}

int clampGroup(int group) {
    return std::min(group, TaskMaxGroup);
}

uint16_t datawordOfBits(const std::array<bool, 16>& bits) {
    uint16_t w = 0;
    // Bit k of the word is bits[k]: with bits 0 and 3 set, the word is 9.
    for (int k = 0; k < 16; ++k)
        if (bits[static_cast<size_t>(k)])
            w = static_cast<uint16_t>(w | (1u << k));
    return w;
}

std::array<bool, 16> bitsOfDataword(uint16_t word) {
    std::array<bool, 16> bits{};
    for (int k = 0; k < 16; ++k)
        bits[static_cast<size_t>(k)] = (word >> k) & 1u;
    return bits;
}

namespace {

template <size_t N>
int indexOfText(const std::array<std::string_view, N>& texts, const std::string& text, int from) {
    // Texts are compared exactly, blanks included. A text found nowhere from index from onward
    // gives 0.
    for (size_t i = static_cast<size_t>(from); i < N; ++i)
        if (texts[i] == text)
            return static_cast<int>(i);
    return 0;
}

int operationOfText(const std::string& text) {
    // The search starts at 1, so the inactive line and a text that matches no line both give
    // operation 0.
    return indexOfText(PcaOperationTexts, text, 1);
}

} // namespace

std::string groupCellText(const I2cTaskRow& row) {
    return operationUsesGroup(operationOfText(row.op)) ? std::to_string(row.group) : "X";
}

bool groupCellSilver(const I2cTaskRow& row) {
    return !operationUsesGroup(operationOfText(row.op)) || row.group == 0;
}

std::vector<I2cTaskRow> TasksToGrid(const std::array<IniPCAtask_type, 8>& tasks) {
    std::vector<I2cTaskRow> rows;
    for (size_t n = 0; n < tasks.size(); ++n) {
        const IniPCAtask_type& t = tasks[n];
        I2cTaskRow r;
        r.id = static_cast<int>(n) + 1;
        // An operation code past the list gives an empty text, which GridToTasks turns back into
        // 0.
        r.label = t.Label.substr(0, TaskLabelWidth);
        r.op = t.Operation < PcaOperationCount ? std::string(PcaOperationTexts[t.Operation]) : std::string();
        r.group = clampGroup(t.Group);
        r.addr = addressText(AddressTexts, t.Address);
        r.bits = bitsOfDataword(t.Dataword);
        rows.push_back(std::move(r));
    }
    return rows;
}

void GridToTasks(const std::vector<I2cTaskRow>& rows, std::array<IniPCAtask_type, 8>& tasks) {
    for (int n = 1; n <= 8; ++n) {
        // Rows are matched by id, not by position. A task with no row of its id keeps its stored
        // values.
        auto it = std::find_if(rows.begin(), rows.end(), [n](const I2cTaskRow& r) { return r.id == n; });
        if (it == rows.end())
            continue;
        IniPCAtask_type& t = tasks[static_cast<size_t>(n - 1)];
        t.Label = it->label.substr(0, 100);
        // The group is clamped to 0..255 to fit the byte, so 300 stores 255.
        t.Group = static_cast<uint8_t>(std::clamp(it->group, 0, 255));
        t.Operation = static_cast<uint8_t>(operationOfText(it->op));
        t.Address =
            static_cast<uint8_t>(heldAddressValue(it->addr).value_or(indexOfText(AddressTexts, it->addr, 0)));
        t.Dataword = datawordOfBits(it->bits);
    }
}

I2cForm formOfImage(const EememIniData_type& img) {
    I2cForm f;
    f.rows = TasksToGrid(img.PCA9555tasks);
    // Unlike the addresses, the type goes through comboIndexOfStored, so a stored 5 shows no line
    // (-1) rather than being held.
    f.bpfType = comboIndexOfStored(img.PCA9555BpfType, static_cast<int>(BpfTypeTexts.size()));
    // −1 (saved with nothing selected) is the first line; every other value is shown, held if need be.
    auto stored = [](int32_t v) { return v == -1 ? 0 : static_cast<int>(v); };
    f.bpfAddress = stored(img.PCA9555BpfAddress);
    f.rooferAddress = stored(img.IniWelkin_RooferAddress);
    f.squarerAddress = stored(img.IniWelkin_SquarerAddress);
    f.mixerAddress = stored(img.IniWelkin_MixerAddress);
    // The PCA enable is on only for exactly 1, while the mixer and roofer-switch enables are on
    // for any positive value. storeForm writes all three back as 0 or 1.
    f.enablePca = img.EnablePCA9555 == 1;
    f.mixerEnable = img.IniWelkin_MixerEnable > 0;
    f.rooferSwitchEnable = img.IniWelkin_RooferSwitchEnable > 0;
    f.squarerDac = img.IniWelkin_SquarerDAC;
    f.mixerDac = img.IniWelkin_MixerDAC;
    return f;
}

void storeForm(const I2cForm& form, EememIniData_type& img) {
    GridToTasks(form.rows, img.PCA9555tasks);
    img.PCA9555BpfType = form.bpfType;
    img.PCA9555BpfAddress = form.bpfAddress;
    img.EnablePCA9555 = form.enablePca ? 1 : 0;
    img.IniWelkin_RooferAddress = form.rooferAddress;
    img.IniWelkin_SquarerAddress = form.squarerAddress;
    img.IniWelkin_MixerAddress = form.mixerAddress;
    img.IniWelkin_MixerEnable = form.mixerEnable ? 1 : 0;
    img.IniWelkin_RooferSwitchEnable = form.rooferSwitchEnable ? 1 : 0;
    // The DAC values are rounded to the nearest whole number, so 2047.5 stores 2048 and 2047.4
    // stores 2047.
    img.IniWelkin_SquarerDAC = static_cast<int32_t>(std::lround(form.squarerDac));
    img.IniWelkin_MixerDAC = static_cast<int32_t>(std::lround(form.mixerDac));
}

bool SendDacValue(TUsb& usb, char dac, int value) {
    const CommandInfo& c = command(dac == 'M' ? "$$$L_I2C_M" : "$$$L_I2C_S");
    std::vector<uint8_t> bytes(2);
    // Values are clamped to 0..4095 before sending: 5000 sends 4095 and -3 sends 0.
    putLe16(bytes.data(), static_cast<uint16_t>(std::clamp(value, 0, DacMax)));
    return diagSend(usb, c, bytes) == DiagStep::Ok;
}

std::optional<DacValues> ReadDacValues(TUsb& usb) {
    std::vector<uint8_t> reply;
    if (diagRead(usb, command("$$$S_I2C_C"), reply) != DiagStep::Ok)
        return std::nullopt;
    // The first two bytes of the reply give the mixer value and the next two the squarer's.
    return DacValues{le16(&reply[0]), le16(&reply[2])};
}

} // namespace tarnix
