// The reason Pay_Open and the commands leave for each broken setup, through
// the exports of the shipped library: a fixture per row (a configuration
// file, a port that is missing, held or refused, a pad that is silent,
// answers at another baud rate or refuses), and the code and the facts the
// sentence must give.

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver_copy.h"
#include "pad_model.h"
#include "pty_pair.h"
#include "tavro_opos.h"

namespace serial_test {
namespace {

using Bytes = std::vector<uint8_t>;

// What the scripted pad answers to the version request, which is enough for an open over RS232 to
// succeed.
const Bytes VERSION_REPLY = padsim::MakeFrame({0x06, 'T', 'V', '1'});

// The stream closes when the function returns, so the content is in the file before the driver is
// loaded. Binary mode and a std::string with its own length let zero bytes through.
void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary);
    file << content;
}

std::string ConfigPath(const DriverCopy& driver) { return driver.Directory() + "/" + TAVRO_CONFIG_FILE_NAME; }

// The values go into the XML without escaping, so a device path must not hold quotes, ampersands
// or angle brackets.
std::string Rs232Config(const std::string& device, const std::string& parity = "None") {
    return R"(<Interface><RS232 PortNumber="1" BaudRate="9600" ByteSize="8" StopBits="1" Parity=")" + parity +
           R"(" Device=")" + device + R"("/></Interface>)";
}

std::string Reason(const DriverCopy& driver, int32_t export_id) {
    return driver_loader::FailureReason(driver, export_id);
}

// One broken setup: prepare writes the configuration and plays the far end;
// the open (or, after a good open, the clear) must fail with code and facts.
struct Row {
    const char* name;
    // Runs before the driver is loaded. It appends to facts what is known only at run time, such
    // as the configuration's path or a pid.
    std::function<void(DriverCopy&, PtyPair&, std::vector<std::string>& facts)> prepare;
    // True when the open must succeed and the clear after it must fail; the reason is then read
    // for the clear's export instead of the open's.
    bool clear_after_open;
    std::string code;
    std::vector<std::string> facts;
};

void ExpectReason(const std::string& row, const std::string& reason, const std::string& code,
                  const std::vector<std::string>& facts) {
    // Two characters more than the code are compared, so the colon and space must follow it
    // directly. A longer code that merely starts the same does not pass.
    EXPECT_EQ(reason.substr(0, code.size() + 2), code + ": ") << row << ": " << reason;
    for (const std::string& fact : facts) {
        EXPECT_NE(reason.find(fact), std::string::npos) << row << ": \"" << reason << "\" lacks \"" << fact << "\"";
    }
}

// Answers the open's version request as a pad does, then what follows.
void AnswerOpenThen(PtyPair& pty, Bytes next) { pty.SendSteps({{30, VERSION_REPLY}, {400, std::move(next)}}); }

