#include "base/SerialDevices.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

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

} // namespace

std::vector<std::string> usbSerialPorts(const std::string& sysfsRoot) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(sysfsRoot) / "class" / "tty", ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path device = it->path() / "device";
        if (isUsbSubsystem(device))
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return naturalKey(a) < naturalKey(b); });
    for (std::string& n : names)
        n = "/dev/" + n;
    return names;
}

std::string defaultComPort(const std::string& sysfsRoot) {
    std::vector<std::string> ports = usbSerialPorts(sysfsRoot);
    return ports.empty() ? "none" : ports.front();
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
