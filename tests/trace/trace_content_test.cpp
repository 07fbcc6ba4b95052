// What the trace writes of one connection on each link: an open, a version,
// a clear that the pad refuses, a short capture and a close, traced into a
// file. Each session
// runs in a child process (this program again, with --session), since the
// trace reads its settings once per process: the serial link through a copy
// of the driver library against the simulated pad on a pseudo-terminal,
// USB HID through a driver built over the simulated HID device.
//
// The pen reports the pad sent are a signature: below the pen level none of
// them may appear in the file, only their count.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config_file.h"
#include "driver_copy.h"
#include "hosted_driver.h"
#include "own_driver.h"
#include "pty_server.h"
#include "simulated_hid_device.h"
#include "tavro_opos.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int BAUD_RATE = 115200;
constexpr uint16_t VENDOR_ID = 0x1A2B;
constexpr uint16_t PRODUCT_ID = 0x3C4D;
constexpr const char* VERSION_TEXT = "TRACED PAD 3.1";
// Every exchange and the capture end within this: a session that takes
// longer has hung.
constexpr std::chrono::seconds SESSION_BOUND{20};

const Bytes VERSION_PAYLOAD = {0x78, 0x46, 0x01};
const Bytes CLEAR_PAYLOAD = {0x7A, 0x46, 0x19};
const Bytes EXIT_PAYLOAD = {0x7A, 0x46, 0x1F};
// The pad refuses the clear with this byte, which the driver maps to 99.
constexpr uint8_t CLEAR_REFUSAL = 0xE1;
// An acknowledgement that answers no command the host sent.
const Bytes LATE_REPLY = padsim::MakeFrame({0x06});

// A short signature: one stroke of points that differ from report to
// report, then the pen lifted.
std::vector<padsim::PenSample> ShortSignature() {
    std::vector<padsim::PenSample> samples;
    for (uint16_t i = 0; i < 24; ++i) {
        samples.push_back({true, static_cast<uint16_t>(101 + 29 * i), static_cast<uint16_t>(707 - 17 * i)});
    }
    samples.push_back({false, 0, 0});
    return samples;
}

// ---- The child: one session, traced as its environment says.

// The pen data the capture's callback was given.
struct Delivered {
    std::mutex mutex;
    std::condition_variable arrived;
    Bytes bytes;
};
Delivered delivered;

void TAVRO_CALL KeepPenData(const uint8_t* data, int32_t count, int32_t /*user_value*/) {
    const std::lock_guard<std::mutex> lock(delivered.mutex);
    delivered.bytes.insert(delivered.bytes.end(), data, data + count);
    delivered.arrived.notify_all();
}

bool WriteFile(const std::string& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary);
    file << content;
    return static_cast<bool>(file);
}

// Whether the call succeeded; the test's output says which did not.
bool Succeeded(const char* call, TavroResultCode result) {
    if (result != RESULT_SUCCESS) {
        std::fprintf(stderr, "session: %s returned %d\n", call, result);
    }
    return result == RESULT_SUCCESS;
}

// What a session works with: the driver, the link's interface name, the
// bytes of the signature the pad sends, and a way to send the host bytes it
// did not ask for, as a pad does that answers late.
struct SessionLink {
    const driver_loader::DriverExports& driver;
    const char* interface_name;
    size_t signature_bytes;
    std::function<void(const Bytes&)> send_unasked;
};

// Open, version, a refused clear, a capture until the whole signature came,
// close.
bool RunSession(const SessionLink& link) {
    const driver_loader::DriverExports& driver = link.driver;
    if (!Succeeded("Pay_Open", driver.pay_open(nullptr, link.interface_name))) {
        return false;
    }
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = 0;
    bool passed = Succeeded("Pay_GetVersion", driver.pay_get_version(text, &length));
    passed = driver.clear_signature() == RESULT_PAD_E1 && passed;
    // A capture that an exit ended returns what the pad's answer to the
    // start maps to, not success: its result tells nothing here.
    std::thread capture([&] { driver.start_capture(KeepPenData, 7); });
    {
        std::unique_lock<std::mutex> lock(delivered.mutex);
        const bool whole = delivered.arrived.wait_for(lock, SESSION_BOUND,
                                                      [&] { return delivered.bytes.size() >= link.signature_bytes; });
        passed = Succeeded("the signature's delivery", whole ? RESULT_SUCCESS : RESULT_FAILURE) && passed;
    }
    passed = Succeeded("Tavro_ExitCapture", driver.exit_capture()) && passed;
    capture.join();
    return Succeeded("Pay_Close", driver.pay_close()) && passed;
}

