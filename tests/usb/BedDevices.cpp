/*
 * Turns the text of the --devices option into DeviceSetup values, and one device's settings into a
 * ChipModel. ParseDeviceSetups splits the text at ';', gives each device a default serial from its
 * position, and hands it to parseDevice. parseDevice splits at ',' and applies the settings in
 * order, so a later setting overwrites an earlier one of the same kind. The first malformed
 * setting ends the whole parse with a message that names the device. CatalogueCommand gives the
 * command names of unplug and stall one form.
 */
#include "BedDevices.h"

#include "base/Text.h"
#include "link/CommandCatalogue.h"

#include <cstdio>

namespace tarnix::usbbed {

std::string CatalogueCommand(std::string_view text) {
    // Trimmed, put in capitals and prefixed with "$$$" when it lacks one: " dsp_c" becomes
    // "$$$DSP_C". The result is kept only when findCommand finds it.
    std::string cmd = toUpper(trim(text));
    if (!startsWith(cmd, "$$$"))
        cmd = "$$$" + cmd;
    return findCommand(cmd) ? cmd : std::string();
}

namespace {

// Empty fields are kept, so "a,,b" gives "a", "", "b" and empty text gives one empty part. The
// callers skip the blank ones.
std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        // When no separator is left, substr with npos takes the rest of the text.
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// One device's settings into d; the reason when one is malformed, else "".
std::string parseDevice(const std::string& text, DeviceSetup& d) {
    for (const std::string& item : split(text, ',')) {
        const std::string setting = trim(item);
        if (setting.empty())
            continue;
        const size_t eq = setting.find('=');
        const std::string key = toLower(trim(setting.substr(0, eq)));
        const std::string value = eq == std::string::npos ? std::string() : trim(setting.substr(eq + 1));
        // Tells "serial=" (an empty serial string) from a bare "serial", which is rejected as
        // unknown.
        const bool hasValue = eq != std::string::npos;
        if (key == "desc" && hasValue) {
            d.description = value;
        } else if (key == "serial" && hasValue) {
            d.serial = value;
        } else if (key == "noserial" && !hasValue) {
            d.serial.reset();
        } else if (key == "rate" && hasValue) {
            auto n = parseInt32(value);
            if (!n || *n < 0)
                return "'" + value + "' is not a rate in bytes a second";
            d.rate = *n;
        } else if (key == "latency" && hasValue) {
            auto ms = parseInt32(value);
            if (!ms || *ms < 1 || *ms > 255)
                return "'" + value + "' is not a latency of 1 to 255 ms";
            d.latencyMs = *ms;
        } else if (key == "nofifo" && !hasValue) {
            d.fifo = false;
        } else if ((key == "plain" || key == "deny" || key == "busy") && !hasValue) {
            (key == "plain" ? d.controller : key == "deny" ? d.deny : d.busy) = key != "plain";
        } else if (key == "unplug" && hasValue && !value.empty() &&
                   value.find_first_not_of("0123456789") == std::string::npos) {
            // Only all-digit values reach this branch, so "unplug=500" is a time. A value such as
            // "dsp_c@40" takes the command branch below.
            auto ms = parseInt32(value);
            if (!ms)
                return "'" + value + "' is not a time in milliseconds";
            d.unplugMs = *ms;
        } else if (key == "unplug" && hasValue) {
            // "dsp_c@40" gives the command "$$$DSP_C" and an unplugAfter of 40. Without '@',
            // substr(0, npos) is the whole value and unplugAfter keeps its earlier value, 0 by
            // default.
            const size_t at = value.find('@');
            d.unplugCommand = CatalogueCommand(value.substr(0, at));
            if (d.unplugCommand.empty())
                return "'" + value.substr(0, at) + "' is not a command of the catalogue";
            if (at != std::string::npos) {
                auto n = parseInt(value.substr(at + 1));
                if (!n || *n < 0)
                    return "'" + value.substr(at + 1) + "' is not a byte count";
                d.unplugAfter = static_cast<long>(*n);
            }
        } else if (key == "replug" && hasValue) {
            auto ms = parseInt32(value);
            if (!ms || *ms < 0)
                return "'" + value + "' is not a time in milliseconds";
            d.replugMs = *ms;
        } else if (key == "stall" && hasValue) {
            const size_t at = value.find('@');
            const std::string which = toLower(value.substr(0, at));
            if (which != "in" && which != "out")
                return "stall takes in or out";
            d.stall = which == "in" ? DeviceSetup::Stall::In : DeviceSetup::Stall::Out;
            // Without '@', stallCommand keeps its earlier value, empty by default, which means
            // halted from the start.
            if (at != std::string::npos) {
                d.stallCommand = CatalogueCommand(value.substr(at + 1));
                if (d.stallCommand.empty())
                    return "'" + value.substr(at + 1) + "' is not a command of the catalogue";
            }
        } else {
            return "unknown setting '" + setting + "'";
        }
    }
    return {};
}

} // namespace

ChipModel ChipModelOf(const DeviceSetup& setup) {
    ChipModel f;
    // With nofifo, toHost and toController stay as ChipModel sets them.
    if (setup.fifo) {
        f.toHost = Ft245rToHost;
        f.toController = Ft245rToController;
    }
    // A rate of 100000 gives 0.01 ms a byte. A rate of 0 gives 0, so bytes move at once.
    f.byteMs = setup.rate > 0 ? 1000.0 / setup.rate : 0;
    f.latencyMs = static_cast<uint8_t>(setup.latencyMs);
    return f;
}

std::optional<std::vector<DeviceSetup>> ParseDeviceSetups(std::string_view text, std::string* error) {
    std::vector<DeviceSetup> devices;
    for (const std::string& part : split(text, ';')) {
        if (trim(part).empty())
            continue;
        DeviceSetup d;
        char serial[16];
        // The number counts the devices parsed so far, so the third device gets "KX000003".
        // Skipped blank parts do not count.
        std::snprintf(serial, sizeof serial, "KX%06zu", devices.size() + 1);
        d.serial = serial;
        // The default serial is set first, so that serial= or noserial in the text can override
        // it.
        if (std::string why = parseDevice(part, d); !why.empty()) {
            if (error)
                *error = "device " + std::to_string(devices.size() + 1) + " (" + trim(part) + "): " + why;
            return std::nullopt;
        }
        devices.push_back(d);
    }
    // Text of only blanks or ';' gives no devices and fails.
    if (devices.empty()) {
        if (error)
            *error = "no devices given";
        return std::nullopt;
    }
    return devices;
}

} // namespace tarnix::usbbed
