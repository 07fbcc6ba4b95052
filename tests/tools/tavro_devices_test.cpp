// tavro devices against a sysfs and /dev tree of the test's own, whose
// serial nodes lead to a pseudo-terminal.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "setup/device_listing.h"
#include "pad/driver_library.h"
#include "cli/printable_text.h"
#include "files/private_directory.h"
#include "tavro_opos.h"
#include "tavro_program_run.h"

using namespace tavro_tool;

namespace {

namespace fs = std::filesystem;

constexpr const char* ADAPTER_NAME = "usb-Tavro_Pad_Adapter_A1B2-if00-port0";

// Each test gets empty sys and dev directories and one pseudo-terminal. The Add helpers fill the
// tree first; then the test reads it through FindHidrawDevices and FindSerialPorts or runs the
// tool with RunDevices.
class DeviceTree : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        directory = PrivateDirectory::Create(error);
        ASSERT_TRUE(directory) << error;
        roots.sys = directory->Path() + "/sys";
        roots.dev = directory->Path() + "/dev";
        fs::create_directories(roots.sys);
        fs::create_directories(roots.dev);
        pty_master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(pty_master, 0);
        // The slave can be opened only after grantpt and unlockpt. ptsname returns a buffer that a
        // later call may overwrite, hence the copy.
        ASSERT_EQ(grantpt(pty_master), 0);
        ASSERT_EQ(unlockpt(pty_master), 0);
        pty_path = ptsname(pty_master);
    }

    // The master stays open until here because the links in the tree lead to its slave, which goes
    // away with it. It is -1 when SetUp failed early; gtest calls TearDown even then.
    void TearDown() override {
        if (pty_master >= 0) {
            close(pty_master);
        }
    }

    void WriteFile(const fs::path& path, const std::string& content) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << content;
    }

    // hid_id is bus, vendor and product in hexadecimal, as in 0003:00001A2B:00003C4D. With node
    // false the device is in sysfs but has nothing under dev, which is how the tests get a pad
    // that cannot be opened.
    void AddHidraw(const std::string& name, const std::string& hid_id, const std::string& product, bool node) {
        WriteFile(fs::path(roots.sys) / "class/hidraw" / name / "device/uevent",
                  "DRIVER=hid-generic\nHID_ID=" + hid_id + "\nHID_NAME=" + product +
                      "\nHID_PHYS=usb-0000:00:14.0-1/input0\n");
        if (node) {
            WriteFile(fs::path(roots.dev) / name, "");
        }
    }

    // A ttyS node leading to the pseudo-terminal or, when not, a plain
    // file; with the serial core's port type in sysfs when given.
    void AddTtyS(const std::string& name, bool to_pty, const char* sysfs_type) {
        const fs::path node = fs::path(roots.dev) / name;
        // Opening the link reaches a real terminal, while the plain file opens as well but fails
        // as soon as it is asked for terminal settings.
        if (to_pty) {
            fs::create_symlink(pty_path, node);
        } else {
            WriteFile(node, "");
        }
        // No type file and a type of 0 are different cases: the first leaves the question to the
        // node itself, the second says that there is no port.
        if (sysfs_type != nullptr) {
            WriteFile(fs::path(roots.sys) / "class/tty" / name / "type", std::string(sysfs_type) + "\n");
        }
    }

    void AddAdapter() {
        fs::create_directories(fs::path(roots.dev) / "serial/by-id");
        fs::create_symlink(pty_path, fs::path(roots.dev) / "serial/by-id" / ADAPTER_NAME);
    }

    std::string Adapter() const { return (fs::path(roots.dev) / "serial/by-id" / ADAPTER_NAME).string(); }

    // tavro devices on this tree, with a driver copy whose configuration
    // is config_xml ("" for none) and an empty system directory.
    int RunDevices(const std::string& config_xml, std::string& output) {
        const fs::path library = fs::path(directory->Path()) / "lib" / DRIVER_FILE_NAME;
        fs::create_directories(library.parent_path());
        fs::create_directories(fs::path(directory->Path()) / "etc");
        // A test may call this several times on one tree, so the copy from the call before is
        // replaced.
        fs::copy_file(TAVRO_DRIVER_FILE, library, fs::copy_options::overwrite_existing);
        // An empty config_xml writes nothing and removes nothing: a configuration from an earlier
        // call in the same test would still be found.
        if (!config_xml.empty()) {
            WriteFile(library.parent_path() / TAVRO_CONFIG_FILE_NAME, config_xml);
        }
        // Naming the empty etc directory keeps a system-wide configuration on the machine from
        // changing the result.
        return RunTavroProgram("devices --driver '" + library.string() + "' --sys-root '" + roots.sys +
                                   "' --dev-root '" + roots.dev + "' --system-config-dir '" + directory->Path() +
                                   "/etc'",
                               output);
    }

    std::unique_ptr<PrivateDirectory> directory;
    DeviceRoots roots;
    int pty_master = -1;
    std::string pty_path;
};

