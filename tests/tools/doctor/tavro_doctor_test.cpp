// tavro doctor against the real driver and the simulated pad on a
// pseudo-terminal, and against a driver over simulated HID pads: a working
// setup passes and exits 0; each broken setup fails at its own step, with
// its own problem and remedy, and exits 1.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "doctor_fixture.h"
#include "garbling_pad.h"
#include "pty_server.h"

extern char** environ;

using namespace tavro_tool;

namespace {

constexpr int BAUD_RATE = 115200;
constexpr const char* PAD_ID = "0003:00001A2B:00003C4D";

using SerialDoctor = DoctorSetup;

TEST_F(SerialDoctor, AWorkingSetupPasses) {
    UseDriver(TAVRO_DRIVER_FILE);
    padsim::PtyPadServer pad;
    ASSERT_TRUE(pad.Start());
    WriteConfig(SerialConfig(pad.SlavePath(), BAUD_RATE));

    const DoctorRun run = Doctor("RS232");
    ASSERT_FALSE(run.report.is_discarded()) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.report["passed"], true);
    for (const char* step : {"driver", "configuration", "device"}) {
        EXPECT_EQ(run.StatusOf(step), "passed") << step << ": " << run.output;
    }
    // The pad's timing against the wire may warn on a busy machine; it
    // never fails a pad that answers.
    EXPECT_NE(run.StatusOf("pad"), "failed") << run.output;
    EXPECT_EQ(run.Step("pad")["facts"]["version"], "TAVRO-SIM 1.0");
    EXPECT_EQ(run.report["verdict"].get<std::string>().rfind("All checks passed", 0), 0u) << run.output;
    EXPECT_EQ(pad.Model().ClearCount(), 1);
}

// One broken setup a row: the step that fails, words of its problem and of
// its remedy; the steps after it that need it are skipped.
struct BrokenSerialSetup {
    const char* name;
    // The configuration's text for the pad's pseudo-terminal.
    std::function<std::string(const std::string& pty)> config;
    padsim::PadConfig pad;
    const char* failed_step;
    const char* problem;
    const char* remedy;
    // Run as another user when the test runs as root, for whom every file
    // is readable.
    bool as_other_user = false;
};

std::string WithoutFile(const std::string&) { return {}; }