TEST(FailureReasonTable, EachBrokenSetupGivesItsReason) {
    // The directory is created but "gone" inside it is not, so this path is sure to be missing.
    const std::string missing_directory = MakeTemporaryDirectory() + "/gone";
    // Descriptor of the port that the busy row holds, or -1. That row's lambda sets it by
    // reference, and the loop below closes it.
    int held = -1;
    const Row rows[] = {
        {"no configuration file",
         [](DriverCopy& driver, PtyPair&, auto& facts) { facts.push_back(ConfigPath(driver)); },
         false,
         "config_missing",
         {}},
        {"XML that does not parse",
         [](DriverCopy& driver, PtyPair&, auto& facts) {
             WriteFile(ConfigPath(driver), "<?xml version=\"1.0\"?>\n<Interface>\n<RS232 PortNumber=>\n</Interface>\n");
             facts.push_back(ConfigPath(driver));
         },
         false,
         "config_malformed",
         {"line 3", "XML_ERROR"}},
        {"UTF-16 without its mark",
         [](DriverCopy& driver, PtyPair&, auto&) {
             std::string wide;
             // A zero byte after each ASCII character makes little-endian UTF-16 with no byte
             // order mark: the 12 characters become 24 bytes.
             for (const char c : std::string("<Interface/>")) {
                 wide += c;
                 wide += '\0';
             }
             // The string carries its length, so the zeros reach the file. The literal in the next
             // row is instead cut at its first zero byte, which leaves FF FE 3C: the mark and half
             // of a unit.
             WriteFile(ConfigPath(driver), wide);
         },
         false,
         "config_encoding",
         {"zero bytes", "UTF-16"}},
        {"UTF-16 cut in a unit",
         [](DriverCopy& driver, PtyPair&, auto&) { WriteFile(ConfigPath(driver), "\xFF\xFE<\0I\0n"); },
         false,
         "config_encoding",
         {"UTF-16 (little-endian)"}},
        {"a directory in the file's place",
         [](DriverCopy& driver, PtyPair&, auto&) { mkdir(ConfigPath(driver).c_str(), 0755); },
         false,
         "config_unreadable",
         {"directory"}},
        {"no Interface element",
         [](DriverCopy& driver, PtyPair&, auto& facts) {
             // Well-formed XML with another root, so parsing succeeds and the search for the
             // element is what fails.
             WriteFile(ConfigPath(driver), "<Configuration/>");
             facts.push_back(ConfigPath(driver));
         },
         false,
         "config_no_interface",
         {"\"Interface\""}},
        {"no valid setting",
         [](DriverCopy& driver, PtyPair& pty, auto&) {
             // The device is a working pseudo-terminal, so the parity is the only thing wrong, and
             // the reason must quote it.
             WriteFile(ConfigPath(driver), Rs232Config(pty.SlavePath(), "Odd"));
         },
         false,
         "config_no_setting",
         {"RS232", "Parity=\"Odd\""}},
        {"no RS232 element",
         [](DriverCopy& driver, PtyPair&, auto&) {
             // The row's name has no "HID" in it, so the open asks for RS232 and finds only a
             // USBHID element.
             WriteFile(ConfigPath(driver), R"(<Interface><USBHID VID="1A2B" PID="3C4D"/></Interface>)");
         },
         false,
         "config_no_setting",
         {"no RS232 element"}},
        {"port missing",
         [&](DriverCopy& driver, PtyPair&, auto&) { WriteFile(ConfigPath(driver), Rs232Config(missing_directory)); },
         false,
         "port_missing",
         {missing_directory, "does not exist"}},
        {"not a serial port",
         [&](DriverCopy& driver, PtyPair&, auto&) { WriteFile(ConfigPath(driver), Rs232Config(ConfigPath(driver))); },
         false,
         "system_error",
         {"is not a serial port"}},
        {"port busy",
         [&](DriverCopy& driver, PtyPair& pty, auto& facts) {
             // flock locks conflict between separate opens even within one process, so the test
             // can be the other program itself. That is why the expected pid is its own.
             held = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
             flock(held, LOCK_EX | LOCK_NB);
             WriteFile(ConfigPath(driver), Rs232Config(pty.SlavePath()));
             facts.push_back("pid " + std::to_string(getpid()));
         },
         false,
         "port_busy",
         {"in use by another program"}},
        {"handshake unanswered",
         [](DriverCopy& driver, PtyPair& pty, auto&) { WriteFile(ConfigPath(driver), Rs232Config(pty.SlavePath())); },
         false,
         "no_answer",
         {"handshake", "window"}},
        {"bytes at another baud rate",
         [](DriverCopy& driver, PtyPair& pty, auto&) {
             WriteFile(ConfigPath(driver), Rs232Config(pty.SlavePath()));
             // These bytes come in place of a version reply. The reason must list them in hex and
             // name the configured rate, 9600.
             pty.SendSteps({{30, {0x7E, 0xF8, 0x00, 0x9F, 0xE6, 0x18, 0x78, 0x80}}});
         },
         false,
         "not_a_frame",
         {"7E F8 00 9F E6 18 78 80", "9600 baud", "baud rate or line settings"}},
        {"a refusal",
         [](DriverCopy& driver, PtyPair& pty, auto&) {
             WriteFile(ConfigPath(driver), Rs232Config(pty.SlavePath()));
             // The open gets its version reply, and the refusal follows later for the clear to
             // read. The expected result 104 equals 0xE8 less its top bit: 232 - 128.
             AnswerOpenThen(pty, padsim::MakeFrame({0x15, 0xE8}));
         },
         true,
         "pad_refused",
         {"clear", "0xE8", "result 104"}},
        {"no HID device with the ids",
         [](DriverCopy& driver, PtyPair&, auto&) {
             WriteFile(ConfigPath(driver), R"(<Interface><USBHID VID="FFFE" PID="FFFD"/></Interface>)");
         },
         false,
         "hid_not_found",
         {"VID FFFE PID FFFD"}},
    };
    for (const Row& row : rows) {
        // Each row gets its own pseudo-terminal and driver copy, so no configuration, queued byte
        // or stored reason carries over to the next.
        PtyPair pty;
        ASSERT_TRUE(pty.IsOpen());
        DriverCopy driver;
        // A copy, because the table is const and prepare adds to the list.
        std::vector<std::string> facts = row.facts;
        row.prepare(driver, pty, facts);
        ASSERT_TRUE(driver.Load()) << row.name;
        // The row's name picks the interface: one containing "HID" opens USBHID, all others RS232.
        // Keep this in mind when naming a row.
        const bool hid = std::string(row.name).find("HID") != std::string::npos;
        const TavroResultCode opened = driver.pay_open(nullptr, hid ? "USBHID" : "RS232");
        if (row.clear_after_open) {
            ASSERT_EQ(opened, RESULT_SUCCESS) << row.name;
            // Any result but success will do here, since the reason is what the row checks.
            EXPECT_NE(driver.clear_signature(), RESULT_SUCCESS) << row.name;
            ExpectReason(row.name, Reason(driver, TAVRO_EXPORT_CLEAR_SIGNATURE), row.code, facts);
        } else {
            EXPECT_EQ(opened, RESULT_FAILURE) << row.name;
            ExpectReason(row.name, Reason(driver, TAVRO_EXPORT_PAY_OPEN), row.code, facts);
        }
        driver.pay_close();
        // Closing the descriptor also drops its lock.
        if (held >= 0) {
            close(held);
            held = -1;
        }
    }
}

