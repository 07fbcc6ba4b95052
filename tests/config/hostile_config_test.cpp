// Pay_Open against configuration files that are hostile or odd: whatever lies
// where the file should be, Pay_Open returns within a bound, holds nothing
// after a failure and creates nothing in the working directory. The driver
// reads from private directories standing for the library's and the
// system's.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/interface_config.h"
#include "config_scene.h"
#include "hosted_driver.h"
#include "platform/system_backends.h"
#include "pty_server.h"
#include "simulated_hid_device.h"
#include "tavro_opos.h"

namespace {

using config_test::HidConfig;
using config_test::SerialConfig;
using config_test::WriteText;

// The simulated pad is registered under these two ids, and GOOD_IDS spells the same pair in hex. A
// USBHID row can open only if the driver takes both values, or their equivalent, from the file.
constexpr uint16_t PAD_VENDOR_ID = 0x1A2B;
constexpr uint16_t PAD_PRODUCT_ID = 0x3C4D;
const std::string GOOD_IDS = R"(VID="1A2B" PID="3C4D")";
const std::string GOOD_HID = HidConfig(GOOD_IDS);
// The line settings that most serial rows share. PortNumber and Device are left out, so that a row
// can vary them, and the caller supplies the space that separates this text from the attribute
// before it.
const std::string LINE = R"(BaudRate="115200" ByteSize="8" StopBits="1" Parity="None")";

// The longest a refused open may take: on the serial link the handshake's
// 100 ms pause plus a 200 ms read that finds nothing; far less for a file
// that is refused before any port is opened. Generous for loaded machines.
constexpr std::chrono::milliseconds OPEN_BOUND{2000};

// What a row may use to build its file.
struct Scene {
    // Nothing lies here when a row starts; the row's make puts something here or leaves a link to
    // nothing.
    std::string config_path;  // beside the library
    std::string scratch;      // a private directory for files a row points at
    // A row may put entries here as bait. The test lists the directory after make, so bait is not
    // mistaken for something the open created.
    std::string working;      // the working directory during the open
    std::string live_pad;     // a pseudo-terminal with a pad answering
    std::string silent_pad;   // a pseudo-terminal that never answers
};

// One row of the table: make builds the scene, then link is passed to pay_open and its result is
// compared with expected. The name is also the trace text, and the row about an unreadable file is
// recognised by it.
struct HostileCase {
    const char* name;
    const char* link;
    std::function<void(const Scene&)> make;
    TavroResultCode expected;
};

void WriteConfig(const Scene& scene, const std::string& xml) { WriteText(scene.config_path, xml); }

// A file of size bytes that begins with a valid configuration; the rest is
// a comment, so that only its size can refuse it.
void WriteConfigOfSize(const Scene& scene, size_t size) {
    // The filler takes what head and tail leave: with the 4 characters that open the comment and
    // the 3 that close it, size - GOOD_HID.size() - 7 characters of x. The file is then exactly
    // size bytes. size must be at least head plus tail, or the unsigned subtraction wraps.
    const std::string head = GOOD_HID + "<!--";
    const std::string tail = "-->";
    WriteConfig(scene, head + std::string(size - head.size() - tail.size(), 'x') + tail);
}

// The right USBHID element comes before the nesting and the tags are balanced, so that depth alone
// is left to refuse the file. Each level costs 7 bytes: 100,000 levels make about 700,000 bytes,
// which stays under the 1 MiB limit and keeps the size check out of this row.
std::string Nested(int depth) {
    std::string xml = "<Interface><USBHID " + GOOD_IDS + "/>";
    for (int i = 0; i < depth; ++i) {
        xml += "<a>";
    }
    for (int i = 0; i < depth; ++i) {
        xml += "</a>";
    }
    return xml + "</Interface>";
}

// The target comes first and need not exist, which is what the rows with a dangling link and a
// link to itself rely on. The path must still be free, or create_symlink throws.
void Link(const std::string& target, const std::string& path) { std::filesystem::create_symlink(target, path); }

// Leaves a socket file at path: bind creates the entry, and closing the descriptor does not remove
// it. The descriptor has to be closed here, as the test compares descriptor counts. The zeroed
// address and the copy of one byte less than the field keep the path terminated.
void MakeSocket(const std::string& path) {
    const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    close(descriptor);
}

// text (ASCII) in UTF-16 after its byte order mark.
std::string Utf16(const std::string& text, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : text) {
        // The braces pick the constructor that takes a list of characters, so the zero byte is
        // kept as content. V, 0x56, becomes 00 56 in big-endian order and 56 00 in little-endian.
        out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return out;
}

// A complete serial configuration whose port is given by Device. The device path goes into the
// attribute as it is, so it must not contain a quote or other characters that XML reserves.
std::string SerialOn(const std::string& device) {
    return SerialConfig(R"(PortNumber="1" Device=")" + device + "\" " + LINE);
}

