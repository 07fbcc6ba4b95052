// A driver over a scripted serial port: handshake, commands, result codes
// and what a connection and a capture allow. The exports' own part, their
// arguments, is at the end.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "api/driver.h"
#include "config_file.h"
#include "own_driver.h"
#include "scripted_serial_backend.h"
#include "tavro_opos.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::AckReply;
using testing_support::RefusalReply;
using testing_support::ScriptedSerialBackend;

// Checks a driver's result codes, the frames it writes and the ports it leaves open against a
// scripted serial port. The fixture writes a configuration file and installs a responder that
// notes when a frame was written and looks up its answer in replies, so a test steers the driver
// by changing that map between calls. Commands before a successful Open answer RESULT_NOT_OPEN,
// and Open itself sends a version request, which is why write counts include one frame for it.
// Capture tests run the start on a second thread and end it from their own. The last test uses the
// exported functions and no fixture.
constexpr const char* SERIAL_CONFIG =
    R"(<?xml version="1.0"?><Interface><USBHID VID="1A2B" PID="3C4D"/>)"
    R"(<RS232 PortNumber="3" BaudRate="9600" ByteSize="8" StopBits="1" Parity="None"/></Interface>)";

// The responder finds a reply by comparing the whole frame, so a command that differs from its
// constant in a single byte gets no answer, and the test then sees a failure code.
const Bytes VERSION_FRAME = {0x02, 0x03, 0x00, 0x78, 0x46, 0x01, 0x3F, 0xBF, 0x03};
const Bytes CLEAR_FRAME = {0x02, 0x03, 0x00, 0x7A, 0x46, 0x19, 0x25, 0xD9, 0x03};
const Bytes EXIT_FRAME = {0x02, 0x03, 0x00, 0x7A, 0x46, 0x1F, 0x23, 0xDF, 0x03};
const Bytes START_FRAME = {0x02, 0x0B, 0x00, 0x7A, 0x46, 0x10, 0x04, 0x7A, 0x00,
                           0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xAD, 0x4B, 0x03};

// A capture has to be given a callback, and the export refuses a null one. These tests look at
// result codes and not at pen data, so this one does nothing.
void TAVRO_CALL IgnorePenData(const uint8_t*, int32_t, int32_t) {}

class Exports : public testing::Test {
protected:
    ScriptedSerialBackend port;
    testing_support::ConfigDirectory config;
    // Members are built in the order they are declared and destroyed in reverse. The driver is
    // built from port and config, so it has to stay below both.
    tavro::Driver driver{testing_support::OwnPlatform(port, config.Path())};
    // Replies by the command frame they answer; a frame not listed is not answered.
    std::map<Bytes, Bytes> replies;
    // When each frame was written; only a holder of the link writes.
    std::vector<std::chrono::steady_clock::time_point> written_at;

    void SetUp() override {
        config.Write(SERIAL_CONFIG);
        replies[VERSION_FRAME] = AckReply({'T', 'V', '1'});
        replies[START_FRAME] = AckReply();
        // The time is noted before the lookup, so a frame without a scripted reply still gets its
        // entry in written_at. The lambda holds this and uses replies and written_at, which are
        // declared after the driver and therefore destroyed before it.
        port.SetResponder([this](ScriptedSerialBackend& backend, const Bytes& written) {
            written_at.push_back(std::chrono::steady_clock::now());
            const auto reply = replies.find(written);
            if (reply != replies.end()) {
                backend.QueueRead(reply->second);
            }
        });
    }

    // Closing here ends the connection while replies and written_at still exist for the responder.
    // The result is ignored, because a test may have closed the driver already, and a second close
    // answers RESULT_FAILURE.
    void TearDown() override { driver.Close(); }