TEST_F(SerialDoctor, EachBrokenSetupFailsAtItsStep) {
    padsim::PadConfig silent;
    silent.silent = true;
    const BrokenSerialSetup cases[] = {
        {"no configuration",
         WithoutFile,
         {},
         "configuration",
         "no cfg_TavroPad_Interface.xml where the driver looks",
         "tavro config --serial"},
        {"XML that does not parse",
         [](const std::string&) { return std::string("<?xml version=\"1.0\"?>\n<Interface>\n  <RS232 BaudRate=>\n"); },
         {},
         "configuration",
         "the XML does not parse",
         "fix the file"},
        {"a file that is not well-formed UTF-16",
         [](const std::string&) { return std::string("\xFF\xFE<\0I\0n\0", 7); },
         {},
         "configuration",
         "claims UTF-16 by its byte order mark but is not well-formed UTF-16",
         "tavro config"},
        {"a file that cannot be read",
         [](const std::string& pty) { return DoctorSetup::SerialConfig(pty, BAUD_RATE); },
         {},
         "configuration",
         "the file cannot be read: Permission denied",
         "tavro config",
         true},
        {"no Interface element",
         [](const std::string&) { return std::string("<Pad><RS232 PortNumber=\"1\"/></Pad>"); },
         {},
         "configuration",
         "no <Interface> element",
         "tavro config"},
        {"no baud rate",
         [](const std::string& pty) {
             return "<Interface><RS232 PortNumber=\"1\" ByteSize=\"8\" StopBits=\"1\" Parity=\"None\" Device=\"" + pty +
                    "\"/></Interface>";
         },
         {},
         "configuration",
         "<RS232> lacks BaudRate",
         "tavro config --serial"},
        {"a baud rate of 0",
         [](const std::string& pty) { return DoctorSetup::SerialConfig(pty, 0); },
         {},
         "configuration",
         "BaudRate 0 is no line speed",
         "tavro config --serial"},
        {"a line too slow for the pen data",
         [](const std::string& pty) { return DoctorSetup::SerialConfig(pty, 9600); },
         {},
         "configuration",
         "9600 baud carries 960 bytes a second",
         "19200"},
        {"a missing port",
         [](const std::string& pty) { return DoctorSetup::SerialConfig(pty + "-gone", BAUD_RATE); },
         {},
         "device",
         "does not exist",
         "tavro devices"},
        {"a silent pad", [](const std::string& pty) { return DoctorSetup::SerialConfig(pty, BAUD_RATE); }, silent,
         "pad", "Pay_Open failed: no_answer", "plugged in and powered"},
    };
    UseDriver(TAVRO_DRIVER_FILE);
    for (const BrokenSerialSetup& c : cases) {
        padsim::PtyPadServer pad(c.pad);
        ASSERT_TRUE(pad.Start());
        std::filesystem::remove(ConfigPath());
        if (const std::string text = c.config(pad.SlavePath()); !text.empty()) {
            WriteConfig(text);
        }
        if (c.as_other_user) {
            std::filesystem::permissions(ConfigPath(), std::filesystem::perms::none);
        }
        const DoctorRun run = Doctor("RS232", "", c.as_other_user);
        ASSERT_FALSE(run.report.is_discarded()) << c.name << ": " << run.output;
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.report["passed"], false) << c.name;
        const nlohmann::json step = run.Step(c.failed_step);
        EXPECT_EQ(run.StatusOf(c.failed_step), "failed") << c.name << ": " << run.output;
        EXPECT_NE(step["problem"].get<std::string>().find(c.problem), std::string::npos) << c.name << ": " << step;
        EXPECT_NE(step["remedy"].get<std::string>().find(c.remedy), std::string::npos) << c.name << ": " << step;
        EXPECT_NE(run.report["verdict"].get<std::string>().find(std::string(c.failed_step) + ": " +
                                                                step["problem"].get<std::string>()),
                  std::string::npos)
            << c.name;
        if (std::string(c.failed_step) != "pad") {
            EXPECT_EQ(run.StatusOf("pad"), "skipped") << c.name;
        }
    }
}

// A pad at another baud rate answers with bytes that are no frame: the
// driver's reason says so and the remedy names the line settings.
TEST_F(SerialDoctor, BytesThatAreNoFrameSendYouToTheLineSettings) {
    UseDriver(TAVRO_DRIVER_FILE);
    GarblingPad pad;
    ASSERT_FALSE(pad.SlavePath().empty());
    WriteConfig(SerialConfig(pad.SlavePath(), BAUD_RATE));

    const DoctorRun run = Doctor("RS232");
    ASSERT_FALSE(run.report.is_discarded()) << run.output;
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.StatusOf("device"), "passed") << run.output;
    const nlohmann::json pad_step = run.Step("pad");
    EXPECT_EQ(run.StatusOf("pad"), "failed") << run.output;
    EXPECT_NE(pad_step["problem"].get<std::string>().find("Pay_Open failed: not_a_frame"), std::string::npos)
        << pad_step;
    // The bytes that came, in hex of either case.
    std::string problem = pad_step["problem"].get<std::string>();
    std::transform(problem.begin(), problem.end(), problem.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(problem.find("fe 7f 3c 9a"), std::string::npos) << pad_step;
    EXPECT_NE(pad_step["remedy"].get<std::string>().find("BaudRate"), std::string::npos) << pad_step;
}

