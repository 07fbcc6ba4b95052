// The driver's six exports over USB HID against uhid pads in the test
// machine, the same rows and the same result codes on Linux (hidraw) and on
// Windows (the HID class under wine). The pads live in the pad service;
// each row's pads go when its connection does.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "capture_thread.h"
#include "pad_service_client.h"
#include "row_driver.h"

namespace {

using pad_service::PadIds;
using pad_service::PadServiceClient;
using pad_service::PenStream;
using win32_test::CaptureThread;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr PadIds PAD = {0x1a2b, 0x3c4d};
constexpr uint8_t COMMAND_VERSION = 0x01;
constexpr uint8_t COMMAND_EXIT = 0x1F;
constexpr size_t COMMAND_BYTE = 2;
constexpr const char* PAD_VERSION = "TAVRO-SIM 1.0";
constexpr size_t PEN_REPORT_SIZE = 5;
constexpr uint8_t GUARD = 0xA5;
// Bounds for what takes well under a second, generous for an emulated
// machine.
constexpr auto EXPORT_DEADLINE = std::chrono::seconds(20);
constexpr milliseconds PEN_DATA_BOUND{30000};
constexpr milliseconds CAPTURE_END_BOUND{10000};

std::string InterfaceXml(PadIds ids) {
    char xml[128];
    std::snprintf(xml, sizeof xml, R"(<?xml version="1.0"?><Interface><USBHID VID="%04x" PID="%04x"/></Interface>)",
                  ids.vendor, ids.product);
    return xml;
}

// An export that does not return is a fault of its own: end the program with
// a message rather than leave the machine to its time-out.
TavroResultCode Bounded(const char* what, const std::function<TavroResultCode()>& call) {
    auto result = std::async(std::launch::async, call);
    if (result.wait_for(EXPORT_DEADLINE) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not return within the deadline\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    }
    return result.get();
}

template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& test) {
    return test.param.name;
}

template <typename Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class HidRow : public testing::Test {
protected:
    PadServiceClient pads;
    const driver_loader::DriverExports* driver = nullptr;

    void SetUp() override { ASSERT_TRUE(pads.Connected()) << "no pad service at TAVRO_PAD_SERVICE_PORT"; }

    void TearDown() override {
        if (driver != nullptr) {
            driver->pay_close();
        }
    }

    void Configure(PadIds ids) {
        driver = &hid_rows::DriverConfiguredWith(InterfaceXml(ids));
        ASSERT_NE(driver->pay_open, nullptr) << "the driver did not load";
    }

    int Plug(PadIds ids, PenStream stream = PenStream::Once, const std::string& version_text = "") {
        const int pad = pads.Plug(ids, stream, version_text);
        EXPECT_GE(pad, 0) << "no pad plugged";
        return pad;
    }

    TavroResultCode Open() {
        return Bounded("Pay_Open", [this] { return driver->pay_open(nullptr, "USBHID"); });
    }

    TavroResultCode GetVersion(std::string& text) {
        uint8_t buffer[TAVRO_VERSION_BUFFER_SIZE];
        int32_t length = 0;
        const TavroResultCode result =
            Bounded("Pay_GetVersion", [&] { return driver->pay_get_version(buffer, &length); });
        text.assign(buffer, buffer + std::max(0, std::min<int32_t>(length, TAVRO_VERSION_BUFFER_SIZE)));
        return result;
    }

    TavroResultCode Clear() {
        return Bounded("Tavro_ClearSignature", [this] { return driver->clear_signature(); });
    }
    TavroResultCode Exit() {
        return Bounded("Tavro_ExitCapture", [this] { return driver->exit_capture(); });
    }
    TavroResultCode Close() {
        return Bounded("Pay_Close", [this] { return driver->pay_close(); });
    }
};

struct FindCase {
    const char* name;
    PadIds pad;
    PadIds decoy;
};

const FindCase FIND_CASES[] = {
    {"OtherProduct", PAD, {PAD.vendor, 0x3c4e}},
    {"OtherVendor", PAD, {0x1a2c, PAD.product}},
    {"SwappedIds", PAD, {PAD.product, PAD.vendor}},
    {"TopBitsSet", {0x9a2b, 0xbc4d}, {0x9a2b, 0xbc4e}},
};

class FindsThePad : public HidRow, public testing::WithParamInterface<FindCase> {};

