#pragma once
// Serial devices of this machine: which one a fresh profile uses for the DSP's serial line, and what
// to tell the user when a device cannot be opened.
#include <string>
#include <vector>

namespace tarnix {

// The USB serial adapters present ("/dev/ttyACM0", "/dev/ttyUSB0", ...), found through
// sysfsRoot + "/class/tty/*/device" whose subsystem is USB or USB-serial, in natural order (ttyUSB2
// before ttyUSB10). Built-in ports (ttyS*) and virtual terminals are not adapters.
std::vector<std::string> usbSerialPorts(const std::string& sysfsRoot = "/sys");

// The serial port of a fresh profile: the first USB serial adapter present, else "none" (a port
// nobody chose is never opened without asking).
std::string defaultComPort(const std::string& sysfsRoot = "/sys");

// What to add to an open failure's message for the user, by the failure's errno: for a permission
// failure (EACCES, EPERM) how to get access through the "dialout" group; empty for other failures.
std::string serialOpenHint(int errnoValue);

// "cannot open DEVICE: <system's text>", with the hint for the failure on a line of its own.
std::string serialOpenFailureText(const std::string& device, int errnoValue);

} // namespace tarnix
