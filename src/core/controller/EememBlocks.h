#pragma once
// The controller's user configuration as it lies in its internal EEPROM: thirteen raw blocks, each
// written after its load command and read after its save command, packed from and unpacked into the
// controller settings image. Integers are little-endian; texts are NUL-terminated in fixed slots.
#include "config/UEememIni.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

enum class EememBlockId {
    Config,     // clock, offsets, encoders, buttons, display options, touch calibration and pads
    CwOffset,   // CW offset and its enable
    BandLast,   // band stacks: ten F+M slots in the controller's band order (its 60 m slot included)
    BandSsb,    //
    BandCw,     //
    Mem67,      // channel memories: six F+M slots
    Mem68,      //
    Mem69,      //
    Mem60,      //
    Vfo,        // power-on slot, then VFO 1..7
    PcaTasks,   // PCA9555 tasks: operations, groups, addresses, data words
    PcaLabels,  // PCA9555 task labels, 12 bytes each
    I2cOptions, // band-pass filter and Welkin board options, local time offset
};
constexpr int EememBlockCount = 13;

struct EememBlockInfo {
    EememBlockId id;
    std::string_view loadCommand; // PC to controller: the command, then the block
    std::string_view saveCommand; // controller to PC: the command, answered by the block
    size_t size;
};

// The blocks in the order they are transferred.
const std::array<EememBlockInfo, EememBlockCount>& eememBlocks();
const EememBlockInfo& eememBlock(EememBlockId id);

using EememBytes = std::vector<uint8_t>;

// The block as it goes to the controller, sized as listed. Bytes that carry nothing of the image (the
// 60 m slot of each band stack, a label slot after its NUL, option bytes 12 to 22) are zero.
EememBytes PackEememBlock(EememBlockId id, const EememIniData_type& img);
// Takes a block of the listed size into the image; every field of the block is replaced.
void UnpackEememBlock(EememBlockId id, const uint8_t* data, EememIniData_type& img);

// A value of the image that has no encoding in the blocks.
struct EememValueProblem {
    std::string section, key, value;
    std::string reason; // "is negative", "is not a number of hours"
};
// The first such value in file order (6 m slots, which never travel, not looked at), or nullopt when
// the whole image can be sent.
std::optional<EememValueProblem> EememUploadProblem(const EememIniData_type& img);

} // namespace tarnix