// The decoy is plugged first; the system's own HID devices are there too.
TEST_P(FindsThePad, AmongDevicesWithOtherIds) {
    const FindCase& c = GetParam();
    Configure(c.pad);
    const int decoy = Plug(c.decoy);
    const int pad = Plug(c.pad);

    ASSERT_EQ(Open(), RESULT_SUCCESS);

    EXPECT_TRUE(pads.ReceivedPayloads(decoy).empty());
    const auto payloads = pads.ReceivedPayloads(pad);
    ASSERT_FALSE(payloads.empty());
    ASSERT_GT(payloads.front().size(), COMMAND_BYTE);
    EXPECT_EQ(payloads.front()[COMMAND_BYTE], COMMAND_VERSION);
}

INSTANTIATE_TEST_SUITE_P(Kernel, FindsThePad, testing::ValuesIn(FIND_CASES), CaseName<FindCase>);

struct AbsentCase {
    const char* name;
    std::vector<PadIds> present;
};

const AbsentCase ABSENT_CASES[] = {
    {"NoPads", {}},
    {"OnlyOtherIds", {{PAD.vendor, 0x3c4e}, {0x1a2c, PAD.product}, {PAD.product, PAD.vendor}}},
};

class RefusesTheOpen : public HidRow, public testing::WithParamInterface<AbsentCase> {};

TEST_P(RefusesTheOpen, WhenNoDeviceHasTheIds) {
    Configure(PAD);
    std::vector<int> others;
    for (const PadIds& ids : GetParam().present) {
        others.push_back(Plug(ids));
    }

    EXPECT_EQ(Open(), RESULT_FAILURE);
    std::string text;
    EXPECT_EQ(GetVersion(text), RESULT_NOT_OPEN);

    for (const int other : others) {
        EXPECT_TRUE(pads.ReceivedPayloads(other).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Kernel, RefusesTheOpen, testing::ValuesIn(ABSENT_CASES), CaseName<AbsentCase>);

struct VersionCase {
    const char* name;
    std::string text;
};

// The reply frame takes one input report, two, and the most a version
// text can hold.
const VersionCase VERSION_CASES[] = {
    {"OneReport", "TAVRO-KERNEL 2.5"},
    {"TwoReports", "TAVRO-KERNEL 2.5 " + std::string(60, 'v')},
    {"Longest", std::string(TAVRO_VERSION_BUFFER_SIZE, 'L')},
};

class ReadsTheVersion : public HidRow, public testing::WithParamInterface<VersionCase> {};

TEST_P(ReadsTheVersion, ExactlyAndNoFurther) {
    const std::string& wanted = GetParam().text;
    Configure(PAD);
    Plug(PAD, PenStream::Once, wanted);
    ASSERT_EQ(Open(), RESULT_SUCCESS);

    std::vector<uint8_t> buffer(TAVRO_VERSION_BUFFER_SIZE + 16, GUARD);
    int32_t length = -1;
    ASSERT_EQ(Bounded("Pay_GetVersion", [&] { return driver->pay_get_version(buffer.data(), &length); }),
              RESULT_SUCCESS);

    ASSERT_EQ(length, static_cast<int32_t>(wanted.size()));
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), wanted);
    for (size_t i = wanted.size(); i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], GUARD) << "byte " << i << " after the text was written";
    }
}

INSTANTIATE_TEST_SUITE_P(Kernel, ReadsTheVersion, testing::ValuesIn(VERSION_CASES), CaseName<VersionCase>);

TEST_F(HidRow, ClearsExitsAndCloses) {
    Configure(PAD);
    const int pad = Plug(PAD);
    ASSERT_EQ(Open(), RESULT_SUCCESS);

    EXPECT_EQ(Clear(), RESULT_SUCCESS);
    EXPECT_EQ(pads.ClearCount(pad), 1);
    EXPECT_EQ(Exit(), RESULT_SUCCESS);
    EXPECT_EQ(pads.ReceivedPayloads(pad).back().at(COMMAND_BYTE), COMMAND_EXIT);
    EXPECT_EQ(Close(), RESULT_SUCCESS);
    EXPECT_EQ(Close(), RESULT_FAILURE);
    EXPECT_EQ(Clear(), RESULT_NOT_OPEN);
}

// Waits until the pad has sent its whole signature and all of it arrived.
bool WholeSignatureArrived(PadServiceClient& pads, int pad, const CaptureThread& capture) {
    const Clock::time_point deadline = Clock::now() + PEN_DATA_BOUND;
    for (;;) {
        const pad_service::PenSent sent = pads.PenReportsSent(pad);
        if (sent.whole && capture.WaitForBytes(sent.bytes.size(), milliseconds(0))) {
            return true;
        }
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(50));
    }
}

