#pragma once
// The chips a test bed run puts on the bus, from the text of its --devices option: devices separated
// by ';', each a list of settings separated by ',':
//   desc=TEXT        the product string (the description libftdi lists); default "KELVOX controller"
//   serial=TEXT      the serial number string (may be empty); default "KX00000n"
//   noserial         no serial number string at all (the device descriptor names none)
//   plain            a plain cable: nothing answers on its serial line (no simulated controller)
//   deny             its device node may not be opened (EACCES: no udev rule for it)
//   busy             another program holds it: claiming its interface fails (EBUSY)
//   unplug=CMD[@N]   it leaves the bus once N bytes of the transaction of command CMD are written
//                    (default 0: at the command itself), once; transfers in flight end, then ENODEV
//   unplug=MS        it leaves the bus MS milliseconds after it was first plugged in, whatever runs
//   replug=MS        it comes back MS milliseconds after it left (at a new address), powered on afresh
//   stall=in|out[@CMD]  its bulk IN or OUT endpoint halts (from the start, or once CMD is written; the
//                    write carrying CMD itself for out) until the host clears the halt
//   rate=N           the controller reads and writes the chip's FIFO at N bytes a second (default
//                    100000, a byte every 10 us of its firmware's loop; 0: at once)
//   nofifo           the chip's buffers hold any amount (an FT245R's hold 256 bytes towards the host
//                    and 128 towards the controller)
//   latency=MS       its latency timer stays at MS (1 to 255) whatever the host sets
// CMD is a command of the catalogue with or without its "$$$".
#include "EmulatedFtdiChip.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix::usbbed {

struct DeviceSetup {
    std::string description = "KELVOX controller";
    std::optional<std::string> serial; // nullopt: no serial string
    bool controller = true;
    bool deny = false;
    bool busy = false;
    std::string unplugCommand; // "$$$DSP_C"; empty: not at a command
    long unplugAfter = 0;
    int unplugMs = -1; // -1: not at a time
    int replugMs = -1; // -1: stays away
    enum class Stall { None, In, Out } stall = Stall::None;
    std::string stallCommand; // empty: halted from the start
    double rate = 100000;     // bytes a second the controller reads or writes; 0: at once
    bool fifo = true;         // the FT245R's buffers bound what waits in the chip
    int latencyMs = 0;        // a latency timer the host cannot change (0: the host sets it)
};

// The chip's buffers and the controller's pace as a device's settings give them.
ChipModel ChipModelOf(const DeviceSetup& setup);

// The default bed: a Kelvox and the DSP's own serial cable.
constexpr const char* DefaultDevices =
    "desc=KELVOX controller,serial=KX000001;desc=FT232R USB UART,serial=A10K2XQ9,plain";

// nullopt with *error set when the text is malformed.
std::optional<std::vector<DeviceSetup>> ParseDeviceSetups(std::string_view text, std::string* error);

// "$$$" + the command in capitals, when it is one of the catalogue; empty otherwise.
std::string CatalogueCommand(std::string_view text);

} // namespace tarnix::usbbed
