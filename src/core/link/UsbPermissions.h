#pragma once
// What a user must do before this machine lets them open the controller's USB chip: the udev rule
// that gives FTDI chips to the group plugdev, membership of that group, and udev reading the rule.
// The steps are worked out from what is found on the machine, with the exact commands to type.
#include <string>
#include <vector>

namespace tarnix {

// The rule's lines without its comments, for writing the file where no copy of it can be found.
inline constexpr const char* UdevRuleLines =
    "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"0403\", MODE=\"0660\", "
    "GROUP=\"plugdev\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n"
    "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"0403\", ATTRS{product}==\"*[Kk][Ee][Ll][Vv][Oo][Xx]*\", "
    "ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n";
constexpr const char* UsbAccessGroup = "plugdev";

struct UsbAccessFacts {
    std::string user;           // the login name
    bool groupExists = true;    // the group is in the group database
    bool inGroupNow = false;    // this program runs with the group
    bool inGroupListed = false; // the group database names the user (perhaps only since the login)
    std::string installedRule;  // the rule in a folder udev reads; empty when there is none
    std::string ruleSource;     // a copy of the rule to install from; empty when none was found
};

// Where to look: the folders udev reads its rules from, and the places a copy of the rule may lie.
struct UsbAccessPlaces {
    std::vector<std::string> udevFolders;
    std::vector<std::string> ruleCopies;
};
// This machine's places; the copies beside the installed program (or in the source tree of a build)
// are found from the share folder.
UsbAccessPlaces SystemUsbAccessPlaces(const std::string& shareFolder);

UsbAccessFacts GatherUsbAccessFacts(const UsbAccessPlaces& places);

// The steps, one command per line, indented, each ready to be copied into a terminal.
std::string UsbPermissionsText(const UsbAccessFacts& facts);

// The text quoted for a POSIX shell where it needs quoting.
std::string shellQuoted(const std::string& text);

} // namespace tarnix
