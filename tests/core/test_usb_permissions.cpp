// The steps a user is shown when the controller's USB chip may not be opened: each step is worked
// out from what the machine has, and every command in it can be pasted into a shell as it stands.
#include "base/Files.h"
#include "link/UUsb.h"
#include "link/UsbPermissions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace tarnix;
namespace fs = std::filesystem;

namespace {

bool has(const std::string& text, const std::string& part) {
    // True when part occurs anywhere in text.
    return text.find(part) != std::string::npos;
}

TEST(UsbPermissions, StepsFollowWhatTheMachineHas) {
    // Each case lists fragments the text must show and fragments it must not, for one set of facts
    // about the machine.
    struct Case {
        const char* what;
        UsbAccessFacts facts;
        std::vector<std::string> shown;
        std::vector<std::string> notShown;
    } cases[] = {
        {"nothing done yet",
         {"alice", true, false, false, "", "/usr/local/lib/udev/rules.d/99-kelvox.rules"},
         {"sudo cp /usr/local/lib/udev/rules.d/99-kelvox.rules /etc/udev/rules.d/\n",
          "sudo usermod -aG plugdev alice\n", "log out and in again"},
         {"groupadd", "tee"}},
        {"rule installed, user a member: only udev is left",
         {"bob", true, true, true, "/usr/lib/udev/rules.d/99-kelvox.rules", "/opt/x/99-kelvox.rules"},
         {"It is installed: /usr/lib/udev/rules.d/99-kelvox.rules", "You (bob) are a member."},
         {"sudo cp", "usermod", "log out"}},
        {"added to the group after logging in",
         {"carol", true, false, true, "/lib/udev/rules.d/99-kelvox.rules", ""},
         {"added to it after you logged in: log out and in again"},
         {"usermod"}},
        {"no group yet",
         {"dave", false, false, false, "/etc/udev/rules.d/99-kelvox.rules", ""},
         {"sudo groupadd --system plugdev\n      sudo usermod -aG plugdev dave\n"},
         {}},
        {"a prefix with a blank, a user name needing quotes",
         {"o'hara", true, false, false, "", "/home/o/My Programs/lib/udev/rules.d/99-kelvox.rules"},
         {"sudo cp '/home/o/My Programs/lib/udev/rules.d/99-kelvox.rules' /etc/udev/rules.d/\n",
          "sudo usermod -aG plugdev 'o'\\''hara'\n"},
         {}},
        {"no copy of the rule anywhere: it is written out",
         {"erin", true, true, true, "", ""},
         {"sudo tee /etc/udev/rules.d/99-kelvox.rules > /dev/null <<'EOF'\n      SUBSYSTEM==\"usb\"",
          "ATTRS{product}==\"*[Kk][Ee][Ll][Vv][Oo][Xx]*\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n      EOF\n"},
         {"sudo cp"}},
    };
    // Besides its own fragments, every case must show the two udevadm lines, whatever else the
    // facts call for.
    for (const Case& c : cases) {
        const std::string text = UsbPermissionsText(c.facts);
        for (const std::string& s : c.shown)
            EXPECT_TRUE(has(text, s)) << c.what << ": missing\n" << s << "\nin\n" << text;
        for (const std::string& s : c.notShown)
            EXPECT_FALSE(has(text, s)) << c.what << ": should not show " << s;
        // udev is always told, whatever else is done.
        EXPECT_TRUE(has(text, "sudo udevadm control --reload\n")) << c.what;
        EXPECT_TRUE(has(text, "sudo udevadm trigger --subsystem-match=usb --attr-match=idVendor=0403\n"))
            << c.what;
    }
}

// shellQuoted leaves a word of plain path characters bare. Anything else goes in single quotes
// with each apostrophe written as '\''. The empty string becomes '' so it still counts as one
// argument.
TEST(UsbPermissions, ShellQuoting) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"alice", "alice"},
        {"/usr/lib/udev/rules.d/99-kelvox.rules", "/usr/lib/udev/rules.d/99-kelvox.rules"},
        {"a b", "'a b'"},
        {"it's", "'it'\\''s'"},
        {"$HOME", "'$HOME'"},
        {"", "''"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shellQuoted(c.in), c.out) << c.in;
}