// A driver without the reasons: the driver step warns of it, the pad step
// fails without a reason and with the remedy that fits every cause.
TEST_F(SerialDoctor, ADriverWithoutReasonsShowsNone) {
    UseDriver(TAVRO_REASONLESS_DRIVER_FILE);
    GarblingPad pad;
    WriteConfig(SerialConfig(pad.SlavePath(), BAUD_RATE));

    const DoctorRun run = Doctor("RS232");
    ASSERT_FALSE(run.report.is_discarded()) << run.output;
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.StatusOf("driver"), "warning") << run.output;
    EXPECT_NE(run.Step("driver")["problem"].get<std::string>().find("Tavro_GetFailureReason"), std::string::npos);
    const nlohmann::json pad_step = run.Step("pad");
    EXPECT_EQ(pad_step["problem"], "Pay_Open failed: failed") << pad_step;
    EXPECT_FALSE(pad_step["facts"].contains("reason")) << pad_step;
    EXPECT_NE(pad_step["remedy"].get<std::string>().find("plugged in and powered"), std::string::npos) << pad_step;
}

// A ttyS node with no UART behind it, as sysfs tells: the port is named
// missing, not the pad silent.
TEST_F(SerialDoctor, ATtySWithoutAPortIsNamed) {
    UseDriver(TAVRO_DRIVER_FILE);
    std::ofstream(Under("dev/ttyS3"));
    std::filesystem::create_directories(Under("sys/class/tty/ttyS3"));
    std::ofstream(Under("sys/class/tty/ttyS3/type")) << "0\n";
    WriteConfig(
        "<Interface><RS232 PortNumber=\"4\" BaudRate=\"19200\" ByteSize=\"8\" StopBits=\"1\" "
        "Parity=\"None\"/></Interface>");

    const DoctorRun run = Doctor("RS232");
    ASSERT_FALSE(run.report.is_discarded()) << run.output;
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.StatusOf("device"), "failed") << run.output;
    EXPECT_EQ(run.Step("device")["problem"],
              Under("dev/ttyS3") + " has no serial port behind it (the serial core knows no UART there)")
        << run.output;
    EXPECT_EQ(run.StatusOf("pad"), "skipped") << run.output;
}

// Another program holding the port's lock, as the driver itself does: the
// device step names the process.
TEST_F(SerialDoctor, APortInUseNamesItsHolder) {
    UseDriver(TAVRO_DRIVER_FILE);
    padsim::PtyPadServer pad;
    ASSERT_TRUE(pad.Start());
    WriteConfig(SerialConfig(pad.SlavePath(), BAUD_RATE));
    const int holder = open(pad.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);

    const DoctorRun run = Doctor("RS232");
    close(holder);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.StatusOf("device"), "failed") << run.output;
    EXPECT_NE(run.Step("device")["problem"].get<std::string>().find("in use by process " + std::to_string(getpid())),
              std::string::npos)
        << run.output;
}