    // Starts a capture on its own thread; it has begun once the pad got the
    // start: a call made after that waits for the start's turn to end.
    std::future<TavroResultCode> StartCapture() {
        // The async policy is needed: a deferred task would run no earlier than get(), so the
        // start frame would not appear and the loop below would not end. Callers open the
        // connection first for the same reason.
        std::future<TavroResultCode> capture =
            std::async(std::launch::async, [this] { return driver.StartCapture(IgnorePenData, 0); });
        while (!Wrote(START_FRAME)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The destructor of a future from std::async waits for its task. A test that starts a
        // capture must therefore also end it, here with ExitCapture, before the future goes out of
        // scope.
        return capture;
    }

    // Searches all writes so far, not just the last. After one start in a test the start frame
    // stays in that list, so a second StartCapture in the same test would not wait for its own
    // frame.
    bool Wrote(const Bytes& frame) const {
        for (const Bytes& written : port.Writes()) {
            if (written == frame) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(Exports, CommandsWithoutAConnectionAnswerNotOpen) {
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    // A value that no version length can have, so that the check below shows the refused call left
    // the caller's variable alone.
    int32_t length = -5;
    EXPECT_EQ(driver.GetVersion(text, &length), RESULT_NOT_OPEN);
    EXPECT_EQ(length, -5);
    EXPECT_EQ(driver.ClearSignature(), RESULT_NOT_OPEN);
    EXPECT_EQ(driver.ExitCapture(), RESULT_NOT_OPEN);
    EXPECT_TRUE(port.Writes().empty());
    EXPECT_EQ(driver.Close(), RESULT_FAILURE);
}

TEST_F(Exports, OpenSendsTheVersionRequestOnTheConfiguredPort) {
    ASSERT_EQ(driver.Open("RS232"), RESULT_SUCCESS);
    // The device name comes from PortNumber="3", and the parity letter N from the keyword None.
    EXPECT_EQ(port.OpenedDevice(), "\\\\.\\COM3");
    EXPECT_EQ(port.AppliedSettings(), "baud=9600 parity=N stop=1 data=8");
    ASSERT_EQ(port.Writes().size(), 1U);
    EXPECT_EQ(port.Writes()[0], VERSION_FRAME);
    EXPECT_EQ(driver.Close(), RESULT_SUCCESS);
    EXPECT_EQ(port.OpenPorts(), 0);
    EXPECT_EQ(driver.Close(), RESULT_FAILURE);
    EXPECT_EQ(driver.ClearSignature(), RESULT_NOT_OPEN);
}

// A Device attribute takes precedence over the port number: PortNumber="1" alone would have given
// \\.\COM1. The keyword that yields the parity letter O is "Old".
TEST_F(Exports, DeviceAttributeNamesTheTty) {
    config.Write(R"(<Interface><RS232 PortNumber="1" BaudRate="19200" ByteSize="7" StopBits="2" Parity="Old" )"
                 R"(Device="/dev/ttyUSB0"/></Interface>)");
    ASSERT_EQ(driver.Open("RS232"), RESULT_SUCCESS);
    EXPECT_EQ(port.OpenedDevice(), "/dev/ttyUSB0");
    EXPECT_EQ(port.AppliedSettings(), "baud=19200 parity=O stop=2 data=7");
}

TEST_F(Exports, UnknownLinkNamesFailAndLeaveTheStateClosed) {
    // Names have to match exactly: other case, a trailing space or tab, an empty name and a null
    // pointer all fail. The good open at the top of the loop gives each bad name a live connection
    // to drop.
    const char* names[] = {"usbhid", "USBHID ", "rs232", "", nullptr, "RS232\t"};
    for (const char* name : names) {
        ASSERT_EQ(driver.Open("RS232"), RESULT_SUCCESS);
        EXPECT_EQ(driver.Open(name), RESULT_FAILURE) << (name ? name : "(null)");
        EXPECT_EQ(driver.ClearSignature(), RESULT_NOT_OPEN);
        EXPECT_EQ(port.OpenPorts(), 0) << "a failed open must not leave the earlier port held";
    }
}

TEST_F(Exports, MissingSettingsFailWithoutTouchingAnyPort) {
    // In turn: no port number, no baud rate, a parity word that is not a keyword and so counts as
    // missing, no RS232 element, and XML that does not parse. The empty device name at the end
    // shows that none of them got as far as opening a port.
    const char* files[] = {
        R"(<Interface><RS232 BaudRate="9600" ByteSize="8" StopBits="1" Parity="None"/></Interface>)",
        R"(<Interface><RS232 PortNumber="1" ByteSize="8" StopBits="1" Parity="None"/></Interface>)",
        R"(<Interface><RS232 PortNumber="1" BaudRate="9600" ByteSize="8" StopBits="1" Parity="Odd"/></Interface>)",
        R"(<Interface><USBHID VID="1A2B" PID="3C4D"/></Interface>)",
        "<Interface><RS232",
    };
    for (const char* file : files) {
        config.Write(file);
        EXPECT_EQ(driver.Open("RS232"), RESULT_FAILURE) << file;
    }
    config.Remove();
    EXPECT_EQ(driver.Open("RS232"), RESULT_FAILURE);
    EXPECT_EQ(driver.Open("USBHID"), RESULT_FAILURE);
    EXPECT_EQ(port.OpenedDevice(), "");
}

TEST_F(Exports, HandshakeNeedsAnAcceptedVersionReply) {
    const struct {
        const char* name;
        Bytes reply;
    } cases[] = {
        {"six bytes", {0x02, 0x01, 0x00, 0x06, 0x06, 0x06}},
        {"refused", RefusalReply(0xE1)},
        {"no answer", {}},
    };
    for (const auto& c : cases) {
        replies[VERSION_FRAME] = c.reply;
        EXPECT_EQ(driver.Open("RS232"), RESULT_FAILURE) << c.name;
        EXPECT_EQ(port.OpenPorts(), 0) << c.name << ": the port is closed again";
    }
    // Any version text that the caller's buffer of Pay_GetVersion holds.
    for (const size_t text_length : {size_t{121}, size_t{122}, size_t{TAVRO_VERSION_BUFFER_SIZE}}) {
        // The connection of the previous length is still open here, so from the second length on
        // this also opens over a live connection.
        replies[VERSION_FRAME] = AckReply(Bytes(text_length, 'v'));
        EXPECT_EQ(driver.Open("RS232"), RESULT_SUCCESS) << text_length << " bytes of text";
    }
}

TEST_F(Exports, SecondOpenReplacesTheConnection) {
    ASSERT_EQ(driver.Open("RS232"), RESULT_SUCCESS);
    ASSERT_EQ(driver.Open("RS232"), RESULT_SUCCESS);
    EXPECT_EQ(port.OpenPorts(), 1);
}

TEST_F(Exports, ADriverThatGoesReleasesItsPort) {
    {
        // This driver shares the scripted port with the fixture's driver, which opens nothing in
        // this test. The count can therefore fall back to 0 just by the destructor of other, which
        // is not closed explicitly.
        tavro::Driver other{testing_support::OwnPlatform(port, config.Path())};
        ASSERT_EQ(other.Open("RS232"), RESULT_SUCCESS);
        EXPECT_EQ(port.OpenPorts(), 1);
    }
    EXPECT_EQ(port.OpenPorts(), 0);
}

TEST_F(Exports, OpenDuringACaptureIsRefusedAndChangesNothing) {
    ASSERT_EQ(driver.Open("RS232"), RESULT_SUCCESS);
    std::future<TavroResultCode> capture = StartCapture();
    // The refusal is about the running capture and comes before the link name has any effect:
    // unlike a failed open without a capture, it keeps the port.
    EXPECT_EQ(driver.Open("USBHID"), RESULT_CAPTURE_ACTIVE);
    EXPECT_EQ(port.Writes().size(), 2U) << "nothing sent but the version request and the start";
    EXPECT_EQ(port.OpenPorts(), 1);
    replies[EXIT_FRAME] = AckReply();
    EXPECT_EQ(driver.ExitCapture(), RESULT_SUCCESS) << "the connection is still open";
    EXPECT_EQ(capture.get(), RESULT_FAILURE) << "a normal end gives the code of the start's acknowledgement";
}

TEST_F(Exports, VersionCopiesTheTextWithoutATerminatingZero) {
    ASSERT_EQ(driver.Open("RS232"), RESULT_SUCCESS);
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    // The filler makes an unwanted terminator visible. The reply carries three bytes, so text[3]
    // must still be 'x' after the call, and the caller has to go by length.
    std::memset(text, 'x', sizeof text);
    int32_t length = 0;
    ASSERT_EQ(driver.GetVersion(text, &length), RESULT_SUCCESS);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(Bytes(text, text + 4), (Bytes{'T', 'V', '1', 'x'}));
    EXPECT_EQ(port.Writes().back(), VERSION_FRAME);
}

TEST_F(Exports, VersionRepliesAtTheThreshold) {
    ASSERT_EQ(driver.Open("RS232"), RESULT_SUCCESS);
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE] = {'k'};
    int32_t length = 99;
    // Seven bytes are enough for an acknowledgement without text: the call succeeds, sets length
    // to 0 and writes nothing to text. The six bytes further down are not, so their fifth byte,
    // 0xE8, decides the code and length keeps its 99.
    replies[VERSION_FRAME] = {0x02, 0x01, 0x00, 0x06, 0x06, 0x06, 0x03};
    EXPECT_EQ(driver.GetVersion(text, &length), RESULT_SUCCESS);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(text[0], 'k');

    length = 99;
    replies[VERSION_FRAME] = {0x02, 0x01, 0x00, 0x06, 0xE8, 0x06};
    EXPECT_EQ(driver.GetVersion(text, &length), RESULT_PAD_E8);
    EXPECT_EQ(length, 99);
}

TEST_F(Exports, LongestVersionFillsTheCallersBuffer) {
    ASSERT_EQ(driver.Open("RS232"), RESULT_SUCCESS);
    replies[VERSION_FRAME] = AckReply(Bytes(TAVRO_VERSION_BUFFER_SIZE, 'v'));
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE + 1];
    // A guard byte just past the size the driver may fill. The reply has exactly
    // TAVRO_VERSION_BUFFER_SIZE bytes of text, so one byte too many would overwrite it.
    text[TAVRO_VERSION_BUFFER_SIZE] = 0xAB;
    int32_t length = 0;
    ASSERT_EQ(driver.GetVersion(text, &length), RESULT_SUCCESS);
    EXPECT_EQ(length, TAVRO_VERSION_BUFFER_SIZE);
    EXPECT_EQ(text[TAVRO_VERSION_BUFFER_SIZE], 0xAB);
}

TEST_F(Exports, ClearMapsTheReply) {
    ASSERT_EQ(driver.Open("RS232"), RESULT_SUCCESS);
    const struct {
        // A clear is judged more leniently than a version reply: four bytes ending in 0x06 already
        // succeed. Refusal bytes with a code of their own map to it, 0x42 has none and gives
        // RESULT_FAILURE, and so does silence.
        Bytes reply;
        TavroResultCode result;
    } cases[] = {
        {AckReply(), RESULT_SUCCESS},         {{0x02, 0x01, 0x00, 0x06}, RESULT_SUCCESS},
        {RefusalReply(0xE8), RESULT_PAD_E8},  {RefusalReply(0xEE), RESULT_PAD_6A_EE},
        {RefusalReply(0x42), RESULT_FAILURE}, {{}, RESULT_FAILURE},
    };
    for (const auto& c : cases) {
        replies[CLEAR_FRAME] = c.reply;
        EXPECT_EQ(driver.ClearSignature(), c.result);
        EXPECT_EQ(port.Writes().back(), CLEAR_FRAME);
    }
    replies[CLEAR_FRAME] = AckReply();
    EXPECT_EQ(driver.ClearSignature(), RESULT_SUCCESS) << "a refusal keeps the connection";
}

TEST_F(Exports, ExitEndsTheCaptureWhateverThePadAnswers) {
    ASSERT_EQ(driver.Open("RS232"), RESULT_SUCCESS);
    replies[EXIT_FRAME] = RefusalReply(0x19);
    std::future<TavroResultCode> capture = StartCapture();
    EXPECT_EQ(driver.ExitCapture(), RESULT_PAD_19);
    EXPECT_EQ(capture.get(), RESULT_FAILURE) << "the capture returns once the exit was answered";
    // The clear shows that the refused exit left the connection open and the link free for the
    // next command.
    replies[CLEAR_FRAME] = AckReply();
    EXPECT_EQ(driver.ClearSignature(), RESULT_SUCCESS);
}

// The spacing runs from one frame's write to the next, so it is measured
// there: the open's handshake was written before Open returned.
TEST_F(Exports, SerialCommandGivesThePadItsTimeToAnswer) {
    ASSERT_EQ(driver.Open("RS232"), RESULT_SUCCESS);
    replies[CLEAR_FRAME] = AckReply();
    EXPECT_EQ(driver.ClearSignature(), RESULT_SUCCESS);
    // Entry 0 is the handshake and entry 1 the clear, and the size check guards both indexes. Just
    // the lower bound is tested, as a busy machine may take longer.
    ASSERT_EQ(written_at.size(), 2U);
    EXPECT_GE(written_at[1] - written_at[0], std::chrono::milliseconds(300));
}

// A frame written by one connection and the next one's handshake are just
// as far apart, whether the connection was closed first or replaced.
TEST_F(Exports, SerialSpacingHoldsAcrossAReopen) {
    for (const bool close_first : {false, true}) {
        ASSERT_EQ(driver.Open("RS232"), RESULT_SUCCESS);
        replies[CLEAR_FRAME] = AckReply();
        EXPECT_EQ(driver.ClearSignature(), RESULT_SUCCESS);
        if (close_first) {
            EXPECT_EQ(driver.Close(), RESULT_SUCCESS);
        }
        // Index of the clear's frame. In the first pass the writes are handshake 0, clear 1,
        // handshake 2, so this is 1 and the size after the reopen is 3. The list is not emptied
        // between passes, so the second pass gets 4 and 6. The exact size also shows that closing
        // writes no frame.
        const size_t clear_written = written_at.size() - 1;
        ASSERT_EQ(driver.Open("RS232"), RESULT_SUCCESS);
        ASSERT_EQ(written_at.size(), clear_written + 2);
        EXPECT_GE(written_at[clear_written + 1] - written_at[clear_written], std::chrono::milliseconds(300))
            << (close_first ? "closed, then opened" : "opened over the connection");
        EXPECT_EQ(driver.Close(), RESULT_SUCCESS);
    }
}

// The exports reach the driver the library holds, which without a
// configuration file beside this program has no pad to open.
TEST(ExportArguments, NoConnectionAndNullArguments) {
    EXPECT_EQ(Pay_Open("reserved text, not read", "RS232"), RESULT_FAILURE);
    EXPECT_EQ(Pay_Open(nullptr, nullptr), RESULT_FAILURE);
    EXPECT_EQ(Tavro_ClearSignature(), RESULT_NOT_OPEN);
    EXPECT_EQ(Pay_Close(), RESULT_FAILURE);
    EXPECT_EQ(Tavro_GetDroppedPenBytes(nullptr), RESULT_FAILURE);
    int32_t length = 0;
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    EXPECT_EQ(Pay_GetVersion(nullptr, &length), RESULT_FAILURE);
    EXPECT_EQ(Pay_GetVersion(text, nullptr), RESULT_FAILURE);
    EXPECT_EQ(Tavro_StartCapture(nullptr, 0), RESULT_FAILURE);
    // Starts at a value other than the expected 0, so the check proves that the call wrote its
    // result; link_state starts at -1 for the same reason.
    uint32_t dropped = 0xFFFFFFFF;
    EXPECT_EQ(Tavro_GetDroppedPenBytes(&dropped), RESULT_SUCCESS);
    EXPECT_EQ(dropped, 0U);
    EXPECT_EQ(Tavro_GetLinkState(nullptr), RESULT_FAILURE);
    int32_t link_state = -1;
    EXPECT_EQ(Tavro_GetLinkState(&link_state), RESULT_SUCCESS);
    EXPECT_EQ(link_state, TAVRO_LINK_CLOSED);
}

}  // namespace
