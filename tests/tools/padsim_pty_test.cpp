/*
 * Runs a simulated pad behind a pseudo-terminal and talks to it as a host program would, through
 * the slave device. The usual path is to start a server, open its slave path as a HostLine, send a
 * framed payload and compare what comes back with a literal frame or with the signature's reports.
 * The server answers on its own while the test blocks in Receive, so Start has to succeed before
 * SlavePath is used, and Stop comes before a test reads what a server callback collected. The
 * closing tests check byte-time arithmetic, the line format read from a terminal and the serial
 * configuration file.
 */
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "line_timing.h"
#include "padsim_test_directory.h"
#include "pty_server.h"
#include "tavro_opos.h"

namespace padsim {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes VERSION_PAYLOAD = {0x78, 0x46, 0x01};
const Bytes START_PAYLOAD = {0x7A, 0x46, 0x10, 0x04, 0x7A, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
// The reply expected from a pad set up by AbConfig: 0x41 0x42 are the ASCII letters of its version
// text, so the two have to change together.
const Bytes AB_VERSION_FRAME = {0x02, 0x03, 0x00, 0x06, 0x41, 0x42, 0x05, 0x89, 0x03};
constexpr int READ_TIMEOUT_MS = 3000;

// The host's end of the line: the slave side, opened the way a serial port is.
class HostLine {
public:
    // O_NOCTTY keeps the slave from becoming the controlling terminal of the test process, and
    // O_CLOEXEC keeps the descriptor out of programs it executes. A failed open leaves -1, which
    // IsOpen reports.
    explicit HostLine(const std::string& path) : descriptor(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        termios settings{};
        if (descriptor >= 0 && tcgetattr(descriptor, &settings) == 0) {
            // A terminal in its default mode holds input until a newline, echoes it and translates
            // line ends. Raw mode turns this off, so that binary frames pass byte for byte.
            cfmakeraw(&settings);
            tcsetattr(descriptor, TCSANOW, &settings);
        }
    }
    ~HostLine() { Close(); }
    // A copy would close the same descriptor a second time, perhaps after its number had been
    // reused.
    HostLine(const HostLine&) = delete;
    HostLine& operator=(const HostLine&) = delete;

    bool IsOpen() const { return descriptor >= 0; }
    // Reads the settings first and changes the speed alone, which keeps the raw mode set by the
    // constructor. A failed ASSERT leaves just this function; the calling test runs on.
    void SetSpeed(speed_t speed) const {
        termios settings{};
        ASSERT_EQ(tcgetattr(descriptor, &settings), 0);
        cfsetspeed(&settings, speed);
        ASSERT_EQ(tcsetattr(descriptor, TCSANOW, &settings), 0);
    }
    int Descriptor() const { return descriptor; }
    void Close() {
        if (descriptor >= 0) {
            close(descriptor);
            descriptor = -1;
        }
    }
    // One write has to take the whole buffer: a short count fails the test and is not continued.
    void Send(const Bytes& bytes) const {
        ASSERT_EQ(write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Up to count bytes, fewer when the line stays quiet for the time-out.
    Bytes Receive(size_t count) const {
        Bytes received;
        while (received.size() < count) {
            pollfd readable = {descriptor, POLLIN, 0};
            // The time-out starts afresh for each wait, so a slow but steady line can take longer
            // than 3 seconds in total. A hang-up without data left to read ends the loop as well.
            if (poll(&readable, 1, READ_TIMEOUT_MS) <= 0 || (readable.revents & POLLIN) == 0) {
                break;
            }
            uint8_t buffer[256];
            // Never asks for more than is still missing, so bytes beyond count stay in the line
            // for the next Receive. The streaming tests rely on this: they take a 7-byte
            // acknowledgement first and the reports after it.
            const ssize_t n = read(descriptor, buffer, std::min(sizeof buffer, count - received.size()));
            if (n <= 0) {
                break;
            }
            received.insert(received.end(), buffer, buffer + n);
        }
        return received;
    }

private:
    int descriptor;
};

class PtyServer : public testing::Test {
protected:
    static PadConfig AbConfig() {
        PadConfig config;
        config.version_text = "AB";
        return config;
    }
};

TEST_F(PtyServer, AnswersVersionThroughTheSlave) {
    PtyPadServer server(AbConfig());
    ASSERT_TRUE(server.Start());
    HostLine host(server.SlavePath());
    ASSERT_TRUE(host.IsOpen());
    host.Send(MakeFrame(VERSION_PAYLOAD));
    EXPECT_EQ(host.Receive(AB_VERSION_FRAME.size()), AB_VERSION_FRAME);
    // The reply has arrived, so the command has been taken in by now and no further wait is
    // needed. The model records the payload without its frame.
    EXPECT_EQ(server.Model().ReceivedPayloads(), std::vector<Bytes>{VERSION_PAYLOAD});
}

TEST_F(PtyServer, ReplyInPiecesArrivesWhole) {
    PtyServeOptions options;
    // In pieces of 2 the 9-byte reply needs five writes, and Receive has to join them again.
    options.reply_piece_size = 2;
    options.piece_gap_ms = 3;
    PtyPadServer server(AbConfig(), options);
    ASSERT_TRUE(server.Start());
    HostLine host(server.SlavePath());
    host.Send(MakeFrame(VERSION_PAYLOAD));
    EXPECT_EQ(host.Receive(AB_VERSION_FRAME.size()), AB_VERSION_FRAME);
}

TEST_F(PtyServer, StreamsTheSignatureInSplitWrites) {
    PadConfig config;
    config.reports_per_second = 1000;
    PtyServeOptions options;
    // 7 is no multiple of the 5-byte report, so write boundaries fall inside reports: the first
    // write would end two bytes into the second report.
    options.max_pen_write = 7;
    PtyPadServer server(config, options);
    ASSERT_TRUE(server.Start());
    HostLine host(server.SlavePath());
    host.Send(MakeFrame(START_PAYLOAD));
    const Bytes ack = {0x02, 0x01, 0x00, 0x06, 0x06, 0x06, 0x03};
    EXPECT_EQ(host.Receive(ack.size()), ack);
    constexpr size_t REPORTS = 60;
    const Bytes all = SignatureReports(BuiltInSignature());
    // The first 60 reports, 300 bytes, are compared and the rest of the signature is left unread.
    // This is more than the 256-byte buffer of Receive, so it takes at least two reads.
    const Bytes expected(all.begin(), all.begin() + REPORTS * 5);
    EXPECT_EQ(host.Receive(expected.size()), expected);
}

TEST_F(PtyServer, RawBytesPassUnchanged) {
    PtyPadServer server;
    ASSERT_TRUE(server.Start());
    HostLine host(server.SlavePath());
    // Values that a terminal outside raw mode may act on: line ends, the XON and XOFF flow control
    // codes, interrupt, end of file and erase, with 0x00 and 0xFF as the extremes.
    const Bytes awkward = {0x0A, 0x0D, 0x11, 0x13, 0x03, 0x04, 0x7F, 0x00, 0xFF};
    server.SendRaw(awkward);
    EXPECT_EQ(host.Receive(awkward.size()), awkward);
}

TEST_F(PtyServer, DropLineHangsUpTheHost) {
    PtyPadServer server;
    ASSERT_TRUE(server.Start());
    HostLine host(server.SlavePath());
    ASSERT_TRUE(host.IsOpen());
    server.DropLine();
    pollfd watched = {host.Descriptor(), POLLIN, 0};
    ASSERT_EQ(poll(&watched, 1, READ_TIMEOUT_MS), 1);
    // poll reports POLLHUP without being asked for it, so requesting POLLIN alone is enough.
    EXPECT_NE(watched.revents & POLLHUP, 0);
    uint8_t byte = 0;
    // End of file (0) and an error (-1) both count as a dead line.
    EXPECT_LE(read(host.Descriptor(), &byte, 1), 0);
    termios settings{};
    EXPECT_FALSE(server.LineSettings(settings));
}

TEST_F(PtyServer, KeepsServingAfterTheHostReopens) {
    PtyPadServer server(AbConfig());
    ASSERT_TRUE(server.Start());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The destructor closes the slave at the end of each round. The master side then has no
        // peer until the next open, and the server has to outlast that gap.
        HostLine host(server.SlavePath());
        ASSERT_TRUE(host.IsOpen());
        host.Send(MakeFrame(VERSION_PAYLOAD));
        EXPECT_EQ(host.Receive(AB_VERSION_FRAME.size()), AB_VERSION_FRAME);
    }
}

TEST_F(PtyServer, SeesTheHostsLineSettings) {
    PtyPadServer server;
    ASSERT_TRUE(server.Start());
    HostLine host(server.SlavePath());
    termios host_settings{};
    ASSERT_EQ(tcgetattr(host.Descriptor(), &host_settings), 0);
    cfsetspeed(&host_settings, B19200);
    host_settings.c_cflag |= CSTOPB;
    ASSERT_EQ(tcsetattr(host.Descriptor(), TCSANOW, &host_settings), 0);
    termios seen{};
    // Both ends of a pseudo-terminal share one set of terminal settings, so the server can read
    // from its side what the host set.
    ASSERT_TRUE(server.LineSettings(seen));
    EXPECT_EQ(cfgetospeed(&seen), B19200);
    EXPECT_NE(seen.c_cflag & CSTOPB, 0u);
}

// The command's bytes cross to the pad and the reply's bytes back, one byte
// time each at the rate the host set: the reply is never whole sooner.
TEST_F(PtyServer, PacedLineTakesTheWireTimeOfCommandAndReply) {
    PtyPadServer server(AbConfig());
    ASSERT_TRUE(server.Start());
    HostLine host(server.SlavePath());
    host.SetSpeed(B4800);
    const Bytes command = MakeFrame(VERSION_PAYLOAD);
    // Taken before the write, so that the time of the command's own bytes is counted.
    const auto sent = std::chrono::steady_clock::now();
    host.Send(command);
    EXPECT_EQ(host.Receive(AB_VERSION_FRAME.size()), AB_VERSION_FRAME);
    const auto took = std::chrono::steady_clock::now() - sent;
    const auto byte_time = ByteTime({4800, 8, false, 1});
    // A lower bound only, since scheduling can add to it. At 4800 baud a byte of 10 bits takes
    // about 2.08 ms, so the 9 reply bytes alone need about 18.7 ms.
    EXPECT_GE(took, byte_time * static_cast<long>(command.size() + AB_VERSION_FRAME.size()));
}

TEST_F(PtyServer, TellsWhenEachPenReportsLastByteIsWritten) {
    PadConfig config;
    config.reports_per_second = 1000;
    Bytes told;
    std::vector<std::chrono::steady_clock::time_point> times;
    PtyServeOptions options;
    options.max_pen_write = 7;
    // Captures told and times by reference. They are declared before the server and so outlive it,
    // which matters because the server can call this until it is stopped.
    options.pen_report_written = [&](const uint8_t* report, Clock::time_point written) {
        told.insert(told.end(), report, report + 5);
        times.push_back(written);
    };
    PtyPadServer server(config, options);
    ASSERT_TRUE(server.Start());
    HostLine host(server.SlavePath());
    // 115200 baud carries 11520 bytes a second at 10 bits each, well above the 5000 that 1000
    // reports need.
    host.SetSpeed(B115200);
    host.Send(MakeFrame(START_PAYLOAD));
    const Bytes ack = {0x02, 0x01, 0x00, 0x06, 0x06, 0x06, 0x03};
    EXPECT_EQ(host.Receive(ack.size()), ack);
    constexpr size_t REPORTS = 40;
    const Bytes received = host.Receive(REPORTS * 5);
    // The callback fills told and times without a lock, so the server has to be stopped before
    // they are read.
    server.Stop();
    // The server may have written more reports than the host read, so told can be longer. The
    // check also keeps the range in the next comparison within told.
    ASSERT_GE(told.size(), received.size());
    EXPECT_EQ(Bytes(told.begin(), told.begin() + static_cast<long>(received.size())), received);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

TEST(LineTiming, ByteTimeCountsStartDataParityAndStopBits) {
    // The expected times are cut off, not rounded: 1 start, 8 data and 1 stop bit at 9600 baud
    // last 1,041,666.67 ns, and 1,041,666 is expected.
    struct Case {
        LineFormat format;
        long long nanoseconds;
    };
    const Case cases[] = {
        {{9600, 8, false, 1}, 1'041'666},  // 10 bits
        {{19200, 7, true, 2}, 572'916},    // 11 bits
        {{115200, 8, false, 1}, 86'805},   // 10 bits
        {{300, 5, false, 1}, 23'333'333},  // 7 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ByteTime(c.format).count(), c.nanoseconds) << c.format.baud_rate;
    }
}

// A pseudo-terminal keeps 8 data bits without parity whatever the host
// asks; the rate and the stop bits are the host's.
TEST(LineTiming, ReadsTheRateAndStopBitsTheHostSet) {
    PtyPadServer server;
    ASSERT_TRUE(server.Start());
    HostLine host(server.SlavePath());
    termios settings{};
    ASSERT_EQ(tcgetattr(host.Descriptor(), &settings), 0);
    cfsetspeed(&settings, B19200);
    settings.c_cflag |= CSTOPB;
    ASSERT_EQ(tcsetattr(host.Descriptor(), TCSANOW, &settings), 0);
    const std::optional<LineFormat> format = TerminalLineFormat(host.Descriptor());
    ASSERT_TRUE(format.has_value());
    EXPECT_EQ(format->baud_rate, 19200u);
    EXPECT_EQ(format->stop_bits, 2);
}

TEST(WriteSerialConfig, PointsTheSerialLinkAtTheDevice) {
    TestDirectory directory;
    ASSERT_TRUE(WriteSerialConfig(directory.Path(), "/dev/pts/42", 19200));
    std::ifstream file(directory.Path() + "/" TAVRO_CONFIG_FILE_NAME);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(),
              "<?xml version=\"1.0\"?>\n<Interface>\n"
              "  <RS232 PortNumber=\"1\" BaudRate=\"19200\" ByteSize=\"8\" StopBits=\"1\" Parity=\"None\" "
              "Device=\"/dev/pts/42\"/>\n</Interface>\n");
    // The writer does not create a missing directory; it reports failure.
    EXPECT_FALSE(WriteSerialConfig(directory.Path() + "/absent", "/dev/pts/42", 19200));
}

}  // namespace
}  // namespace padsim