// Another process with the port open but no lock: the driver still opens
// it, so a warning names the process. The pad's own end of the
// pseudo-terminal (this test process, holding the master side) is not one.
TEST_F(SerialDoctor, AnotherProcessWithThePortOpenWarns) {
    UseDriver(TAVRO_DRIVER_FILE);
    padsim::PtyPadServer pad;
    ASSERT_TRUE(pad.Start());
    WriteConfig(SerialConfig(pad.SlavePath(), BAUD_RATE));
    // sleep with the port as its input; the pad's descriptors close on exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, pad.SlavePath().c_str(), O_RDONLY | O_NOCTTY, 0);
    pid_t reader = 0;
    char sleep_program[] = "sleep";
    char seconds[] = "60";
    char* arguments[] = {sleep_program, seconds, nullptr};
    ASSERT_EQ(posix_spawnp(&reader, "sleep", &actions, nullptr, arguments, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Once it runs sleep, it holds the port and nothing of this process.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string command;
    while (command != "sleep" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream comm("/proc/" + std::to_string(reader) + "/comm");
        std::getline(comm, command);
    }
    ASSERT_EQ(command, "sleep");

    const DoctorRun run = Doctor("RS232");
    kill(reader, SIGKILL);
    waitpid(reader, nullptr, 0);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.StatusOf("device"), "warning") << run.output;
    EXPECT_NE(run.Step("device")["problem"].get<std::string>().find(pad.SlavePath() + " is also open in process " +
                                                                    std::to_string(reader) + " (sleep)"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.Step("device")["problem"].get<std::string>().find(std::to_string(getpid())), std::string::npos)
        << run.output;
}

// A port the user may not open: its owner, group and mode are named, and
// the group when it is the group's to give. Giving the port to a group the
// user is not in needs root; the row is left out otherwise.
TEST_F(SerialDoctor, APortYouMayNotOpenIsNamedWithItsMode) {
    struct Case {
        std::filesystem::perms mode;
        const char* group;  // nullptr: the group stays
        const char* problem;
        const char* remedy;
    };
    const std::filesystem::perms group_read_write =
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read |
        std::filesystem::perms::group_write;
    const Case cases[] = {
        {std::filesystem::perms::none, nullptr, "mode 0000)", "ask the administrator to give"},
        {group_read_write, "dialout", "group dialout, mode 0660)", "join the group: sudo usermod -aG dialout"},
    };
    UseDriver(TAVRO_DRIVER_FILE);
    for (const Case& c : cases) {
        if (c.group != nullptr && geteuid() != 0) {
            continue;
        }
        padsim::PtyPadServer pad;
        ASSERT_TRUE(pad.Start());
        WriteConfig(SerialConfig(pad.SlavePath(), BAUD_RATE));
        std::filesystem::permissions(pad.SlavePath(), c.mode);
        if (c.group != nullptr) {
            const struct group* entry = getgrnam(c.group);
            ASSERT_NE(entry, nullptr) << c.group;
            ASSERT_EQ(chown(pad.SlavePath().c_str(), static_cast<uid_t>(-1), entry->gr_gid), 0);
        }

        const DoctorRun run = Doctor("RS232", "", true);
        ASSERT_FALSE(run.report.is_discarded()) << run.output;
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.StatusOf("device"), "failed") << run.output;
        const std::string problem = run.Step("device")["problem"];
        EXPECT_NE(problem.find("you may not open " + pad.SlavePath() + " for reading and writing"), std::string::npos)
            << problem;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        EXPECT_NE(run.Step("device")["remedy"].get<std::string>().find(c.remedy), std::string::npos) << run.output;
        EXPECT_EQ(run.StatusOf("pad"), "skipped") << run.output;
    }
}

TEST_F(SerialDoctor, CaptureCountsThePenData) {
    UseDriver(TAVRO_DRIVER_FILE);
    padsim::PtyPadServer pad;
    ASSERT_TRUE(pad.Start());
    WriteConfig(SerialConfig(pad.SlavePath(), BAUD_RATE));

    const DoctorRun run = Doctor("RS232", "--capture 2");
    ASSERT_FALSE(run.report.is_discarded()) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    const nlohmann::json capture = run.Step("capture");
    EXPECT_NE(run.StatusOf("capture"), "failed") << run.output;
    EXPECT_EQ(capture["facts"]["damaged bytes"], "0") << capture;
    EXPECT_EQ(capture["facts"]["dropped bytes"], "0") << capture;
    EXPECT_NE(capture["facts"]["reports"].get<std::string>().rfind("0 ", 0), 0u) << capture;
}

TEST_F(SerialDoctor, TheTextReportEndsInItsVerdict) {
    UseDriver(TAVRO_DRIVER_FILE);
    std::string output;
    EXPECT_EQ(RunTavroProgram("doctor --driver '" + library + "' --system-config-dir '" + Under("none") + "'", output),
              1);
    EXPECT_NE(output.find("configuration  failed"), std::string::npos) << output;
    EXPECT_NE(output.find("what to do: write the file with tavro config"), std::string::npos) << output;
    EXPECT_NE(output.find("\n1 problem: configuration: no cfg_TavroPad_Interface.xml where the driver looks.\n"),
              std::string::npos)
        << output;
}

using HidDoctor = DoctorSetup;

TEST_F(HidDoctor, AWorkingSetupPasses) {
    UseDriver(TAVRO_SIMULATED_HID_DRIVER_FILE);
    WriteConfig(HidConfig("1A2B", "3C4D"));
    AddHidraw("hidraw0", "0003:0000046D:0000C52B");
    AddHidraw("hidraw1", PAD_ID);

    const DoctorRun run = Doctor("USBHID");
    ASSERT_FALSE(run.report.is_discarded()) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* step : {"driver", "configuration", "device"}) {
        EXPECT_EQ(run.StatusOf(step), "passed") << step << ": " << run.output;
    }
    EXPECT_NE(run.StatusOf("pad"), "failed") << run.output;
    EXPECT_EQ(run.Step("device")["facts"]["node"].get<std::string>().rfind(Under("dev/hidraw1"), 0), 0u) << run.output;
    EXPECT_NE(run.Step("device")["facts"]["udev rule"].get<std::string>().find("not installed"), std::string::npos);
    // Nothing was fixed without being asked.
    EXPECT_TRUE(std::filesystem::is_empty(Under("udev")));
}