// A line that hangs up after the open: the clear's write or read fails, and
// the reason gives the system's words for it.
TEST(FailureReasonTable, ALineThatHangsUpIsALostLink) {
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    DriverCopy driver;
    WriteFile(ConfigPath(driver), Rs232Config(pty.SlavePath()));
    ASSERT_TRUE(driver.Load());
    // Only the version request is answered: enough for the open, with nothing queued that the
    // clear could take for its reply.
    pty.SendSteps({{30, VERSION_REPLY}});
    ASSERT_EQ(driver.pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    pty.CloseMaster();
    EXPECT_EQ(driver.clear_signature(), RESULT_FAILURE);
    // The fact ends at the colon because the system's words after it can differ with the call that
    // failed.
    ExpectReason("hang-up", Reason(driver, TAVRO_EXPORT_CLEAR_SIGNATURE), "link_lost", {"clear", "went away: "});
    driver.pay_close();
}

// A port node this user may not open: run in a child that, when the test
// runs as root (whom no mode keeps out), gives up root for nobody first.
TEST(FailureReasonTable, PermissionDeniedNamesTheNodeAndTheUser) {
    const std::string node_directory = MakeTemporaryDirectory();
    // The child may run as another user and must be able to pass through the directory. Otherwise
    // the directory would refuse it and not the node.
    ASSERT_EQ(chmod(node_directory.c_str(), 0755), 0);
    const std::string node = node_directory + "/ttyPad";
    WriteFile(node, "");
    // An ordinary empty file will do for the port, as mode 0 refuses the open before the kind of
    // file matters.
    ASSERT_EQ(chmod(node.c_str(), 0), 0);
    DriverCopy driver;
    ASSERT_TRUE(driver.WriteSerialConfig(node, 9600));
    // The driver's directory and configuration must stay readable after root is given up, or the
    // reason would be about the configuration and not the port.
    ASSERT_EQ(chmod(driver.Directory().c_str(), 0755), 0);
    ASSERT_EQ(chmod(ConfigPath(driver).c_str(), 0644), 0);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // Giving up root cannot be undone within a process, so a child does it and the test program
    // keeps its rights.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_ends[0]);
        // The order matters: once setuid has given up root, the groups can no longer be changed.
        // Without setgroups the child would keep root's supplementary groups.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(2);
        }
        // If the load fails, this text goes to the parent and shows up in the failed expectation.
        std::string reason = "(not loaded)";
        if (driver.Load()) {
            driver.pay_open(nullptr, "RS232");
            reason = Reason(driver, TAVRO_EXPORT_PAY_OPEN);
        }
        const ssize_t written = write(pipe_ends[1], reason.data(), reason.size());
        // Status 3 marks a short or failed write, as 2 above marks a failure to give up root; the
        // parent accepts only 0.
        _exit(written == static_cast<ssize_t>(reason.size()) ? 0 : 3);
    }
    // While the parent holds a write end, its read loop would never reach end of file.
    close(pipe_ends[1]);
    std::string reason;
    char buffer[512];
    // Reads to end of file before waiting for the child, so a full pipe cannot leave both
    // processes waiting for each other.
    for (ssize_t n = 0; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        reason.append(buffer, static_cast<size_t>(n));
    }
    close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not give up root or write";
    // The ten dashes are the mode as ls prints it for an ordinary file with no permissions, which
    // is what chmod to 0 left.
    ExpectReason("permission denied", reason, "permission_denied", {node, "----------", "groups:"});
    unlink(node.c_str());
}

}  // namespace
}  // namespace serial_test
