#pragma once
// Serial devices of this machine: which one a fresh profile uses for the DSP's serial line, and what
// to tell the user when a device cannot be opened.
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

// Whether the product string of a USB device (the description the FTDI driver lists) is a Kelvox's:
// it holds "KELVOX" in any letter case. The link's device search and the serial port default share it.
bool isKelvoxDescription(std::string_view description);

// A USB serial adapter present: its device and the product string of the USB device it belongs to
// (empty when the device has none).
struct UsbSerialPort {
    std::string device; // "/dev/ttyUSB0"
    std::string product;
};

// The USB serial adapters present ("/dev/ttyACM0", "/dev/ttyUSB0", ...), found through
// sysfsRoot + "/class/tty/*/device" whose subsystem is USB or USB-serial, in natural order (ttyUSB2
// before ttyUSB10). Built-in ports (ttyS*) and virtual terminals are not adapters. The product string
// is read from the USB device above the tty's device (its "product" attribute).
std::vector<UsbSerialPort> usbSerialAdapters(const std::string& sysfsRoot = "/sys");
// Their devices alone.
std::vector<std::string> usbSerialPorts(const std::string& sysfsRoot = "/sys");

// The serial port of a fresh profile: the first USB serial adapter present that is not a Kelvox's own
// chip, else "none" (a port nobody chose is never opened without asking). The kernel's serial driver
// takes every FTDI chip, the Kelvox's too, so the controller shows up as a ttyUSB as well; the DSP's
// serial line is never the controller.
std::string defaultComPort(const std::string& sysfsRoot = "/sys");

// What to add to an open failure's message for the user, by the failure's errno: for a permission
// failure (EACCES, EPERM) how to get access through the "dialout" group; empty for other failures.
std::string serialOpenHint(int errnoValue);

// "cannot open DEVICE: <system's text>", with the hint for the failure on a line of its own.
std::string serialOpenFailureText(const std::string& device, int errnoValue);

} // namespace tarnix