// A pad that answers nothing: the open's handshake times out.
bool RunUnansweredOpen(const SessionLink& link) {
    return link.driver.pay_open(nullptr, link.interface_name) == RESULT_FAILURE;
}

// A pad whose replies carry wrong check bytes: they are no frames. Whether
// the open succeeds does not matter here.
bool RunOpenWithDamagedReplies(const SessionLink& link) {
    link.driver.pay_open(nullptr, link.interface_name);
    return true;
}

// A reply nobody asked for arrives before the version request: the link
// drops it before it sends the request.
bool RunVersionAfterALateReply(const SessionLink& link) {
    if (!Succeeded("Pay_Open", link.driver.pay_open(nullptr, link.interface_name))) {
        return false;
    }
    link.send_unasked(LATE_REPLY);
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = 0;
    const bool passed = Succeeded("Pay_GetVersion", link.driver.pay_get_version(text, &length));
    return Succeeded("Pay_Close", link.driver.pay_close()) && passed;
}

using Session = bool (*)(const SessionLink& link);

struct NamedSession {
    const char* name;
    Session session;
};

const NamedSession SESSIONS[] = {
    {"whole", RunSession},
    {"unanswered", RunUnansweredOpen},
    {"damaged", RunOpenWithDamagedReplies},
    {"late", RunVersionAfterALateReply},
};

// Runs the named session on link, writes the link's name the trace should
// give and the pen data delivered into directory; the exit status says
// whether every call did as the session expects.
int SessionMain(const std::string& link, const std::string& directory, const std::string& session_name) {
    Session session = nullptr;
    for (const NamedSession& named : SESSIONS) {
        if (session_name == named.name) {
            session = named.session;
        }
    }
    if (session == nullptr) {
        return 2;
    }
    padsim::PadConfig config;
    config.silent = session == RunUnansweredOpen;
    config.damage_check_bytes = session == RunOpenWithDamagedReplies;
    config.version_text = VERSION_TEXT;
    config.signature = ShortSignature();
    config.refusal_codes[padsim::COMMAND_CLEAR] = CLEAR_REFUSAL;
    const size_t signature_bytes = padsim::SignatureReports(config.signature).size();
    bool passed = false;
    std::string link_name;
    if (link == "serial") {
        padsim::PtyPadServer server(config);
        serial_test::DriverCopy library;
        if (server.Start() && library.Load() && library.WriteSerialConfig(server.SlavePath(), BAUD_RATE)) {
            link_name = server.SlavePath();
            passed = session({library, "RS232", signature_bytes, [&](const Bytes& bytes) { server.SendRaw(bytes); }});
        }
    } else {
        padsim::SimulatedHidBackend backend;
        const int pad = backend.AddDevice(VENDOR_ID, PRODUCT_ID, config);
        std::vector<std::string> paths;
        backend.EnumerateDevices(paths);
        link_name = paths.empty() ? "" : paths[0];
        const testing_support::ConfigDirectory config_directory;
        config_directory.Write(R"(<?xml version="1.0"?><Interface><USBHID VID="1a2b" PID="3c4d"/></Interface>)");
        const testing_support::HostedDriver hosted(testing_support::OwnPlatform(backend, config_directory.Path()));
        passed = session({hosted.Exports(), "USBHID", signature_bytes,
                          [&](const Bytes& bytes) { backend.QueueInputMessage(pad, bytes); }});
    }
    const std::lock_guard<std::mutex> lock(delivered.mutex);
    const bool written =
        WriteFile(directory + "/link", link_name) &&
        WriteFile(directory + "/delivered", std::string(delivered.bytes.begin(), delivered.bytes.end()));
    return passed && written ? 0 : 1;
}

// ---- The test: runs a child and reads its trace.

