// The reason each export leaves for its last call, read through the table
// of exports as a host reads it: one row per failure, the code and the
// facts in the sentence; a call that works clears its export's reason.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "config_file.h"
#include "hosted_driver.h"
#include "loader/driver_exports.h"
#include "own_driver.h"
#include "scripted_serial_backend.h"
#include "tavro_opos.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::AckReply;
using testing_support::RefusalReply;
using testing_support::ScriptedSerialBackend;

constexpr const char* SERIAL_CONFIG =
    R"(<Interface><RS232 PortNumber="3" BaudRate="9600" ByteSize="8" StopBits="1" Parity="None"/></Interface>)";

// The responder looks up whole frames as map keys and Wrote compares them whole, so each of these
// must equal what the driver writes byte for byte; one differing byte leaves the command
// unanswered or the wait for it unfinished.
const Bytes VERSION_FRAME = {0x02, 0x03, 0x00, 0x78, 0x46, 0x01, 0x3F, 0xBF, 0x03};
const Bytes CLEAR_FRAME = {0x02, 0x03, 0x00, 0x7A, 0x46, 0x19, 0x25, 0xD9, 0x03};
const Bytes START_FRAME = {0x02, 0x0B, 0x00, 0x7A, 0x46, 0x10, 0x04, 0x7A, 0x00,
                           0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xAD, 0x4B, 0x03};

// Gives start_capture a callback that is not null, so a failure has to come from something other
// than the callback argument.
void TAVRO_CALL IgnorePenData(const uint8_t*, int32_t, int32_t) {}

class ExportReasons : public testing::Test {
protected:
    // The order of these members matters: hosted is built from port and the config path, and
    // driver from hosted. Destruction runs in reverse, so the port and the directory outlive the
    // driver that uses them.
    ScriptedSerialBackend port;
    testing_support::ConfigDirectory config;
    testing_support::HostedDriver hosted{testing_support::OwnPlatform(port, config.Path())};
    driver_loader::DriverExports driver = hosted.Exports();
    // Replies by the command frame they answer; a frame not listed is not answered.
    std::map<Bytes, Bytes> replies;

    // The configuration is written before a test can open the driver, and the version reply lets
    // the handshake in pay_open succeed. CLEAR_FRAME is left out on purpose of the replies, so a
    // clear goes unanswered unless a test lists it. The responder searches the map at each write,
    // so a test can change replies after this has run.
    void SetUp() override {
        config.Write(SERIAL_CONFIG);
        replies[VERSION_FRAME] = AckReply({'T', 'V', '1'});
        replies[START_FRAME] = AckReply();
        port.SetResponder([this](ScriptedSerialBackend& backend, const Bytes& written) {
            const auto reply = replies.find(written);
            if (reply != replies.end()) {
                backend.QueueRead(reply->second);
            }
        });
    }

    // The result is ignored because a test may have closed the driver already, and a second close
    // then returns RESULT_FAILURE.
    void TearDown() override { driver.pay_close(); }

    // Reads through the same table the calls go through, and by export id, so a reason can be read
    // after other exports have been called.
    std::string Reason(int32_t export_id) const { return driver_loader::FailureReason(driver, export_id); }

