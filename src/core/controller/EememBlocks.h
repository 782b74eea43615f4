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

// The 60 m slot of each band stack (the controller's slot 2, bytes 16 to 23), which the image does not
// hold: an upload sends back what the controller holds there, so that loading a file never rewrites
// the radio's own 60 m entries.
constexpr size_t SixtyMetreSlotOffset = 2 * FmSlotWireSize;
struct EememSixtyMetre {
    // Indexed by stack: bandlast, bandssb, bandcw.
    std::array<std::array<uint8_t, FmSlotWireSize>, 3> entries{};
    std::array<bool, 3> fromController{}; // false: the default slot below
    bool allFromController() const { return fromController[0] && fromController[1] && fromController[2]; }
};
// The stack index (0..2) of a band-stack block, or -1 for any other block.
int EememStackIndex(EememBlockId id);
// What goes into a stack's 60 m slot when the controller's own could not be read: 5,403,500 Hz USB in
// the last-used and SSB stacks, 5,288,500 Hz CW (lower) in the CW stack, wide filter, "Best IP3",
// green; the first 60 m channels of the image's own default memories.
FmSlot DefaultSixtyMetreSlot(EememBlockId stack);
// Every stack at its default slot.
EememSixtyMetre EememSixtyMetreDefaults();
// A band-stack block as the controller sent it: its 60 m slot, taken as the controller's.
void TakeSixtyMetreSlot(EememBlockId stack, const uint8_t* block, EememSixtyMetre& into);

// The block as it goes to the controller, sized as listed. The 60 m slot of a band stack is sixty's
// (the defaults when none is given); other bytes that carry nothing of the image (a label slot after
// its NUL, option bytes 12 to 22) are zero.
EememBytes PackEememBlock(EememBlockId id, const EememIniData_type& img,
                          const EememSixtyMetre* sixty = nullptr);
// Takes a block of the listed size into the image; every field of the block is replaced.
void UnpackEememBlock(EememBlockId id, const uint8_t* data, EememIniData_type& img);

// The first value of the image that has no encoding in the blocks, in file order (6 m slots, which
// never travel, not looked at), or nullopt when the whole image can be sent.
std::optional<EememValueProblem> EememUploadProblem(const EememIniData_type& img);

} // namespace tarnix