// The pen keeps writing while the commands go out: pen data that meets a
// command's reply is the capture's, neither lost nor taken twice.
TEST_F(HidRow, CaptureDeliversEveryReportOnceInOrderAcrossAClearAndAVersion) {
    Configure(PAD);
    const int pad = Plug(PAD);
    ASSERT_EQ(Open(), RESULT_SUCCESS);
    CaptureThread capture(*driver);
    ASSERT_TRUE(capture.WaitForBytes(10 * PEN_REPORT_SIZE, PEN_DATA_BOUND)) << "no pen data arrived";

    EXPECT_EQ(Clear(), RESULT_SUCCESS);
    std::string text;
    EXPECT_EQ(GetVersion(text), RESULT_SUCCESS);
    EXPECT_EQ(text, PAD_VERSION);
    EXPECT_FALSE(pads.PenReportsSent(pad).whole) << "the commands came after the signature: lengthen it";
    ASSERT_TRUE(WholeSignatureArrived(pads, pad, capture))
        << capture.Bytes().size() << " bytes arrived of " << pads.PenReportsSent(pad).bytes.size() << " sent";

    EXPECT_EQ(Exit(), RESULT_SUCCESS);
    ASSERT_TRUE(capture.WaitForEnd(CAPTURE_END_BOUND));
    EXPECT_EQ(capture.Result(), RESULT_FAILURE) << "a normal end gives the plain acknowledgement's mapping, 0";
    EXPECT_EQ(pads.ClearCount(pad), 1);
    EXPECT_FALSE(pads.Capturing(pad));
    EXPECT_EQ(capture.Bytes(), pads.PenReportsSent(pad).bytes);
    EXPECT_LE(capture.LargestBlock(), TAVRO_MAX_CAPTURE_CHUNK);
}

// Pen data a capture received through a callback that keeps the capture
// thread the first time it is called, as a host busy elsewhere would.
struct SlowCallbackLog {
    std::mutex mutex;
    std::vector<uint8_t> bytes;
    bool held = false;
};

SlowCallbackLog slow_callback_log;
// Some 40 reports of the pad's: more than the Windows HID class keeps for a
// handle by default (32), fewer than hidraw keeps for a reader (64).
constexpr milliseconds CALLBACK_HOLD{200};

void TAVRO_CALL HoldOnceThenRecord(const uint8_t* data, int32_t count, int32_t) {
    bool hold = false;
    {
        const std::lock_guard lock(slow_callback_log.mutex);
        hold = !slow_callback_log.held;
        slow_callback_log.held = true;
        slow_callback_log.bytes.insert(slow_callback_log.bytes.end(), data, data + count);
    }
    if (hold) {
        std::this_thread::sleep_for(CALLBACK_HOLD);
    }
}

size_t SlowCallbackBytes() {
    const std::lock_guard lock(slow_callback_log.mutex);
    return slow_callback_log.bytes.size();
}

// The reports that arrive while the callback holds the capture thread wait
// in the system's buffers for the next read.
TEST_F(HidRow, CaptureLosesNothingWhileTheCallbackTakesItsTime) {
    Configure(PAD);
    const int pad = Plug(PAD);
    ASSERT_EQ(Open(), RESULT_SUCCESS);
    {
        const std::lock_guard lock(slow_callback_log.mutex);
        slow_callback_log.bytes.clear();
        slow_callback_log.held = false;
    }
    std::future<TavroResultCode> capture =
        std::async(std::launch::async, [this] { return driver->start_capture(HoldOnceThenRecord, 0); });

    const Clock::time_point deadline = Clock::now() + PEN_DATA_BOUND;
    pad_service::PenSent sent = pads.PenReportsSent(pad);
    while (!(sent.whole && SlowCallbackBytes() >= sent.bytes.size()) && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(50));
        sent = pads.PenReportsSent(pad);
    }
    EXPECT_EQ(Exit(), RESULT_SUCCESS);
    ASSERT_EQ(capture.wait_for(CAPTURE_END_BOUND), std::future_status::ready);
    const std::lock_guard lock(slow_callback_log.mutex);
    EXPECT_TRUE(sent.whole);
    EXPECT_EQ(slow_callback_log.bytes, sent.bytes)
        << slow_callback_log.bytes.size() << " bytes received of " << sent.bytes.size() << " sent";
}

// How a test ends a capture while the pad streams.
struct CaptureEndCase {
    const char* name;
    TavroResultCode (*end)(const driver_loader::DriverExports& driver);
    // Only the exit tells the pad; a close just lets go of it.
    bool pad_stops;
};

const CaptureEndCase CAPTURE_END_CASES[] = {
    {"Exit", [](const driver_loader::DriverExports& driver) { return driver.exit_capture(); }, true},
    {"Close", [](const driver_loader::DriverExports& driver) { return driver.pay_close(); }, false},
};

