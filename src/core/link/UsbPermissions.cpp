/*
 * Gathers the facts behind a user's failure to open an FTDI device and turns them into shell
 * instructions. SystemUsbAccessPlaces lists where udev looks for rules and where a copy of the
 * program's rule may lie. GatherUsbAccessFacts checks those places and the user's membership of
 * the access group, and UsbPermissionsText picks, for each of its three steps, the text that fits
 * those facts. shellQuoted keeps user names and paths intact when the commands are pasted into a
 * shell.
 */
#include "link/UsbPermissions.h"

#include "base/Files.h"
#include "link/UUsb.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace tarnix {

std::string shellQuoted(const std::string& text) {
    // Text made only of letters, digits and the listed punctuation needs no quotes; an empty
    // string is quoted and comes back as ''.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::strchr("_-./=:@%+,", c) != nullptr;
    });
    if (plain)
        return text;
    std::string q = "'";
    for (char c : text) {
        // Inside single quotes only the quote itself is special, so it closes the string, adds an
        // escaped quote and reopens: o'neil becomes 'o'\''neil'.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

UsbAccessPlaces SystemUsbAccessPlaces(const std::string& shareFolder) {
    // With share folder /usr/share/tarnix the first rule copy normalises to
    // /usr/lib/udev/rules.d/99-kelvox.rules; with a build's /src/share the second becomes
    // /src/packaging/99-kelvox.rules.
    UsbAccessPlaces p;
    // systemd's udev reads these; a file in an earlier one hides the same name in a later one.
    p.udevFolders = {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d",
                     "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};
    // Installed: <prefix>/share/tarnix and <prefix>/lib/udev/rules.d. A build: the source tree's share/
    // beside packaging/.
    for (const char* copy : {"../../lib/udev/rules.d/", "../packaging/"})
        p.ruleCopies.push_back(
            std::filesystem::path(joinPath(shareFolder, copy) + UdevRuleName).lexically_normal().string());
    return p;
}

static bool listsUser(const group* g, const std::string& user) {
    // gr_mem is a null-terminated list of member names; a null list matches nobody.
    for (char** m = g->gr_mem; m && *m; ++m)
        if (user == *m)
            return true;
    return false;
}

UsbAccessFacts GatherUsbAccessFacts(const UsbAccessPlaces& places) {
    UsbAccessFacts f;
    const passwd* pw = getpwuid(getuid());
    // Falls back to the numeric user id when the account has no password-database entry.
    f.user = pw && pw->pw_name ? pw->pw_name : std::to_string(getuid());
    const group* g = getgrnam(UsbAccessGroup);
    f.groupExists = g != nullptr;
    if (g) {
        const gid_t gid = g->gr_gid;
        // Listed means the group database names the user or the group is the account's primary
        // group, which is what a new login would get.
        f.inGroupListed = listsUser(g, f.user) || (pw && pw->pw_gid == gid);
        // Now means the running process holds the group as its effective or a supplementary group;
        // listed but not now is the case a new login cures.
        f.inGroupNow = getegid() == gid;
        // getgroups with 0 returns only the count; if the second call returns another count, only
        // the effective-group check stands.
        const int n = getgroups(0, nullptr);
        std::vector<gid_t> groups(static_cast<size_t>(std::max(n, 0)));
        if (n > 0 && getgroups(n, groups.data()) == n)
            f.inGroupNow = f.inGroupNow || std::find(groups.begin(), groups.end(), gid) != groups.end();
    }
    // Only the first existing rule file in udev's folder order is reported, since it hides any of
    // the same name in later folders.
    for (const std::string& folder : places.udevFolders) {
        const std::string rule = joinPath(folder, UdevRuleName);
        if (fileExists(rule)) {
            f.installedRule = rule;
            break;
        }
    }
    for (const std::string& copy : places.ruleCopies) {
        if (fileExists(copy)) {
            f.ruleSource = copy;
            break;
        }
    }
    return f;
}

std::string UsbPermissionsText(const UsbAccessFacts& f) {
    const std::string group = UsbAccessGroup;
    const std::string rulesFolder = "/etc/udev/rules.d";
    std::string t;
    t += "An FTDI USB chip (vendor 0403), the kind the Kelvox talks through, is plugged in, but\n";
    t += "you may not open it. Linux gives a USB device to root unless a udev rule says otherwise:\n";
    t += "Tarnix's rule, " + std::string(UdevRuleName) + ", gives these chips to the group " + group + ".\n";
    t += "Type the commands below in a terminal.\n\n";

    t += "1. The udev rule\n";
    // Each step prints one branch: an installed rule is just reported, otherwise a found copy is
    // offered for installing, and with neither the rule text is written out in full.
    if (!f.installedRule.empty()) {
        t += "   It is installed: " + f.installedRule + "\n";
    } else if (!f.ruleSource.empty()) {
        t += "   Install it:\n";
        t += "      sudo cp " + shellQuoted(f.ruleSource) + " " + rulesFolder + "/\n";
    } else {
        t += "   Write it:\n";
        // The quoted 'EOF' delimiter keeps the shell from expanding anything in the rule lines,
        // each indented by six spaces.
        t += "      sudo tee " + rulesFolder + "/" + UdevRuleName + " > /dev/null <<'EOF'\n";
        std::string lines = UdevRuleLines;
        size_t at = 0;
        while (at < lines.size()) {
            size_t end = lines.find('\n', at);
            t += "      " + lines.substr(at, end - at) + "\n";
            at = end + 1;
        }
        t += "      EOF\n";
    }

    t += "\n2. The group " + group + "\n";
    // Current membership is checked before the listed one, since a member now needs no action.
    if (f.inGroupNow) {
        t += "   You (" + f.user + ") are a member.\n";
    } else if (f.inGroupListed) {
        t += "   You (" + f.user + ") were added to it after you logged in: log out and in again.\n";
    } else {
        t += "   Join it, then log out and in again:\n";
        // groupadd is offered only when the group does not exist yet.
        if (!f.groupExists)
            t += "      sudo groupadd --system " + group + "\n";
        t += "      sudo usermod -aG " + group + " " + shellQuoted(f.user) + "\n";
    }

    t += "\n3. udev reads the rule and applies it to the plugged-in Kelvox\n";
    // The reload makes udev read the rule, and the trigger applies the rules again to plugged-in
    // FTDI devices (vendor 0403) without unplugging them.
    t += "      sudo udevadm control --reload\n";
    t += "      sudo udevadm trigger --subsystem-match=usb --attr-match=idVendor=0403\n";
    t += "   (or unplug the Kelvox and plug it in again).\n";
    return t;
}

} // namespace tarnix
