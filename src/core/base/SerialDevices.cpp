#include "base/SerialDevices.h"

#include "base/Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace tarnix {

namespace {

// The name split into its text and its trailing number, so that ttyUSB2 sorts before ttyUSB10.
std::pair<std::string, long> naturalKey(const std::string& name) {
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    const std::string number = name.substr(digits).substr(0, 9);
    return {name.substr(0, digits), number.empty() ? -1 : std::stol(number)};
}

bool isUsbSubsystem(const fs::path& device) {
    std::error_code ec;
    const fs::path link = device / "subsystem";
    fs::path target = fs::read_symlink(link, ec);
    if (ec)
        return false;
    const std::string name = target.filename().string();
    return name == "usb" || name == "usb-serial";
}

// Where a sysfs link leads, worked out by name (sysfs links are relative: this keeps the path under the
// root it was found in); the path itself when it is no link.
fs::path followed(const fs::path& path) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec)
        return path;
    return target.is_absolute() ? target : (path.parent_path() / target).lexically_normal();
}

// The product string of the USB device a tty's device belongs to: the nearest folder above it (or it
// itself) with a vendor id is the USB device (a ttyUSB's device is the serial port below the USB
// interface, a ttyACM's the interface itself). Empty when there is none or it names no product.
std::string usbProductAbove(const fs::path& device, const fs::path& root) {
    std::error_code ec;
    const std::string top = root.lexically_normal().string();
    for (fs::path p = device; p.has_relative_path() && p.string().size() > top.size(); p = p.parent_path()) {
        if (!fs::exists(p / "idVendor", ec))
            continue;
        std::ifstream in(p / "product");
        std::string product;
        std::getline(in, product);
        while (!product.empty() && (product.back() == '\n' || product.back() == '\r'))
            product.pop_back();
        return product;
    }
    return {};
}

} // namespace

bool isKelvoxDescription(std::string_view description) {
    return toUpper(description).find("KELVOX") != std::string::npos;
}

std::vector<UsbSerialPort> usbSerialAdapters(const std::string& sysfsRoot) {
    const fs::path root(sysfsRoot);
    std::vector<UsbSerialPort> ports;
    std::error_code ec;
    for (fs::directory_iterator it(root / "class" / "tty", ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path tty = followed(it->path());
        if (!isUsbSubsystem(tty / "device"))
            continue;
        ports.push_back({it->path().filename().string(), usbProductAbove(followed(tty / "device"), root)});
    }
    std::sort(ports.begin(), ports.end(), [](const UsbSerialPort& a, const UsbSerialPort& b) {
        return naturalKey(a.device) < naturalKey(b.device);
    });
    for (UsbSerialPort& p : ports)
        p.device = "/dev/" + p.device;
    return ports;
}

std::vector<std::string> usbSerialPorts(const std::string& sysfsRoot) {
    std::vector<std::string> names;
    for (const UsbSerialPort& p : usbSerialAdapters(sysfsRoot))
        names.push_back(p.device);
    return names;
}

std::string defaultComPort(const std::string& sysfsRoot) {
    for (const UsbSerialPort& p : usbSerialAdapters(sysfsRoot))
        if (!isKelvoxDescription(p.product))
            return p.device;
    return "none";
}

std::string serialOpenHint(int errnoValue) {
    if (errnoValue != EACCES && errnoValue != EPERM)
        return {};
    return "Your user may not use serial ports: add it to the 'dialout' group "
           "(sudo adduser $USER dialout), then log out and in again.";
}

std::string serialOpenFailureText(const std::string& device, int errnoValue) {
    std::string text = "cannot open " + device + ": " + std::strerror(errnoValue);
    const std::string hint = serialOpenHint(errnoValue);
    if (!hint.empty())
        text += "\n" + hint;
    return text;
}

} // namespace tarnix