// The rows run in order against one driver. The fallback directory holds a valid HID file
// throughout, so a USBHID row that expects failure also shows that the driver did not turn to it.
// Among the hex rows, F00001A2B has 36 bits; dropping the top digit leaves 00001A2B, the pad's id.
const HostileCase CASES[] = {
    {"a valid file opens", "USBHID", [](const Scene& s) { WriteConfig(s, GOOD_HID); }, RESULT_SUCCESS},
    {"a 100 MB file", "USBHID",
     [](const Scene& s) {
         WriteConfig(s, GOOD_HID);
         // Growing the file this way appends zero bytes, so the start is still a valid
         // configuration and the test need not build 100 MB in memory.
         std::filesystem::resize_file(s.config_path, 100'000'000);
     },
     RESULT_FAILURE},
    {"exactly 1 MiB", "USBHID", [](const Scene& s) { WriteConfigOfSize(s, tavro::MAX_CONFIG_FILE_BYTES); },
     RESULT_SUCCESS},
    {"one byte over 1 MiB", "USBHID", [](const Scene& s) { WriteConfigOfSize(s, tavro::MAX_CONFIG_FILE_BYTES + 1); },
     RESULT_FAILURE},
    {"100,000 nested elements", "USBHID", [](const Scene& s) { WriteConfig(s, Nested(100'000)); }, RESULT_FAILURE},
    {"an empty file", "USBHID", [](const Scene& s) { WriteConfig(s, ""); }, RESULT_FAILURE},
    {"not XML", "USBHID", [](const Scene& s) { WriteConfig(s, "VID=1A2B PID=3C4D"); }, RESULT_FAILURE},
    // tinyxml2 does not check the encoding: bytes that are not UTF-8 only
    // matter where they change a name or a value the driver reads.
    {"invalid UTF-8 in a comment", "USBHID", [](const Scene& s) { WriteConfig(s, GOOD_HID + "<!-- \xff\xfe\xc0 -->"); },
     RESULT_SUCCESS},
    {"invalid UTF-8 in a value", "USBHID",
     [](const Scene& s) { WriteConfig(s, HidConfig("VID=\"\xc0\xaf\" PID=\"3C4D\"")); }, RESULT_FAILURE},
    {"invalid UTF-8 in a name", "USBHID",
     [](const Scene& s) { WriteConfig(s, "<Interface><USBHID\xff " + GOOD_IDS + "/></Interface>"); }, RESULT_FAILURE},
    {"UTF-8 with its mark and CRLF", "USBHID",
     [](const Scene& s) { WriteConfig(s, "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n" + GOOD_HID + "\r\n"); },
     RESULT_SUCCESS},
    {"UTF-16LE with its mark, as Notepad saves Unicode", "USBHID",
     [](const Scene& s) { WriteConfig(s, Utf16(GOOD_HID, false)); }, RESULT_SUCCESS},
    {"UTF-16BE with its mark", "USBHID", [](const Scene& s) { WriteConfig(s, Utf16(GOOD_HID, true)); }, RESULT_SUCCESS},
    {"UTF-16LE without its mark", "USBHID", [](const Scene& s) { WriteConfig(s, Utf16(GOOD_HID, false).substr(2)); },
     RESULT_FAILURE},
    {"a directory", "USBHID", [](const Scene& s) { std::filesystem::create_directory(s.config_path); }, RESULT_FAILURE},
    {"a FIFO without a writer", "USBHID", [](const Scene& s) { ASSERT_EQ(mkfifo(s.config_path.c_str(), 0600), 0); },
     RESULT_FAILURE},
    {"a socket", "USBHID", [](const Scene& s) { MakeSocket(s.config_path); }, RESULT_FAILURE},
    {"a symbolic link to itself", "USBHID", [](const Scene& s) { Link(s.config_path, s.config_path); }, RESULT_FAILURE},
    {"a symbolic link to /dev/zero", "USBHID", [](const Scene& s) { Link("/dev/zero", s.config_path); },
     RESULT_FAILURE},
    {"a symbolic link to /dev/null", "USBHID", [](const Scene& s) { Link("/dev/null", s.config_path); },
     RESULT_FAILURE},
    {"a symbolic link to a valid file", "USBHID",
     [](const Scene& s) {
         // The real file lies in scratch under another name, so the driver can reach it only
         // through the link.
         WriteText(s.scratch + "/real.xml", GOOD_HID);
         Link(s.scratch + "/real.xml", s.config_path);
     },
     RESULT_SUCCESS},
    // A link to nothing is no file: the fallback's valid file is read.
    {"a dangling symbolic link", "USBHID", [](const Scene& s) { Link(s.scratch + "/absent.xml", s.config_path); },
     RESULT_SUCCESS},
    {"an unreadable file", "USBHID",
     [](const Scene& s) {
         // The content is valid, so the mode is the one thing that can refuse this file.
         WriteConfig(s, GOOD_HID);
         std::filesystem::permissions(s.config_path, std::filesystem::perms::none);
     },
     RESULT_FAILURE},
    {"a later element replaces an earlier one", "USBHID",
     [](const Scene& s) {
         // The later element has no PID. The open succeeds because 3C4D is kept from the first
         // element while VID changes from FFFF to 1A2B: replacement goes attribute by attribute.
         WriteConfig(s, R"(<Interface><USBHID VID="FFFF" PID="3C4D"/><USBHID VID="1A2B"/></Interface>)");
     },
     RESULT_SUCCESS},
    {"a later wrong element replaces a right one", "USBHID",
     [](const Scene& s) {
         // The mirror of the row before: FFFF replaces 1A2B, the PID stays, and no simulated pad
         // has that pair.
         WriteConfig(s, R"(<Interface><USBHID VID="1A2B" PID="3C4D"/><USBHID VID="FFFF"/></Interface>)");
     },
     RESULT_FAILURE},
    {"a repeated attribute is not well-formed", "USBHID",
     [](const Scene& s) { WriteConfig(s, HidConfig(R"(VID="1A2B" PID="3C4D" VID="1A2B")")); }, RESULT_FAILURE},
    {"only the first Interface counts", "USBHID",
     [](const Scene& s) {
         // The right ids stand in the second Interface, so a driver that read on past the first
         // would open the pad and miss the expected failure.
         WriteConfig(s, R"(<Interface><USBHID VID="FFFF" PID="3C4D"/></Interface><Interface>)"
                        R"(<USBHID VID="1A2B" PID="3C4D"/></Interface>)");
     },
     RESULT_FAILURE},
    {"hex with a prefix reads as 0", "USBHID",
     [](const Scene& s) { WriteConfig(s, HidConfig(R"(VID="0x1A2B" PID="3C4D")")); }, RESULT_FAILURE},
    {"hex with a leading space reads as 0", "USBHID",
     [](const Scene& s) { WriteConfig(s, HidConfig(R"(VID=" 1A2B" PID="3C4D")")); }, RESULT_FAILURE},
    {"hex with a sign reads as 0", "USBHID",
     [](const Scene& s) { WriteConfig(s, HidConfig(R"(VID="+1A2B" PID="3C4D")")); }, RESULT_FAILURE},
    {"hex stops at the first other character", "USBHID",
     [](const Scene& s) { WriteConfig(s, HidConfig(R"(VID="1a2bzz" PID="3C4D ")")); }, RESULT_SUCCESS},
    {"hex beyond 32 bits keeps the low bits", "USBHID",
     [](const Scene& s) { WriteConfig(s, HidConfig(R"(VID="F00001A2B" PID="3C4D")")); }, RESULT_SUCCESS},
    {"the pad's port by Device", "RS232", [](const Scene& s) { WriteConfig(s, SerialOn(s.live_pad)); }, RESULT_SUCCESS},
    // An old driver opened a file of that name in the working directory,
    // which here leads to the pad.
    {"PortNumber 0 without Device", "RS232",
     [](const Scene& s) {
         // On Linux backslashes are ordinary characters in a name, so this makes a single entry,
         // \\.\COM0, in the working directory. It leads to a pad that answers: an open that
         // followed it would succeed, and the expected failure would expose that.
         Link(s.live_pad, s.working + "/\\\\.\\COM0");
         WriteConfig(s, SerialConfig(R"(PortNumber="0" )" + LINE));
     },
     RESULT_FAILURE},
    {"PortNumber -1 without Device", "RS232",
     [](const Scene& s) {
         Link(s.live_pad, s.working + "/\\\\.\\COM-1");
         WriteConfig(s, SerialConfig(R"(PortNumber="-1" )" + LINE));
     },
     RESULT_FAILURE},
    {"PortNumber that overflows to the smallest int", "RS232",
     [](const Scene& s) { WriteConfig(s, SerialConfig(R"(PortNumber="-99999999999" )" + LINE)); }, RESULT_FAILURE},
    {"PortNumber 0 with Device", "RS232",
     [](const Scene& s) { WriteConfig(s, SerialConfig(R"(PortNumber="0" Device=")" + s.live_pad + "\" " + LINE)); },
     RESULT_SUCCESS},
    {"numbers with spaces, signs and trailing text", "RS232",
     [](const Scene& s) {
         // Read as atoi reads, these come to 1, 115200, 8 and 1: leading spaces and a plus sign
         // are accepted, and reading stops at the first character that is not a digit.
         WriteConfig(s, SerialConfig(R"(PortNumber=" +1" BaudRate="115200 baud" ByteSize="+8" StopBits="1x")"
                                     R"( Parity="None" Device=")" +
                                     s.live_pad + "\""));
     },
     RESULT_SUCCESS},
    {"a baud rate in hex reads as 0", "RS232",
     [](const Scene& s) {
         // 0x1C200 is 115200, the rate the other rows use, so only the notation is at fault. A
         // decimal reading stops at the x and yields 0.
         WriteConfig(s, SerialConfig(R"(PortNumber="1" BaudRate="0x1C200" ByteSize="8" StopBits="1" Parity="None")"
                                     R"( Device=")" +
                                     s.live_pad + "\""));
     },
     RESULT_FAILURE},
    // Saturates like atoi; a pseudo-terminal takes any rate.
    {"a baud rate that overflows", "RS232",
     [](const Scene& s) {
         // The value is far above 2147483647, the largest 32-bit int.
         WriteConfig(s, SerialConfig(R"(PortNumber="1" BaudRate="99999999999" ByteSize="8" StopBits="1")"
                                     R"( Parity="None" Device=")" +
                                     s.live_pad + "\""));
     },
     RESULT_SUCCESS},
    {"a negative baud rate", "RS232",
     [](const Scene& s) {
         WriteConfig(s, SerialConfig(R"(PortNumber="1" BaudRate="-115200" ByteSize="8" StopBits="1")"
                                     R"( Parity="None" Device=")" +
                                     s.live_pad + "\""));
     },
     RESULT_FAILURE},
    {"conflicting RS232 elements: the later Device counts", "RS232",
     [](const Scene& s) {
         // The first element names the pad that answers, so success here would mean that its
         // Device had outlived the later one.
         WriteConfig(s, "<Interface><RS232 PortNumber=\"1\" Device=\"" + s.live_pad + "\" " + LINE +
                            "/><RS232 Device=\"/dev/null\"/></Interface>");
     },
     RESULT_FAILURE},
    {"Device /dev/zero", "RS232", [](const Scene& s) { WriteConfig(s, SerialOn("/dev/zero")); }, RESULT_FAILURE},
    {"Device /dev/null", "RS232", [](const Scene& s) { WriteConfig(s, SerialOn("/dev/null")); }, RESULT_FAILURE},
    {"Device a regular file", "RS232",
     [](const Scene& s) {
         // The file exists and can be opened, so the refusal has to come from its not being a
         // serial port.
         WriteText(s.scratch + "/port", "not a port");
         WriteConfig(s, SerialOn(s.scratch + "/port"));
     },
     RESULT_FAILURE},
    {"Device a directory", "RS232", [](const Scene& s) { WriteConfig(s, SerialOn(s.scratch)); }, RESULT_FAILURE},
    {"Device a FIFO", "RS232",
     [](const Scene& s) {
         // Nobody holds the other end, so a blocking open for reading alone or for writing alone
         // would wait without end.
         ASSERT_EQ(mkfifo((s.scratch + "/fifo").c_str(), 0600), 0);
         WriteConfig(s, SerialOn(s.scratch + "/fifo"));
     },
     RESULT_FAILURE},
    {"Device that does not exist", "RS232", [](const Scene& s) { WriteConfig(s, SerialOn(s.scratch + "/none")); },
     RESULT_FAILURE},
    {"Device a terminal that never answers", "RS232", [](const Scene& s) { WriteConfig(s, SerialOn(s.silent_pad)); },
     RESULT_FAILURE},
};