// Added in the order 10, 2 and expected as 2, 10: nodes sort by number, where plain text order
// would put hidraw10 first.
TEST_F(DeviceTree, HidrawDevicesInNodeOrderWithIdsNameAndAccess) {
    AddHidraw("hidraw10", "0003:0000046D:0000C52B", "Logitech USB Receiver", false);
    AddHidraw("hidraw2", "0003:00001A2B:00003C4D", "Tavro Signature Pad", true);
    // One name has no number; the other's 200 digits overflow every built-in integer type.
    for (const std::string& name : {std::string("hidrawx"), "hidraw" + std::string(200, '9')}) {
        WriteFile(fs::path(roots.sys) / "class/hidraw" / name / "device/uevent", "HID_ID=0003:00000001:00000001\n");
    }

    const std::vector<HidrawDevice> devices = FindHidrawDevices(roots);
    ASSERT_EQ(devices.size(), 2u) << "hidrawx and a number no node has are no nodes";
    EXPECT_EQ(devices[0].node, roots.dev + "/hidraw2");
    EXPECT_EQ(devices[0].vendor_id, 0x1A2B);
    EXPECT_EQ(devices[0].product_id, 0x3C4D);
    EXPECT_EQ(devices[0].name, "Tavro Signature Pad");
    EXPECT_TRUE(devices[0].accessible);
    EXPECT_EQ(devices[1].node, roots.dev + "/hidraw10");
    EXPECT_EQ(devices[1].vendor_id, 0x046D);
    EXPECT_FALSE(devices[1].accessible) << "its node is missing";
}

TEST_F(DeviceTree, SerialPortsAreTheOnesWithAPortBehindThem) {
    struct Case {
        const char* name;
        bool to_pty;
        const char* sysfs_type;
        bool listed;
    };
    // sysfs outranks the node when it gives a type: ttyS2 is a working terminal but its type 0
    // hides it, and ttyS10 is a plain file but its type 4 lists it. Without a type the node
    // decides, as for ttyS0 and ttyS1.
    const Case cases[] = {
        {"ttyS0", true, nullptr, true},    // a tty that cannot tell its type
        {"ttyS1", false, nullptr, false},  // no tty at all
        {"ttyS2", true, "0", false},       // the serial core knows no port there
        {"ttyS10", false, "4", true},      // the serial core has a 16550A there
    };
    for (const Case& c : cases) {
        AddTtyS(c.name, c.to_pty, c.sysfs_type);
    }
    AddAdapter();

    const std::vector<SerialPortEntry> ports = FindSerialPorts(roots);
    std::vector<std::string> paths;
    for (const SerialPortEntry& port : ports) {
        paths.push_back(port.path);
    }
    const std::vector<std::string> expected = {roots.dev + "/ttyS0", roots.dev + "/ttyS10", Adapter()};
    EXPECT_EQ(paths, expected);
    ASSERT_EQ(ports.size(), 3u);
    // ttyS0 is a link to the pseudo-terminal here too, but only the adapter's entry reports where
    // it leads.
    EXPECT_EQ(ports[0].target, "");
    EXPECT_EQ(ports[2].target, pty_path) << "an adapter shows its tty";
    EXPECT_TRUE(ports[2].accessible);
}

// hidraw0 and hidraw1 have the same ids, but hidraw0 has no node, so the mark must pass on to
// hidraw1; hidraw2 differs in the last digit of its product id. Port numbers count from 1:
// PortNumber 1 without a Device selects ttyS0, and a Device given beside it takes precedence.
TEST_F(DeviceTree, MarksWhatTheConfigurationSelects) {
    AddHidraw("hidraw0", "0003:00001A2B:00003C4D", "Tavro Signature Pad", false);
    AddHidraw("hidraw1", "0003:00001A2B:00003C4D", "Tavro Signature Pad", true);
    AddHidraw("hidraw2", "0003:00001A2B:00003C4E", "Another Pad", true);
    AddTtyS("ttyS0", false, "4");
    AddAdapter();

    struct Case {
        std::string config;
        std::string marked;  // part of the one line that is marked
    };
    const Case cases[] = {
        // The driver opens the first match it may open.
        {"<Interface><USBHID VID=\"1A2B\" PID=\"3C4D\"/></Interface>", roots.dev + "/hidraw1"},
        {"<Interface><RS232 PortNumber=\"1\" BaudRate=\"9600\" Device=\"" + Adapter() + "\"/></Interface>",
         ADAPTER_NAME},
        // The adapter's tty named by its own name.
        {"<Interface><RS232 PortNumber=\"1\" Device=\"" + pty_path + "\"/></Interface>", ADAPTER_NAME},
        {"<Interface><RS232 PortNumber=\"1\" BaudRate=\"9600\"/></Interface>", roots.dev + "/ttyS0"},
    };
    for (const Case& c : cases) {
        std::string output;
        ASSERT_EQ(RunDevices(c.config, output), 0) << output;
        const std::string mark = "<- selected by the configuration";
        EXPECT_NE(LineWith(output, mark).find(c.marked), std::string::npos) << c.config << "\n" << output;
        // The first and last find agree when the mark occurs once; they would also agree on no
        // mark, which the line above rules out.
        EXPECT_EQ(output.find(mark), output.rfind(mark)) << "one line is marked:\n" << output;
        EXPECT_NE(LineWith(output, roots.dev + "/hidraw0 ").find("cannot open"), std::string::npos) << output;
    }
}