class EndsTheCapture : public HidRow, public testing::WithParamInterface<CaptureEndCase> {};

// After either, the pad opens and answers again, even one still streaming.
TEST_P(EndsTheCapture, WhileThePadStreams) {
    Configure(PAD);
    const int pad = Plug(PAD, PenStream::Repeat);
    ASSERT_EQ(Open(), RESULT_SUCCESS);
    {
        CaptureThread capture(*driver);
        ASSERT_TRUE(capture.WaitForBytes(PEN_REPORT_SIZE, PEN_DATA_BOUND)) << "no pen data arrived";
        EXPECT_EQ(Bounded(GetParam().name, [this] { return GetParam().end(*driver); }), RESULT_SUCCESS);
        ASSERT_TRUE(capture.WaitForEnd(CAPTURE_END_BOUND));
        EXPECT_EQ(capture.Result(), RESULT_FAILURE);
    }
    EXPECT_EQ(pads.Capturing(pad), !GetParam().pad_stops);
    ASSERT_EQ(Open(), RESULT_SUCCESS);
    std::string text;
    EXPECT_EQ(GetVersion(text), RESULT_SUCCESS);
    EXPECT_EQ(text, PAD_VERSION);
}

INSTANTIATE_TEST_SUITE_P(Kernel, EndsTheCapture, testing::ValuesIn(CAPTURE_END_CASES), CaseName<CaptureEndCase>);

// The pad plugged in again, found again by the same process.
void ExpectReplugOpens(PadServiceClient& pads, const std::function<TavroResultCode()>& open) {
    const int again = pads.Plug(PAD);
    ASSERT_GE(again, 0);
    ASSERT_EQ(open(), RESULT_SUCCESS);
    const auto payloads = pads.ReceivedPayloads(again);
    ASSERT_FALSE(payloads.empty());
    EXPECT_EQ(payloads.front().at(COMMAND_BYTE), COMMAND_VERSION);
}

TEST_F(HidRow, UnplugDuringACaptureEndsItAndTheReplugOpens) {
    Configure(PAD);
    const int pad = Plug(PAD, PenStream::Repeat);
    ASSERT_EQ(Open(), RESULT_SUCCESS);
    {
        CaptureThread capture(*driver);
        ASSERT_TRUE(capture.WaitForBytes(PEN_REPORT_SIZE, PEN_DATA_BOUND)) << "no pen data arrived";
        pads.Unplug(pad);
        EXPECT_EQ(Exit(), RESULT_FAILURE);
        ASSERT_TRUE(capture.WaitForEnd(CAPTURE_END_BOUND));
        EXPECT_EQ(capture.Result(), RESULT_FAILURE);
        EXPECT_EQ(capture.Bytes().size() % PEN_REPORT_SIZE, 0U);
    }
    EXPECT_EQ(Close(), RESULT_SUCCESS);
    ExpectReplugOpens(pads, [this] { return Open(); });
}

struct ExchangeCase {
    const char* name;
    TavroResultCode (*call)(const driver_loader::DriverExports& driver);
};

const ExchangeCase EXCHANGE_CASES[] = {
    {"GetVersion",
     [](const driver_loader::DriverExports& driver) {
         uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
         int32_t length = 0;
         return driver.pay_get_version(text, &length);
     }},
    {"ClearSignature", [](const driver_loader::DriverExports& driver) { return driver.clear_signature(); }},
    {"ExitCapture", [](const driver_loader::DriverExports& driver) { return driver.exit_capture(); }},
};

class UnplugDuringAnExchange : public HidRow, public testing::WithParamInterface<ExchangeCase> {};

// The pad takes the command and vanishes instead of answering: the call
// fails, an open finds nothing, and once the pad is back it answers again.
TEST_P(UnplugDuringAnExchange, FailsItAndTheReplugOpens) {
    Configure(PAD);
    const int pad = Plug(PAD);
    ASSERT_EQ(Open(), RESULT_SUCCESS);
    pads.UnplugOnNextMessage(pad);

    EXPECT_EQ(Bounded(GetParam().name, [this] { return GetParam().call(*driver); }), RESULT_FAILURE);
    EXPECT_TRUE(pads.Unplugged(pad));
    EXPECT_EQ(Open(), RESULT_FAILURE);

    ExpectReplugOpens(pads, [this] { return Open(); });
    EXPECT_EQ(Bounded(GetParam().name, [this] { return GetParam().call(*driver); }), RESULT_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Kernel, UnplugDuringAnExchange, testing::ValuesIn(EXCHANGE_CASES), CaseName<ExchangeCase>);

}  // namespace
