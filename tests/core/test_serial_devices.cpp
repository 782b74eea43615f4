// The serial port of a fresh profile, found in a sysfs tree made for the test, and the text that
// tells the user why a port could not be opened.
#include "base/SerialDevices.h"
#include "shell/UIniData.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tarnix;

namespace {

class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("tarnix-sysfs-" + std::to_string(::getpid()));
        fs::remove_all(root);
        for (const char* bus : {"usb", "usb-serial", "serial-base", "pnp", "platform"})
            fs::create_directories(root / "bus" / bus);
        fs::create_directories(root / "class" / "tty");
    }
    void TearDown() override { fs::remove_all(root); }

    // A tty whose device belongs to the given bus; an empty bus gives a tty without a device (a
    // virtual terminal).
    void tty(const std::string& name, const std::string& bus) {
        const fs::path dir = root / "class" / "tty" / name;
        fs::create_directories(dir);
        if (bus.empty())
            return;
        fs::create_directories(dir / "device");
        fs::create_directory_symlink(fs::relative(root / "bus" / bus, dir / "device"),
                                     dir / "device" / "subsystem");
    }

    fs::path root;
};

} // namespace

TEST_F(FakeSysfs, TheFirstUsbAdapterInNaturalOrderOrNone) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> ttys;
        std::string port;
    } cases[] = {
        {"no ttys at all", {}, "none"},
        {"built-in ports and terminals only",
         {{"ttyS0", "serial-base"}, {"ttyS1", "pnp"}, {"tty0", ""}, {"console", ""}},
         "none"},
        {"an FTDI-style adapter beside ttyS0",
         {{"ttyS0", "serial-base"}, {"ttyUSB0", "usb-serial"}},
         "/dev/ttyUSB0"},
        {"a CDC modem is an adapter too", {{"ttyACM0", "usb"}, {"ttyS0", "platform"}}, "/dev/ttyACM0"},
        {"numbers sort as numbers", {{"ttyUSB10", "usb-serial"}, {"ttyUSB2", "usb-serial"}}, "/dev/ttyUSB2"},
        {"ACM before USB by name", {{"ttyUSB0", "usb-serial"}, {"ttyACM3", "usb"}}, "/dev/ttyACM3"},
    };
    for (const Case& c : cases) {
        fs::remove_all(root / "class" / "tty");
        fs::create_directories(root / "class" / "tty");
        for (const auto& [name, bus] : c.ttys)
            tty(name, bus);
        EXPECT_EQ(defaultComPort(root.string()), c.port) << c.what;
    }
    EXPECT_EQ(usbSerialPorts(root.string()), (std::vector<std::string>{"/dev/ttyACM3", "/dev/ttyUSB0"}));
}

TEST_F(FakeSysfs, NoSysfsMeansNone) {
    EXPECT_EQ(defaultComPort((root / "missing").string()), "none");
}

TEST(SerialDevices, AFreshProfileTakesTheDefaultOfThisMachine) {
    // Never the built-in port nobody chose: an adapter that is present, or "none".
    const std::string port = TRegIniData().ComPort;
    EXPECT_EQ(port, defaultComPort());
    EXPECT_TRUE(port == "none" || port.rfind("/dev/tty", 0) == 0) << port;
    EXPECT_NE(port, "/dev/ttyS0");
}

TEST(SerialDevices, APermissionFailureNamesTheDialoutGroup) {
    for (int e : {EACCES, EPERM}) {
        EXPECT_NE(serialOpenHint(e).find("'dialout' group"), std::string::npos) << e;
        const std::string text = serialOpenFailureText("/dev/ttyUSB0", e);
        EXPECT_EQ(text.rfind("cannot open /dev/ttyUSB0: ", 0), 0u) << text;
        EXPECT_NE(text.find("\n" + serialOpenHint(e)), std::string::npos) << text;
    }
    for (int e : {ENOENT, EBUSY, ENODEV}) {
        EXPECT_EQ(serialOpenHint(e), "") << e;
        EXPECT_EQ(serialOpenFailureText("/dev/ttyUSB0", e).find('\n'), std::string::npos) << e;
    }
}