TEST(UsbPermissions, FoundRuleAndCopyByTheirPlaces) {
    const fs::path root = fs::temp_directory_path() / ("tarnix-udev-" + std::to_string(getpid()));
    // Clearing first removes anything an earlier run with the same process id left.
    fs::remove_all(root);
    for (const char* d : {"etc", "usr", "inst/lib/udev/rules.d", "src/packaging"})
        fs::create_directories(root / d);
    auto touch = [&](const char* p) { std::ofstream(root / p) << "rule\n"; };
    UsbAccessPlaces places;
    places.udevFolders = {(root / "etc").string(), (root / "usr").string()};
    places.ruleCopies = {(root / "inst/lib/udev/rules.d/99-kelvox.rules").string(),
                         (root / "src/packaging/99-kelvox.rules").string()};

    // With no rule files present, both paths are empty; the user name is still filled in from the
    // running process.
    UsbAccessFacts f = GatherUsbAccessFacts(places);
    EXPECT_EQ(f.installedRule, "");
    EXPECT_EQ(f.ruleSource, "");
    EXPECT_FALSE(f.user.empty());

    touch("src/packaging/99-kelvox.rules");
    touch("usr/99-kelvox.rules");
    f = GatherUsbAccessFacts(places);
    // installedRule comes from the udev folders, ruleSource from the copies; here each has one
    // candidate.
    EXPECT_EQ(f.installedRule, (root / "usr/99-kelvox.rules").string());
    EXPECT_EQ(f.ruleSource, (root / "src/packaging/99-kelvox.rules").string());

    // The first folder udev reads wins, and the installed copy before the source tree's.
    touch("etc/99-kelvox.rules");
    touch("inst/lib/udev/rules.d/99-kelvox.rules");
    f = GatherUsbAccessFacts(places);
    EXPECT_EQ(f.installedRule, (root / "etc/99-kelvox.rules").string());
    EXPECT_EQ(f.ruleSource, (root / "inst/lib/udev/rules.d/99-kelvox.rules").string());
    fs::remove_all(root);
}

TEST(UsbPermissions, SystemPlacesReachTheRuleOfThisBuildOrInstallation) {
    // A build reads the source tree's share/, beside which packaging/ holds the rule.
    const UsbAccessPlaces p = SystemUsbAccessPlaces(fs::path(TARNIX_DEMO_DIR).parent_path().string());
    // Only the rule copies are passed, with no udev folders, so just ruleSource is looked for.
    const UsbAccessFacts f = GatherUsbAccessFacts({{}, p.ruleCopies});
    ASSERT_FALSE(f.ruleSource.empty());
    // fs::equivalent compares the files themselves, so the ".." parts of the expected path do not
    // matter.
    EXPECT_TRUE(fs::equivalent(f.ruleSource, fs::path(TARNIX_DEMO_DIR) / "../../packaging/99-kelvox.rules"));
    // An installation's share/tarnix lies two folders below the prefix, beside lib/udev/rules.d.
    const UsbAccessPlaces installed = SystemUsbAccessPlaces("/opt/tarnix/share/tarnix");
    // The paths are shown to the user, so they come without "..".
    EXPECT_EQ(installed.ruleCopies.at(0), "/opt/tarnix/lib/udev/rules.d/99-kelvox.rules");
}

TEST(UsbPermissions, WrittenRuleIsTheShippedRule) {
    std::ifstream in(fs::path(TARNIX_DEMO_DIR) / "../../packaging/99-kelvox.rules");
    ASSERT_TRUE(in);
    std::string line, rules;
    // Comment lines and blank lines of the shipped file are dropped. The rest, each ending in a
    // newline, must equal UdevRuleLines, the text written out with tee when no copy of the rule
    // exists.
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            rules += line + "\n";
    EXPECT_EQ(rules, UdevRuleLines);
}

} // namespace