// Root reads a file whatever its mode says; then that row proves nothing.
bool ModeStopsReading(const std::string& path) {
    // Trying the open covers whatever lets a process past the mode, which a check of the user id
    // would not. Any failure to open counts as stopped, so the file must exist when this is
    // called.
    const int descriptor = open(path.c_str(), O_RDONLY);
    if (descriptor < 0) {
        return true;
    }
    close(descriptor);
    return false;
}

// A function, because the silent_pad member needs a finished configuration in its initializer.
padsim::PadConfig SilentPad() {
    padsim::PadConfig config;
    config.silent = true;
    return config;
}

// Holds one driver, one simulated HID pad and two pseudo-terminal pads for the whole table;
// between rows only the files change. The driver asks for its places through a callback into this
// object, so the directories must exist before it opens and the driver must go before they do.
class HostileConfig : public testing::Test {
protected:
    padsim::SimulatedHidBackend hid;
    padsim::PtyPadServer live_pad;
    padsim::PtyPadServer silent_pad{SilentPad()};
    Scene scene;
    std::string beside_library;
    std::string fallback;
    std::string previous_working;
    std::unique_ptr<testing_support::HostedDriver> hosted;
    // Entry points taken from hosted, for use while hosted exists.
    driver_loader::DriverExports driver{};