    bool Wrote(const Bytes& frame) const {
        for (const Bytes& written : port.Writes()) {
            if (written == frame) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(ExportReasons, EachFailureLeavesItsCodeAndFacts) {
    // The lambdas in the table hold these by reference, so they are declared ahead of it and live
    // as long as the loop that calls them.
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = 0;
    const struct {
        const char* name;
        bool open_first;
        int32_t export_id;
        std::function<TavroResultCode(const driver_loader::DriverExports&)> call;
        TavroResultCode result;
        std::string code;
        std::vector<std::string> facts;
    } cases[] = {
        {"null version text",
         false,
         TAVRO_EXPORT_PAY_GET_VERSION,
         [&](const auto& d) { return d.pay_get_version(nullptr, &length); },
         RESULT_FAILURE,
         "bad_argument",
         {"version_text"}},
        {"null version length",
         false,
         TAVRO_EXPORT_PAY_GET_VERSION,
         [&](const auto& d) { return d.pay_get_version(text, nullptr); },
         RESULT_FAILURE,
         "bad_argument",
         {"version_length"}},
        {"null callback",
         true,
         TAVRO_EXPORT_START_CAPTURE,
         [](const auto& d) { return d.start_capture(nullptr, 0); },
         RESULT_FAILURE,
         "bad_argument",
         {"callback"}},
        {"null dropped count",
         false,
         TAVRO_EXPORT_GET_DROPPED_PEN_BYTES,
         [](const auto& d) { return d.get_dropped_pen_bytes(nullptr); },
         RESULT_FAILURE,
         "bad_argument",
         {"dropped_bytes"}},
        {"null link state",
         false,
         TAVRO_EXPORT_GET_LINK_STATE,
         [](const auto& d) { return d.get_link_state(nullptr); },
         RESULT_FAILURE,
         "bad_argument",
         {"link_state"}},
        {"unknown interface",
         false,
         TAVRO_EXPORT_PAY_OPEN,
         [](const auto& d) { return d.pay_open("", "usbhid"); },
         RESULT_FAILURE,
         "bad_argument",
         {"\"usbhid\"", "\"USBHID\"", "\"RS232\""}},
        {"unprintable interface",
         false,
         TAVRO_EXPORT_PAY_OPEN,
         [](const auto& d) { return d.pay_open("", "RS232\t\xC3\xA9"); },
         RESULT_FAILURE,
         "bad_argument",
         {"\"RS232???\""}},
        {"null interface",
         false,
         TAVRO_EXPORT_PAY_OPEN,
         [](const auto& d) { return d.pay_open("", nullptr); },
         RESULT_FAILURE,
         "bad_argument",
         {"null interface type"}},
        {"version while closed",
         false,
         TAVRO_EXPORT_PAY_GET_VERSION,
         [&](const auto& d) { return d.pay_get_version(text, &length); },
         RESULT_NOT_OPEN,
         "not_open",
         {"201"}},
        {"clear while closed",
         false,
         TAVRO_EXPORT_CLEAR_SIGNATURE,
         [](const auto& d) { return d.clear_signature(); },
         RESULT_NOT_OPEN,
         "not_open",
         {"201"}},
        {"exit while closed",
         false,
         TAVRO_EXPORT_EXIT_CAPTURE,
         [](const auto& d) { return d.exit_capture(); },
         RESULT_NOT_OPEN,
         "not_open",
         {"201"}},
        {"start while closed",
         false,
         TAVRO_EXPORT_START_CAPTURE,
         [](const auto& d) { return d.start_capture(IgnorePenData, 0); },
         RESULT_NOT_OPEN,
         "not_open",
         {"201"}},
        {"close while closed",
         false,
         TAVRO_EXPORT_PAY_CLOSE,
         [](const auto& d) { return d.pay_close(); },
         RESULT_FAILURE,
         "not_open",
         {"Pay_Close"}},
    };
    for (const auto& c : cases) {
        // Only the null callback row opens first, which leaves the callback as the one thing wrong
        // with that call.
        if (c.open_first) {
            ASSERT_EQ(driver.pay_open("", "RS232"), RESULT_SUCCESS) << c.name;
        }
        EXPECT_EQ(c.call(driver), c.result) << c.name;
        // Copied before the pay_close at the end of the loop, which would replace the reason in
        // the row that tests pay_close itself.
        const std::string reason = Reason(c.export_id);
        // The two extra characters are the colon and space: for "bad_argument" the first 14
        // characters must be "bad_argument: ". An empty reason yields an empty prefix, so the
        // check fails without throwing.
        EXPECT_EQ(reason.substr(0, c.code.size() + 2), c.code + ": ") << c.name << ": " << reason;
        for (const std::string& fact : c.facts) {
            EXPECT_NE(reason.find(fact), std::string::npos) << c.name << ": " << reason << " lacks " << fact;
        }
        driver.pay_close();
    }
}

// One open serves all rows, so a clear that fails must leave the driver open for the next. A
// refusal the driver knows has a result code of its own, as 0xE8 gives RESULT_PAD_E8; one it does
// not know falls back to RESULT_FAILURE, and the reason carries the byte.
TEST_F(ExportReasons, PadRepliesThatAreNotAcceptedSayWhatCameBack) {
    ASSERT_EQ(driver.pay_open("", "RS232"), RESULT_SUCCESS);
    const struct {
        const char* name;
        Bytes reply;
        TavroResultCode result;
        std::string code;
        std::vector<std::string> facts;
    } cases[] = {
        {"known refusal", RefusalReply(0xE8), RESULT_PAD_E8, "pad_refused", {"clear", "0xE8", "result 104"}},
        {"unknown refusal", RefusalReply(0x02), RESULT_FAILURE, "pad_refused", {"0x02", "does not know"}},
        {"too short", {0x02, 0x01, 0x00}, RESULT_FAILURE, "not_a_frame", {"3 bytes", "02 01 00"}},
        {"no answer", {}, RESULT_FAILURE, "no_answer", {"clear", "window"}},
    };
    for (const auto& c : cases) {
        replies[CLEAR_FRAME] = c.reply;
        // An empty reply stands for silence. Erasing the entry makes the responder queue nothing,
        // where keeping it would queue a read of zero bytes.
        if (c.reply.empty()) {
            replies.erase(CLEAR_FRAME);
        }
        EXPECT_EQ(driver.clear_signature(), c.result) << c.name;
        const std::string reason = Reason(TAVRO_EXPORT_CLEAR_SIGNATURE);
        EXPECT_EQ(reason.substr(0, c.code.size() + 2), c.code + ": ") << c.name << ": " << reason;
        for (const std::string& fact : c.facts) {
            EXPECT_NE(reason.find(fact), std::string::npos) << c.name << ": " << reason << " lacks " << fact;
        }
    }
    // The last row has just left a no_answer reason for this export, so the empty string below
    // shows that success cleared it.
    replies[CLEAR_FRAME] = AckReply();
    EXPECT_EQ(driver.clear_signature(), RESULT_SUCCESS);
    EXPECT_EQ(Reason(TAVRO_EXPORT_CLEAR_SIGNATURE), "") << "a call that works leaves no reason";
}

// Both rows return RESULT_FAILURE from pay_open, even where the refusal has a result of its own,
// so only the reason tells them apart. No close runs between the rows: a failed open must leave
// the driver able to try the handshake again.
TEST_F(ExportReasons, HandshakeUnansweredOrRefused) {
    const struct {
        const char* name;
        Bytes reply;
        std::string code;
        std::vector<std::string> facts;
    } cases[] = {
        {"no answer", {}, "no_answer", {"handshake"}},
        {"refused", RefusalReply(0xE1), "pad_refused", {"handshake", "0xE1", "result 99"}},
    };
    for (const auto& c : cases) {
        replies[VERSION_FRAME] = c.reply;
        if (c.reply.empty()) {
            replies.erase(VERSION_FRAME);
        }
        EXPECT_EQ(driver.pay_open("", "RS232"), RESULT_FAILURE) << c.name;
        const std::string reason = Reason(TAVRO_EXPORT_PAY_OPEN);
        EXPECT_EQ(reason.substr(0, c.code.size() + 2), c.code + ": ") << c.name << ": " << reason;
        for (const std::string& fact : c.facts) {
            EXPECT_NE(reason.find(fact), std::string::npos) << c.name << ": " << reason << " lacks " << fact;
        }
    }
}

// A capture's thread keeps its own reason while its callback calls other
// exports, and the capture's normal end says what ended it.
TEST_F(ExportReasons, ACaptureAndTheCallsMadeDuringIt) {
    ASSERT_EQ(driver.pay_open("", "RS232"), RESULT_SUCCESS);
    // start_capture returns only when the capture ends, so it needs a thread of its own. With a
    // deferred launch it would not start before get, and the loop below would wait forever.
    std::future<TavroResultCode> capture =
        std::async(std::launch::async, [this] { return driver.start_capture(IgnorePenData, 0); });
    // The start frame among the port's writes shows that the capture is under way; an open made
    // earlier could arrive before there is a capture to refuse it.
    while (!Wrote(START_FRAME)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(driver.pay_open("", "RS232"), RESULT_CAPTURE_ACTIVE);
    EXPECT_EQ(Reason(TAVRO_EXPORT_PAY_OPEN).substr(0, 16), "capture_active: ");
    // The refused open left its reason under its own export id, so the capture's entry is still
    // empty here.
    EXPECT_EQ(Reason(TAVRO_EXPORT_START_CAPTURE), "") << "a running capture has not failed";
    EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
    // get waits for start_capture to return, so the reason read next is the finished call's. A
    // capture ended by a close returns RESULT_FAILURE although the close itself succeeds.
    EXPECT_EQ(capture.get(), RESULT_FAILURE);
    const std::string reason = Reason(TAVRO_EXPORT_START_CAPTURE);
    EXPECT_EQ(reason.substr(0, 11), "cancelled: ") << reason;
    EXPECT_EQ(Reason(TAVRO_EXPORT_PAY_CLOSE), "");
}

// A close cuts short a command that waits for its reply.
TEST_F(ExportReasons, ACloseCancelsACommandWaitingForItsReply) {
    ASSERT_EQ(driver.pay_open("", "RS232"), RESULT_SUCCESS);
    // No reply is listed for CLEAR_FRAME, so the clear is still waiting when the close comes. The
    // close has to fall within the reply window, since a clear whose window runs out first reports
    // no_answer instead.
    std::future<TavroResultCode> clear = std::async(std::launch::async, [this] { return driver.clear_signature(); });
    while (!Wrote(CLEAR_FRAME)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
    EXPECT_EQ(clear.get(), RESULT_FAILURE);
    const std::string reason = Reason(TAVRO_EXPORT_CLEAR_SIGNATURE);
    EXPECT_EQ(reason, "cancelled: a close ended the clear before its reply");
}

TEST_F(ExportReasons, UnknownExportAndMissingExport) {
    char reason[4] = "x";
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int32_t length = -1;
    EXPECT_EQ(driver.get_failure_reason(0, reason, sizeof reason, &length), RESULT_FAILURE);
    EXPECT_EQ(driver.get_failure_reason(TAVRO_EXPORT_PAY_OPEN, reason, sizeof reason, &length), RESULT_SUCCESS);
    EXPECT_EQ(length, 0) << "an export that never ran has no reason";
    // The helper answers with an empty string here too, so its caller cannot tell an unknown id
    // from an export that has not failed; the result code of get_failure_reason does tell them
    // apart.
    EXPECT_EQ(Reason(99), "");
    // The table is copied, so clearing the entry leaves driver whole for the call below.
    driver_loader::DriverExports older = driver;
    older.get_failure_reason = nullptr;
    // Gives pay_open a real reason first. The empty string that follows then comes from the
    // missing entry and not from the lack of a failure.
    EXPECT_EQ(driver.pay_open("", "none"), RESULT_FAILURE);
    EXPECT_EQ(driver_loader::FailureReason(older, TAVRO_EXPORT_PAY_OPEN), "") << "a driver without reasons";
}

}  // namespace