struct BrokenHidSetup {
    const char* name;
    const char* product_id;
    std::function<void(HidDoctor&)> setup;
    const char* failed_step;
    const char* problem;
    const char* remedy;
};

TEST_F(HidDoctor, EachBrokenSetupFailsAtItsStep) {
    const BrokenHidSetup cases[] = {
        {"no HID device with the ids", "9999", [](HidDoctor&) {}, "device",
         "no HID device 1A2B:9999 (present: 1A2B:3C4D)", "tavro config --hid"},
        {"a pad that refuses the clear", "3C4E",
         [](HidDoctor& setup) { setup.AddHidraw("hidraw1", "0003:00001A2B:00003C4E"); }, "pad",
         "Tavro_ClearSignature failed: pad_refused", "unplug the pad"},
    };
    UseDriver(TAVRO_SIMULATED_HID_DRIVER_FILE);
    AddHidraw("hidraw0", PAD_ID);
    for (const BrokenHidSetup& c : cases) {
        WriteConfig(HidConfig("1A2B", c.product_id));
        c.setup(*this);
        const DoctorRun run = Doctor("USBHID");
        ASSERT_FALSE(run.report.is_discarded()) << c.name << ": " << run.output;
        EXPECT_EQ(run.status, 1) << c.name;
        const nlohmann::json step = run.Step(c.failed_step);
        EXPECT_EQ(run.StatusOf(c.failed_step), "failed") << c.name << ": " << run.output;
        EXPECT_NE(step["problem"].get<std::string>().find(c.problem), std::string::npos) << c.name << ": " << step;
        EXPECT_NE(step["remedy"].get<std::string>().find(c.remedy), std::string::npos) << c.name << ": " << step;
    }
}

// A udev rule installed for another pad: a warning that names the ids; the
// checks still pass.
TEST_F(HidDoctor, AUdevRuleForAnotherPadWarns) {
    UseDriver(TAVRO_SIMULATED_HID_DRIVER_FILE);
    WriteConfig(HidConfig("1A2B", "3C4D"));
    AddHidraw("hidraw0", PAD_ID);
    std::ofstream(Under("udev/70-tavro-pad.rules"))
        << "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"1a2b\", ATTRS{idProduct}==\"3c4e\", MODE=\"0660\"\n";

    const DoctorRun run = Doctor("USBHID");
    ASSERT_FALSE(run.report.is_discarded()) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.StatusOf("device"), "warning") << run.output;
    EXPECT_EQ(run.Step("device")["facts"]["udev rule"],
              Under("udev/70-tavro-pad.rules") + " for 1A2B:3C4E, changed from the shipped rule");
    EXPECT_NE(run.Step("device")["problem"].get<std::string>().find("another pad than the configuration's 1A2B:3C4D"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.Step("device")["remedy"].get<std::string>().find("--fix udev"), std::string::npos) << run.output;
}