    void SetUp() override {
        hid.AddDevice(PAD_VENDOR_ID, PAD_PRODUCT_ID);
        ASSERT_TRUE(live_pad.Start());
        ASSERT_TRUE(silent_pad.Start());
        beside_library = config_test::MakeTemporaryDirectory();
        scene.config_path = tavro::ConfigFileIn(beside_library);
        scene.scratch = config_test::MakeTemporaryDirectory();
        scene.working = config_test::MakeTemporaryDirectory();
        scene.live_pad = live_pad.SlavePath();
        scene.silent_pad = silent_pad.SlavePath();
        // A valid fallback: a row that is refused must not reach it.
        fallback = config_test::MakeTemporaryDirectory();
        WriteText(tavro::ConfigFileIn(fallback), GOOD_HID);
        hosted = std::make_unique<testing_support::HostedDriver>(
            tavro::DriverPlatform{hid, platform::SystemSerialBackend(), [this] {
                                      return tavro::ConfigPlaces{beside_library, fallback};
                                  }});
        driver = hosted->Exports();
        // The working directory belongs to the whole process, so it is saved here for TearDown to
        // restore.
        previous_working = std::filesystem::current_path().string();
        std::filesystem::current_path(scene.working);
    }

    void TearDown() override {
        // The driver goes first, while its configuration directories still exist. The working
        // directory is then left before it is removed, so that later tests do not start in a
        // deleted directory.
        hosted.reset();
        std::filesystem::current_path(previous_working);
        config_test::RemovePath(beside_library);
        config_test::RemovePath(scene.scratch);
        config_test::RemovePath(scene.working);
        config_test::RemovePath(fallback);
    }

