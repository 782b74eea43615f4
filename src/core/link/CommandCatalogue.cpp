/*
 * Holds the out-of-line parts of the command catalogue: the throw for an unknown command text, and
 * the EEPROM save and load command lists in transfer order. Each list is a function-local static
 * built on its first call, and the two run in matching order, block for block.
 */
#include "link/CommandCatalogue.h"

#include <stdexcept>
#include <string>

namespace tarnix {

void unknownCommand(std::string_view text) {
    throw std::logic_error("not a controller command: " + std::string(text));
}

const std::vector<std::string_view>& eepromSaveCommands() {
    static const std::vector<std::string_view> v{
        "$$$CFG_S",   "$$$CFG_T",   "$$$S_STK_L", "$$$S_STK_S", "$$$S_STK_C", "$$$S_STK_7", "$$$S_STK_8",
        "$$$S_STK_9", "$$$S_STK_0", "$$$S_STK_V", "$$$S_I2C_D", "$$$S_I2C_L", "$$$S_I2C_I"};
    return v;
}

const std::vector<std::string_view>& eepromLoadCommands() {
    static const std::vector<std::string_view> v{
        "$$$CFG_I",   "$$$CFG_J",   "$$$L_STK_L", "$$$L_STK_S", "$$$L_STK_C", "$$$L_STK_7", "$$$L_STK_8",
        "$$$L_STK_9", "$$$L_STK_0", "$$$L_STK_V", "$$$L_I2C_D", "$$$L_I2C_L", "$$$L_I2C_I"};
    return v;
}

} // namespace tarnix