// The mark goes only to a node the listing says can be opened.
TEST_F(DeviceTree, AMatchThatCannotBeOpenedIsNotMarked) {
    AddHidraw("hidraw0", "0003:00001A2B:00003C4D", "Tavro Signature Pad", false);
    std::string output;
    ASSERT_EQ(RunDevices("<Interface><USBHID VID=\"1A2B\" PID=\"3C4D\"/></Interface>", output), 0) << output;
    EXPECT_EQ(output.find("<- selected"), std::string::npos) << output;
    EXPECT_NE(LineWith(output, roots.dev + "/hidraw0 ").find("cannot open"), std::string::npos) << output;
    EXPECT_NE(output.find("the configuration's USBHID 1A2B:3C4D is there, but you cannot open it"), std::string::npos)
        << output;
}

// A device's name cannot drive the terminal, and a huge one is cut short.
TEST_F(DeviceTree, NamesAreShownEscapedAndBounded) {
    // The name carries an escape sequence that sets a window title, one that clears the screen, a
    // raw C1 byte and a carriage return.
    AddHidraw("hidraw0", "0003:00001A2B:00003C4D", "Pad\x1b]0;retitled\x07\x1b[2J\x9b\r", true);
    AddHidraw("hidraw1", "0003:00001A2B:00003C4E", std::string(1'000'000, 'n'), true);
    std::string output;
    ASSERT_EQ(RunDevices("", output), 0) << output;
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    EXPECT_EQ(output.find('\x07'), std::string::npos) << output;
    EXPECT_EQ(output.find('\r'), std::string::npos) << output;
    EXPECT_NE(output.find("Pad\\x1B]0;retitled\\x07\\x1B[2J\\x9B\\x0D"), std::string::npos) << output;
    EXPECT_LT(output.size(), 2000u) << "the long name is cut";
    EXPECT_NE(LineWith(output, roots.dev + "/hidraw1 ").find(std::string(64, 'n') + "..."), std::string::npos)
        << output;
}

// Valid UTF-8 passes unchanged and a backslash is doubled, so that a name containing the text \x1B
// cannot look like an escaped byte. The bound counts bytes of the input, not of the result: with
// 3, the last case but one keeps a, b and C3, and C3 without its second byte is escaped as four
// characters before the dots.
TEST(PrintableText, EscapesWhatCouldDriveATerminalAndBoundsTheLength) {
    const struct {
        std::string text;
        size_t max_bytes;
        std::string shown;
    } cases[] = {
        {"Tavro Pad 2", 64, "Tavro Pad 2"},
        {"Caf\xC3\xA9 \xD0\x9F\xF0\x9F\x98\x80", 64, "Caf\xC3\xA9 \xD0\x9F\xF0\x9F\x98\x80"},
        {"a\x1b[2Jb", 64, "a\\x1B[2Jb"},
        {"tab\tnew\nline\x7f", 64, "tab\\x09new\\x0Aline\\x7F"},
        {"back\\slash", 64, "back\\\\slash"},
        // C1 controls, raw and as UTF-8, and broken or overlong UTF-8.
        {"\x9b\xC2\x9B\xC3\xC0\xAF\xED\xA0\x80", 64, "\\x9B\\xC2\\x9B\\xC3\\xC0\\xAF\\xED\\xA0\\x80"},
        {"abcdef", 3, "abc..."},
        // A character cut by the bound is not half shown.
        {"ab\xC3\xA9", 3, "ab\\xC3..."},
        {"", 3, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrintableText(c.text, c.max_bytes), c.shown) << c.text;
    }
}

TEST_F(DeviceTree, SaysWhenTheConfiguredDeviceIsMissing) {
    // With a serial port present the tool prints its full listing, so the HID section itself has
    // to say none.
    AddTtyS("ttyS0", true, nullptr);
    std::string output;
    ASSERT_EQ(RunDevices("<Interface><USBHID VID=\"1A2B\" PID=\"3C4D\"/></Interface>", output), 0) << output;
    EXPECT_NE(output.find("HID devices: none"), std::string::npos) << output;
    EXPECT_NE(output.find("the configuration's USBHID 1A2B:3C4D is not among them"), std::string::npos) << output;
}

TEST_F(DeviceTree, NoDeviceAtAllIsSaidPlainly) {
    AddTtyS("ttyS0", false, "0");
    std::string output;
    ASSERT_EQ(RunDevices("", output), 0) << output;
    // rfind from position 0 can match only at the start, so this checks how the output begins.
    EXPECT_EQ(output.rfind("No HID device and no serial port found", 0), 0u) << output;
    EXPECT_NE(output.find("configuration: none (looked for "), std::string::npos) << output;
}

}  // namespace