// A node the user may not open: the device step names its owner, group and
// mode and sends the user to the udev rule.
TEST_F(HidDoctor, ANodeYouMayNotOpenSendsYouToTheUdevRule) {
    UseDriver(TAVRO_SIMULATED_HID_DRIVER_FILE);
    WriteConfig(HidConfig("1A2B", "3C4D"));
    AddHidraw("hidraw0", PAD_ID);
    std::filesystem::permissions(Under("dev/hidraw0"), std::filesystem::perms::none);

    const DoctorRun run = Doctor("USBHID", "", true);
    ASSERT_FALSE(run.report.is_discarded()) << run.output;
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.StatusOf("device"), "failed") << run.output;
    EXPECT_NE(run.Step("device")["problem"].get<std::string>().find("you may not open " + Under("dev/hidraw0")),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.Step("device")["problem"].get<std::string>().find("mode 0000"), std::string::npos) << run.output;
    EXPECT_NE(run.Step("device")["remedy"].get<std::string>().find("--fix udev"), std::string::npos) << run.output;
}

// --fix udev without root says so and writes nothing.
TEST_F(HidDoctor, FixUdevNeedsRootAndChangesNothingWithout) {
    UseDriver(TAVRO_SIMULATED_HID_DRIVER_FILE);
    WriteConfig(HidConfig("1A2B", "3C4D"));
    AddHidraw("hidraw0", PAD_ID);

    const DoctorRun run = Doctor("USBHID", "--fix udev", true);
    ASSERT_FALSE(run.report.is_discarded()) << run.output;
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.StatusOf("fix udev"), "failed") << run.output;
    EXPECT_NE(run.Step("fix udev")["problem"].get<std::string>().find("needs root; nothing changed"), std::string::npos)
        << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(Under("udev")));
}

// As root --fix udev writes the shipped rule with the configured ids and
// has udev reload its rules and apply them: here a udevadm of the test's
// own notes how it was called.
TEST_F(HidDoctor, FixUdevAsRootWritesTheRuleAndReloadsUdev) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "writing the rule needs root";
    }
    UseDriver(TAVRO_SIMULATED_HID_DRIVER_FILE);
    WriteConfig(HidConfig("04D8", "00DF"));
    AddHidraw("hidraw0", "0003:000004D8:000000DF");
    const std::string udevadm = Under("udevadm");
    std::ofstream(udevadm) << "#!/bin/sh\necho \"$@\" >> '" << Under("udevadm-calls") << "'\n";
    std::filesystem::permissions(udevadm, std::filesystem::perms::owner_all);

    const DoctorRun run = Doctor("USBHID", "--fix udev --udevadm '" + udevadm + "'");
    ASSERT_FALSE(run.report.is_discarded()) << run.output;
    EXPECT_EQ(run.StatusOf("fix udev"), "passed") << run.output;
    std::ifstream rule(Under("udev/70-tavro-pad.rules"));
    const std::string text((std::istreambuf_iterator<char>(rule)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("ATTRS{idVendor}==\"04d8\", ATTRS{idProduct}==\"00df\""), std::string::npos) << text;
    std::ifstream calls(Under("udevadm-calls"));
    const std::string called((std::istreambuf_iterator<char>(calls)), std::istreambuf_iterator<char>());
    EXPECT_EQ(called, "control --reload\ntrigger --subsystem-match=hidraw --action=add\n");
    // The device step, after the fix, sees the rule it wrote.
    EXPECT_EQ(run.Step("device")["facts"]["udev rule"], Under("udev/70-tavro-pad.rules") + " for 04D8:00DF, as shipped")
        << run.output;
}

TEST(DoctorCommandLine, RefusesUnknownFixesAndCaptureTimes) {
    struct Case {
        const char* arguments;
        const char* output;
    };
    const Case cases[] = {
        {"doctor --fix everything", "tavro: --fix is one of udev, not 'everything'\n"},
        {"doctor --capture 0", "tavro: --capture needs a positive number, not '0'\n"},
        {"doctor --link COM1", "tavro: --link is one of RS232|USBHID, not 'COM1'\n"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(RunTavroProgram(c.arguments, output), 2) << c.arguments;
        EXPECT_EQ(output, c.output) << c.arguments;
    }
}

}  // namespace
