// The serial port of a fresh profile, found in a sysfs tree made for the test, and the text that
// tells the user why a port could not be opened.
#include "base/SerialDevices.h"
#include "shell/UIniData.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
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

    // A USB serial adapter as the kernel shows it: the USB device (with its product string, none when
    // product is null) and its interface under root/devices, the tty below them with its "device" link,
    // and the class entry a link to it. A ttyUSB (usb-serial) has a serial port between the interface
    // and the tty; a ttyACM's device is the interface itself.
    void usbTty(const std::string& name, const char* product) {
        const std::string usb = "1-" + std::to_string(++devices);
        const fs::path device = root / "devices" / "pci0000:00" / "usb1" / usb;
        const fs::path interface = device / (usb + ":1.0");
        fs::create_directories(interface);
        std::ofstream(device / "idVendor") << "0403\n";
        if (product)
            std::ofstream(device / "product") << product << "\n";
        const bool acm = name.rfind("ttyACM", 0) == 0;
        const fs::path port = acm ? interface : interface / name;
        fs::create_directories(port / "tty" / name);
        fs::create_directory_symlink(fs::relative(root / "bus" / (acm ? "usb" : "usb-serial"), port),
                                     port / "subsystem");
        fs::create_directory_symlink(acm ? "../.." : "../../../" + name, port / "tty" / name / "device");
        fs::create_directory_symlink(fs::relative(port / "tty" / name, root / "class" / "tty"),
                                     root / "class" / "tty" / name);
    }

    fs::path root;
    int devices = 0;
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

// The kernel's serial driver takes the Kelvox's own FTDI chip too: its tty is never the DSP's port.
TEST_F(FakeSysfs, TheKelvoxsOwnChipIsNeverTheDefault) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, const char*>> ttys; // name, product (nullptr: none)
        std::string port;
    } cases[] = {
        {"a Kelvox beside an FTDI cable",
         {{"ttyUSB0", "KELVOX controller"}, {"ttyUSB1", "FT232R USB UART"}},
         "/dev/ttyUSB1"},
        {"the Kelvox alone", {{"ttyUSB0", "KELVOX controller"}}, "none"},
        {"any letter case, as the device search matches it",
         {{"ttyUSB0", "Kelvox B"}, {"ttyUSB1", "my kelvox"}, {"ttyUSB2", "USB-Serial"}},
         "/dev/ttyUSB2"},
        {"the cable first",
         {{"ttyUSB0", "FT232R USB UART"}, {"ttyUSB1", "KELVOX controller"}},
         "/dev/ttyUSB0"},
        {"an adapter without a product string",
         {{"ttyUSB3", "KELVOX"}, {"ttyUSB4", nullptr}},
         "/dev/ttyUSB4"},
        {"a CDC modem beside the Kelvox",
         {{"ttyACM0", "Pico"}, {"ttyUSB0", "KELVOX controller"}},
         "/dev/ttyACM0"},
        {"two Kelvox boards", {{"ttyUSB0", "KELVOX A"}, {"ttyUSB1", "KELVOX B"}}, "none"},
    };
    for (const Case& c : cases) {
        fs::remove_all(root / "class" / "tty");
        fs::remove_all(root / "devices");
        fs::create_directories(root / "class" / "tty");
        for (const auto& [name, product] : c.ttys)
            usbTty(name, product);
        EXPECT_EQ(defaultComPort(root.string()), c.port) << c.what;
        const std::vector<UsbSerialPort> found = usbSerialAdapters(root.string());
        ASSERT_EQ(found.size(), c.ttys.size()) << c.what;
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(found[i].product, c.ttys[i].second ? c.ttys[i].second : "") << c.what;
    }
}

TEST(SerialDevices, AKelvoxIsNamedByItsDescriptionInAnyCase) {
    for (const char* yes : {"KELVOX controller", "Kelvox B", "my kelvox", "KELVOX"})
        EXPECT_TRUE(isKelvoxDescription(yes)) << yes;
    for (const char* no : {"", "FT232R USB UART", "KELV0X", "KEL VOX"})
        EXPECT_FALSE(isKelvoxDescription(no)) << no;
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