    // Runs before each row rather than after it, so a row that is skipped or fails leaves nothing
    // to the next. It empties scratch and working but keeps the directories, as the process is
    // standing in one of them. Links are removed themselves, so /dev/zero and the pads' terminals
    // are not touched.
    void ClearRow() {
        config_test::RemovePath(scene.config_path);
        for (const std::string& name : config_test::DirectoryEntries(scene.working)) {
            config_test::RemovePath(scene.working + "/" + name);
        }
        for (const std::string& name : config_test::DirectoryEntries(scene.scratch)) {
            config_test::RemovePath(scene.scratch + "/" + name);
        }
    }
};

TEST_F(HostileConfig, OpenReturnsInTimeHoldsNothingAndCreatesNothing) {
    for (const HostileCase& c : CASES) {
        SCOPED_TRACE(c.name);
        ClearRow();
        c.make(scene);
        // The text must match the row's name in CASES. If the row is renamed alone, the skip no
        // longer applies and the row fails for root.
        if (std::strcmp(c.name, "an unreadable file") == 0 && !ModeStopsReading(scene.config_path)) {
            std::printf("skipped row \"%s\": this user reads files whatever their mode (root)\n", c.name);
            continue;
        }
        // Both snapshots come after make, which may itself add entries to the working directory,
        // and after the probe above, which opens and closes a descriptor.
        const std::vector<std::string> working_before = config_test::DirectoryEntries(scene.working);
        // The pads' terminals and the test program hold descriptors of their own, so the count is
        // compared with this one and not with zero.
        const int descriptors_before = config_test::OpenDescriptorCount();

        const auto start = std::chrono::steady_clock::now();
        const TavroResultCode result = driver.pay_open(nullptr, c.link);
        const auto elapsed = std::chrono::steady_clock::now() - start;

        EXPECT_EQ(result, c.expected);
        // Measured once pay_open has returned: a slow open fails here, while one that hangs stops
        // the test at the call.
        EXPECT_LT(elapsed, OPEN_BOUND);
        // A successful open rightly holds its port or device, so it is closed before the counts
        // are compared. Closing also lets the next row open the same driver.
        if (result == RESULT_SUCCESS) {
            EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
        }
        EXPECT_EQ(config_test::OpenDescriptorCount(), descriptors_before);
        // Simulated HID handles are not necessarily descriptors, so the backend's own count is
        // checked as well.
        EXPECT_EQ(hid.OpenHandleCount(), 0);
        // Compares sorted names, so an entry that was added or removed shows up, but a change to
        // an entry's content does not.
        EXPECT_EQ(config_test::DirectoryEntries(scene.working), working_before);
    }
}

}  // namespace