std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Runs this program's session for link with the trace's variables set,
// its standard error into the file standard_error when one is named; its
// exit status.
int RunChild(const std::string& link, const std::string& directory, const std::string& level, const std::string& log,
             const std::string& standard_error = "", const char* session = "whole") {
    const pid_t child = fork();
    if (child == 0) {
        if (!standard_error.empty()) {
            const int fd = open(standard_error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) {
                _exit(126);
            }
        }
        setenv("TAVRO_LOG", log.c_str(), 1);
        setenv("TAVRO_LOG_LEVEL", level.c_str(), 1);
        execl("/proc/self/exe", "trace_content_tests", "--session", link.c_str(), directory.c_str(), session,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

struct Line {
    long long micros;
    std::string thread;
    std::string link;
    std::string event;
    // The rest of the line after the event, with its leading space.
    std::string facts;
};

std::vector<Line> ParseLines(const std::string& text) {
    std::vector<Line> lines;
    std::istringstream stream(text);
    std::string row;
    while (std::getline(stream, row)) {
        std::istringstream words(row);
        std::string time;
        Line line;
        words >> time >> line.thread >> line.link >> line.event;
        std::getline(words, line.facts);
        const size_t point = time.find('.');
        line.micros = point == std::string::npos || time.size() - point != 7
                          ? -1
                          : std::stoll(time.substr(0, point)) * 1000000 + std::stoll(time.substr(point + 1));
        lines.push_back(line);
    }
    return lines;
}

std::string Hex(const Bytes& bytes) {
    std::string text;
    for (const uint8_t byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, " %02x", byte);
        text += digits;
    }
    return text;
}

const Line* Find(const std::vector<Line>& lines, const std::string& event, const std::string& facts = "") {
    for (const Line& line : lines) {
        if (line.event == event && line.facts.find(facts) != std::string::npos) {
            return &line;
        }
    }
    return nullptr;
}

struct TraceCase {
    const char* name;
    const char* link;
    const char* level;
    bool info_written;
    bool frames_written;
    bool pen_reports_written;
};

void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class TraceContent : public testing::TestWithParam<TraceCase> {
protected:
    void SetUp() override {
        directory = serial_test::MakeTemporaryDirectory();
        ASSERT_FALSE(directory.empty());
        ASSERT_EQ(RunChild(GetParam().link, directory, GetParam().level, directory + "/trace.log"), 0);
        trace = ReadWhole(directory + "/trace.log");
        lines = ParseLines(trace);
        link_name = ReadWhole(directory + "/link");
        const std::string pen_data = ReadWhole(directory + "/delivered");
        delivered_bytes.assign(pen_data.begin(), pen_data.end());
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    std::string directory;
    std::string trace;
    std::vector<Line> lines;
    std::string link_name;
    Bytes delivered_bytes;
};

TEST_P(TraceContent, EachLineHasItsTimeThreadLinkAndEvent) {
    ASSERT_FALSE(lines.empty());
    long long last = 0;
    for (const Line& line : lines) {
        ASSERT_GE(line.micros, last) << trace;
        last = line.micros;
        EXPECT_GE(std::atoi(line.thread.c_str()), 1) << trace;
        EXPECT_TRUE(line.link == "-" || line.link == link_name) << line.link << "\n" << trace;
        EXPECT_FALSE(line.event.empty()) << trace;
    }
    EXPECT_EQ(lines.front().event, "trace-started");
    EXPECT_EQ(lines.front().facts, std::string(" level=") + GetParam().level);
}

// Every level writes what failed: the pad's refusal of the clear.
TEST_P(TraceContent, WritesTheFailure) {
    EXPECT_NE(Find(lines, "command-failed", " command=clear result=99"), nullptr) << trace;
}

TEST_P(TraceContent, TellsTheConnectionsLifeOnItsThreads) {
    if (!GetParam().info_written) {
        for (const char* event : {"open", "opened", "capture-started", "capture-ended", "closed"}) {
            EXPECT_EQ(Find(lines, event), nullptr) << event << "\n" << trace;
        }
        return;
    }
    const Line* open = Find(lines, "open", "interface=");
    const Line* opened = Find(lines, "opened");
    const Line* started = Find(lines, "capture-started");
    const Line* ended = Find(lines, "capture-ended");
    const Line* closed = Find(lines, "closed");
    ASSERT_TRUE(open && opened && started && ended && closed) << trace;
    EXPECT_EQ(open->link, "-");
    EXPECT_EQ(opened->link, link_name);
    EXPECT_EQ(closed->link, link_name);
    EXPECT_EQ(opened->thread, open->thread);
    EXPECT_EQ(closed->thread, open->thread);
    // The capture runs on a thread of its own, which ends it.
    EXPECT_NE(started->thread, open->thread);
    EXPECT_EQ(ended->thread, started->thread);
    const std::string reports = " reports=" + std::to_string(delivered_bytes.size() / 5) + " ";
    EXPECT_NE(ended->facts.find(reports), std::string::npos) << ended->facts;
    EXPECT_NE(ended->facts.find("dropped-bytes=0"), std::string::npos) << ended->facts;
}

TEST_P(TraceContent, WritesTheFramesInHexAtTheFramesLevel) {
    const std::string version_text_hex = Hex(Bytes(VERSION_TEXT, VERSION_TEXT + std::strlen(VERSION_TEXT)));
    const bool frames = GetParam().frames_written;
    for (const Bytes& payload : {VERSION_PAYLOAD, CLEAR_PAYLOAD, EXIT_PAYLOAD}) {
        EXPECT_EQ(Find(lines, "frame-written", Hex(padsim::MakeFrame(payload))) != nullptr, frames)
            << Hex(payload) << "\n"
            << trace;
    }
    EXPECT_EQ(Find(lines, "reply-read", version_text_hex) != nullptr, frames) << trace;
}

TEST_P(TraceContent, WritesPenReportsOnlyAtThePenLevel) {
    const Bytes signature = padsim::SignatureReports(ShortSignature());
    ASSERT_GE(delivered_bytes.size(), signature.size());
    for (size_t at = 0; at + 5 <= delivered_bytes.size(); at += 5) {
        const std::string report = Hex(Bytes(delivered_bytes.begin() + static_cast<long>(at),
                                             delivered_bytes.begin() + static_cast<long>(at) + 5));
        EXPECT_EQ(trace.find(report) != std::string::npos, GetParam().pen_reports_written) << report << "\n" << trace;
    }
}

// The trace tells of one user's device use: no one else may read it.
TEST_P(TraceContent, TheFileIsTheUsersAlone) {
    struct stat file_status {};
    ASSERT_EQ(stat((directory + "/trace.log").c_str(), &file_status), 0);
    EXPECT_EQ(file_status.st_mode & 0777, 0600u);
}

// clang-format off
const TraceCase TRACE_CASES[] = {
    {"SerialError",  "serial", "error",  false, false, false},
    {"SerialInfo",   "serial", "info",   true,  false, false},
    {"SerialFrames", "serial", "frames", true,  true,  false},
    {"SerialPen",    "serial", "pen",    true,  true,  true},
    {"HidError",     "hid",    "error",  false, false, false},
    {"HidInfo",      "hid",    "info",   true,  false, false},
    {"HidFrames",    "hid",    "frames", true,  true,  false},
    {"HidPen",       "hid",    "pen",    true,  true,  true},
};
// clang-format on

// A trace that cannot be written costs the driver nothing: a file that
// cannot be opened, a device that refuses every write, the system log
// (which may have no daemon behind it).
TEST(TraceThatFails, FailsNoCall) {
    const std::string directory = serial_test::MakeTemporaryDirectory();
    ASSERT_FALSE(directory.empty());
    for (const std::string& log :
         {directory + "/no-such-directory/trace.log", std::string("/dev/full"), std::string("syslog")}) {
        for (const char* link : {"serial", "hid"}) {
            EXPECT_EQ(RunChild(link, directory, "pen", log), 0) << link << ", " << log;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(directory + "/no-such-directory"));
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

// TAVRO_LOG=stderr: the lines go to the process's standard error. A level
// of no name is the default, and the second line says so.
TEST(TraceToStandardError, WritesTheLinesThere) {
    struct LevelCase {
        const char* level;
        const char* first_facts;
        const char* second_event;
        const char* second_facts;
    };
    const LevelCase cases[] = {
        {"info", " level=info", "open", " interface=USBHID"},
        {"Verbose", " level=frames", "unknown-level", " TAVRO_LOG_LEVEL=Verbose using=frames"},
    };
    for (const LevelCase& c : cases) {
        const std::string directory = serial_test::MakeTemporaryDirectory();
        ASSERT_FALSE(directory.empty());
        const std::string standard_error = directory + "/stderr";
        ASSERT_EQ(RunChild("hid", directory, c.level, "stderr", standard_error), 0) << c.level;
        const std::string trace = ReadWhole(standard_error);
        const std::vector<Line> lines = ParseLines(trace);
        ASSERT_GE(lines.size(), 2u) << trace;
        EXPECT_EQ(lines[0].event, "trace-started");
        EXPECT_EQ(lines[0].facts, c.first_facts);
        EXPECT_EQ(lines[1].event, c.second_event) << trace;
        EXPECT_EQ(lines[1].facts, c.second_facts) << trace;
        EXPECT_NE(Find(lines, "capture-ended"), nullptr) << trace;
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
}

// A pad that does not answer the open's handshake: the time-out and the
// failed open, on each link.
TEST(TraceOfAnUnansweredOpen, TellsTheTimeOutAndTheFailure) {
    for (const char* link : {"serial", "hid"}) {
        const std::string directory = serial_test::MakeTemporaryDirectory();
        ASSERT_FALSE(directory.empty());
        ASSERT_EQ(RunChild(link, directory, "info", directory + "/trace.log", "", "unanswered"), 0) << link;
        const std::string trace = ReadWhole(directory + "/trace.log");
        const std::vector<Line> lines = ParseLines(trace);
        const std::string link_name = ReadWhole(directory + "/link");
        const Line* timed_out = Find(lines, "reply-timed-out");
        const Line* failed = Find(lines, "open-failed", " step=handshake");
        ASSERT_TRUE(timed_out && failed) << link << "\n" << trace;
        EXPECT_EQ(timed_out->link, link_name);
        EXPECT_EQ(failed->link, link_name);
        EXPECT_LE(timed_out->micros, failed->micros);
        EXPECT_EQ(Find(lines, "opened"), nullptr) << trace;
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
}

// Bytes that came for a reply but are no frame (here: wrong check bytes)
// may be pen data: below the pen level they are counted, not written.
TEST(TraceOfRepliesThatAreNoFrames, AreCountedBelowThePenLevel) {
    const std::string version_text_hex = Hex(Bytes(VERSION_TEXT, VERSION_TEXT + std::strlen(VERSION_TEXT)));
    for (const char* level : {"frames", "pen"}) {
        const bool pen = std::strcmp(level, "pen") == 0;
        const std::string directory = serial_test::MakeTemporaryDirectory();
        ASSERT_FALSE(directory.empty());
        ASSERT_EQ(RunChild("serial", directory, level, directory + "/trace.log", "", "damaged"), 0) << level;
        const std::string trace = ReadWhole(directory + "/trace.log");
        const std::vector<Line> lines = ParseLines(trace);
        EXPECT_EQ(Find(lines, "reply-read", " frame=no") != nullptr, !pen) << level << "\n" << trace;
        EXPECT_EQ(trace.find(version_text_hex) != std::string::npos, pen) << level << "\n" << trace;
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
}

// A reply that came when no command waited is dropped before the next
// command goes out: over USB HID a whole frame, a late reply, in hex from
// the frames level; on the serial line bytes that arrived before the
// command, counted.
TEST(TraceOfALateReply, TellsItWasDropped) {
    struct LateCase {
        const char* link;
        const char* level;
        const char* event;
        std::string facts;
    };
    const LateCase cases[] = {
        {"hid", "info", "late-reply-dropped", " bytes=" + std::to_string(LATE_REPLY.size())},
        {"hid", "frames", "late-reply-dropped", Hex(LATE_REPLY)},
        {"serial", "info", "stray-bytes-dropped", " bytes=" + std::to_string(LATE_REPLY.size())},
    };
    for (const LateCase& c : cases) {
        const std::string directory = serial_test::MakeTemporaryDirectory();
        ASSERT_FALSE(directory.empty());
        ASSERT_EQ(RunChild(c.link, directory, c.level, directory + "/trace.log", "", "late"), 0) << c.link;
        const std::string trace = ReadWhole(directory + "/trace.log");
        const std::vector<Line> lines = ParseLines(trace);
        const Line* dropped = Find(lines, c.event);
        ASSERT_NE(dropped, nullptr) << c.link << " " << c.level << "\n" << trace;
        EXPECT_EQ(dropped->facts, c.facts) << trace;
        EXPECT_EQ(dropped->link, ReadWhole(directory + "/link"));
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, TraceContent, testing::ValuesIn(TRACE_CASES),
                         [](const testing::TestParamInfo<TraceCase>& param_info) { return param_info.param.name; });

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--session") == 0) {
        return SessionMain(argv[2], argv[3], argv[4]);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
