// The driver's exports over the real Linux hidraw backend, against pads the
// kernel's HID stack presents through uhid. Runs inside the test machine.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "config_file.h"
#include "tavro_opos.h"
#include "uhid_pad.h"

namespace {

using kernel_test::UhidPad;

constexpr uint16_t PAD_VENDOR = 0x1a2b;
constexpr uint16_t PAD_PRODUCT = 0x3c4d;
constexpr int NODE_TIMEOUT_MS = 5000;
constexpr auto EXPORT_DEADLINE = std::chrono::seconds(10);
constexpr auto PEN_DATA_DEADLINE = std::chrono::seconds(20);
// Handed to Tavro_StartCapture and expected back unchanged with each delivery.
constexpr int32_t CAPTURE_USER_VALUE = 77;
constexpr size_t PEN_REPORT_SIZE = 5;
constexpr uint8_t PEN_UP = 0x80;
constexpr uint8_t PEN_POINT = 0x90;
constexpr uint8_t PAD_EVENT_MARK = 0x7A;

struct Ids {
    uint16_t vendor;
    uint16_t product;
};

// Ids are written as four lower-case hexadecimal digits, padded with zeros. The finished text is
// 75 characters long, well inside the buffer.
std::string InterfaceXml(Ids ids) {
    char xml[128];
    std::snprintf(xml, sizeof xml, R"(<?xml version="1.0"?><Interface><USBHID VID="%04x" PID="%04x"/></Interface>)",
                  ids.vendor, ids.product);
    return xml;
}

// An export that does not return is a fault of its own: end the program with
// a message rather than leave the machine to its time-out.
template <typename Call>
auto WithinDeadline(const char* what, Call call) {
    // The call gets a thread of its own, so that this one is free to time it.
    auto result = std::async(std::launch::async, call);
    if (result.wait_for(EXPORT_DEADLINE) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not return within the deadline\n", what);
        std::fflush(stderr);
        // Returning or throwing here would hang: the destructor of a future made by std::async
        // waits for its call to finish. _Exit skips that, and also the static destructors that
        // would run beside the stuck call.
        std::_Exit(1);
    }
    return result.get();
}

// Pen data the capture callback received.
struct CaptureLog {
    // Guards the fields below, which the capture thread writes and the test thread reads.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<uint8_t>> deliveries;
    std::vector<int32_t> user_values;
    size_t pen_bytes = 0;

    void Reset() {
        std::lock_guard lock(mutex);
        deliveries.clear();
        user_values.clear();
        pen_bytes = 0;
    }

    bool WaitForPenBytes(size_t wanted) {
        std::unique_lock lock(mutex);
        // Returns at once when enough bytes are already counted, so an arrival before the wait is
        // not missed. False means the deadline passed first.
        return arrived.wait_for(lock, PEN_DATA_DEADLINE, [&] { return pen_bytes >= wanted; });
    }

    size_t PenBytes() {
        std::lock_guard lock(mutex);
        return pen_bytes;
    }
};

// Global because the callback is a plain function that gets no pointer to an object, just an
// integer.
CaptureLog capture_log;

void RecordCapture(const uint8_t* data, int32_t count, int32_t user_value) {
    {
        std::lock_guard lock(capture_log.mutex);
        capture_log.deliveries.emplace_back(data, data + count);
        capture_log.user_values.push_back(user_value);
        // A pad event is kept among the deliveries but adds nothing to the count, so waiting for
        // pen bytes cannot be met by events. A delivery of two pen reports adds 10.
        if (!(count == 2 && data[0] == PAD_EVENT_MARK)) {
            capture_log.pen_bytes += static_cast<size_t>(count);
        }
    }
    // Notifies after the lock is released, so a woken waiter does not run straight into a held
    // mutex.
    capture_log.arrived.notify_all();
}

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& test) {
    return test.param.name;
}

template <typename Case>
    requires requires(const Case& c) { c.name; }
// GoogleTest finds this by argument lookup and prints a case by its name instead of its raw bytes.
// The constraint keeps it away from types without a name.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Each test writes the configuration, plugs its pads and then opens the driver, in that order,
// since the driver is to find the ids and the node when it opens. The driver and the configuration
// file are shared by the whole process, so the teardown resets both.
class KernelHid : public ::testing::Test {
protected:
    void TearDown() override {
        // Runs after failed opens too, and a second time after a test that closed the driver
        // itself.
        Pay_Close();
        testing_support::RemoveConfigFile(testing_support::ProgramDirectory());
    }

    static void Configure(Ids ids) {
        testing_support::WriteConfigFile(testing_support::ProgramDirectory(), InterfaceXml(ids));
    }

    // A pad whose hidraw node is there to be found.
    static std::unique_ptr<UhidPad> Plug(Ids ids, padsim::PadConfig config = {}) {
        // The checks below are EXPECT, not ASSERT, because a fatal assertion can only stand in a
        // function returning void. The pad is therefore returned even when a check failed.
        auto pad = std::make_unique<UhidPad>(ids.vendor, ids.product, std::move(config));
        EXPECT_TRUE(pad->Created()) << "uhid refused the device";
        EXPECT_NE(pad->WaitForHidrawNode(NODE_TIMEOUT_MS), "") << "no hidraw node appeared";
        return pad;
    }

    static uint8_t Open() {
        return WithinDeadline("Pay_Open", [] { return Pay_Open(nullptr, "USBHID"); });
    }
};

struct FindCase {
    const char* name;
    Ids pad;
    Ids decoy;
};

// The decoys share one id with the pad, or have both in the wrong places, so matching on a single
// id or ignoring their order would fail. In the last case 0x9a2b as a signed 16-bit value is
// -26069, which equals 39467 only once converted back to unsigned.
const FindCase FIND_CASES[] = {
    {"OtherProduct", {PAD_VENDOR, PAD_PRODUCT}, {PAD_VENDOR, 0x3c4e}},
    {"OtherVendor", {PAD_VENDOR, PAD_PRODUCT}, {0x1a2c, PAD_PRODUCT}},
    {"SwappedIds", {PAD_VENDOR, PAD_PRODUCT}, {PAD_PRODUCT, PAD_VENDOR}},
    // The kernel hands the ids over as signed 16-bit values.
    {"TopBitsSet", {0x9a2b, 0xbc4d}, {0x9a2b, 0xbc4e}},
};

class FindsThePad : public KernelHid, public ::testing::WithParamInterface<FindCase> {};

// The decoy is plugged first, so it comes first among the hidraw nodes.
TEST_P(FindsThePad, AmongDevicesWithOtherIds) {
    const FindCase& c = GetParam();
    Configure(c.pad);
    const auto decoy = Plug(c.decoy);
    const auto pad = Plug(c.pad);

    ASSERT_EQ(Open(), RESULT_SUCCESS);

    // Finding the pad must not involve sending anything to a device with other ids.
    EXPECT_TRUE(decoy->Model().ReceivedPayloads().empty());
    const auto payloads = pad->Model().ReceivedPayloads();
    ASSERT_FALSE(payloads.empty());
    // Opening sends a command by itself, and the first one asks for the version. The command code
    // is at offset 2; at() turns a shorter payload into a test failure instead of a read past its
    // end.
    EXPECT_EQ(payloads.front().at(2), padsim::COMMAND_VERSION);
}

INSTANTIATE_TEST_SUITE_P(Kernel, FindsThePad, ::testing::ValuesIn(FIND_CASES), CaseName<FindCase>);

struct AbsentCase {
    const char* name;
    std::vector<Ids> present;
};

const AbsentCase ABSENT_CASES[] = {
    {"NoDevices", {}},
    {"OnlyOtherIds", {{PAD_VENDOR, 0x3c4e}, {0x1a2c, PAD_PRODUCT}}},
};

class OpenFails : public KernelHid, public ::testing::WithParamInterface<AbsentCase> {};

TEST_P(OpenFails, WhenNoDeviceHasTheIds) {
    Configure({PAD_VENDOR, PAD_PRODUCT});
    // Holds the pads beyond the open, because their models are asked afterwards what they
    // received.
    std::vector<std::unique_ptr<UhidPad>> others;
    for (const Ids& ids : GetParam().present) {
        others.push_back(Plug(ids));
    }

    EXPECT_EQ(Open(), RESULT_FAILURE);

    for (const auto& other : others) {
        EXPECT_TRUE(other->Model().ReceivedPayloads().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Kernel, OpenFails, ::testing::ValuesIn(ABSENT_CASES), CaseName<AbsentCase>);

TEST_F(KernelHid, ReadsTheVersionText) {
    Configure({PAD_VENDOR, PAD_PRODUCT});
    padsim::PadConfig config;
    // Long enough to take two input reports.
    config.version_text = "TAVRO-KERNEL 2.5 " + std::string(60, 'v');
    const auto pad = Plug({PAD_VENDOR, PAD_PRODUCT}, config);
    ASSERT_EQ(Open(), RESULT_SUCCESS);

    uint8_t text[TAVRO_VERSION_BUFFER_SIZE] = {};
    int32_t length = 0;
    ASSERT_EQ(WithinDeadline("Pay_GetVersion", [&] { return Pay_GetVersion(text, &length); }), RESULT_SUCCESS);

    // The returned length bounds the text, not a closing zero: here 17 + 60 = 77 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)), config.version_text);
}

TEST_F(KernelHid, ClearsAndExits) {
    Configure({PAD_VENDOR, PAD_PRODUCT});
    const auto pad = Plug({PAD_VENDOR, PAD_PRODUCT});
    ASSERT_EQ(Open(), RESULT_SUCCESS);

    EXPECT_EQ(WithinDeadline("Tavro_ClearSignature", [] { return Tavro_ClearSignature(); }), RESULT_SUCCESS);
    EXPECT_EQ(pad->Model().ClearCount(), 1);
    EXPECT_EQ(WithinDeadline("Tavro_ExitCapture", [] { return Tavro_ExitCapture(); }), RESULT_SUCCESS);
    // The exit command goes to the pad even though no capture was started.
    EXPECT_EQ(pad->Model().ReceivedPayloads().back().at(2), padsim::COMMAND_EXIT);
    EXPECT_EQ(WithinDeadline("Pay_Close", [] { return Pay_Close(); }), RESULT_SUCCESS);
}

// Every delivery is whole pen reports or one pad event.
void ExpectWellFormedDeliveries() {
    std::lock_guard lock(capture_log.mutex);
    for (const auto& delivery : capture_log.deliveries) {
        if (delivery.size() == 2 && delivery[0] == PAD_EVENT_MARK) {
            continue;
        }
        // A delivery of 15 bytes is three reports, with their first bytes at 0, 5 and 10; one of
        // 12 bytes fails. ASSERT leaves just this function, not the test that called it.
        ASSERT_EQ(delivery.size() % PEN_REPORT_SIZE, 0U);
        for (size_t i = 0; i < delivery.size(); i += PEN_REPORT_SIZE) {
            EXPECT_TRUE(delivery[i] == PEN_UP || delivery[i] == PEN_POINT) << "report byte " << int{delivery[i]};
        }
    }
    for (const int32_t value : capture_log.user_values) {
        EXPECT_EQ(value, CAPTURE_USER_VALUE);
    }
}

class KernelCapture : public KernelHid {
protected:
    std::unique_ptr<UhidPad> pad;
    // Declared after the pad and so destroyed before it: this future's destructor waits for the
    // capture to return, and the pad must still exist while it does.
    std::future<uint8_t> capture;

    void StartCapture() {
        Configure({PAD_VENDOR, PAD_PRODUCT});
        padsim::PadConfig config;
        // Keeps pen data coming for as long as the capture runs, so that a test can wait for more
        // at any point.
        config.repeat_signature = true;
        pad = Plug({PAD_VENDOR, PAD_PRODUCT}, config);
        ASSERT_EQ(Open(), RESULT_SUCCESS);
        // Must come before the capture thread starts; a later reset could throw away its first
        // deliveries, and none at all would leave those of an earlier test.
        capture_log.Reset();
        capture = std::async(std::launch::async, [] { return Tavro_StartCapture(RecordCapture, CAPTURE_USER_VALUE); });
    }

    void WaitForCaptureEnd() {
        if (capture.wait_for(EXPORT_DEADLINE) != std::future_status::ready) {
            std::fprintf(stderr, "Tavro_StartCapture did not return after the exit\n");
            std::fflush(stderr);
            std::_Exit(1);
        }
        // The capture's result code is not checked, only that it returned.
        capture.get();
    }
};

TEST_F(KernelCapture, DeliversPenDataAcrossAClearUntilExited) {
    StartCapture();
    ASSERT_TRUE(capture_log.WaitForPenBytes(10 * PEN_REPORT_SIZE)) << "no pen data arrived";

    // The pen rests while each command goes out.
    pad->HoldPenDataUntilNextReply();
    EXPECT_EQ(WithinDeadline("Tavro_ClearSignature", [] { return Tavro_ClearSignature(); }), RESULT_SUCCESS);
    EXPECT_EQ(pad->Model().ClearCount(), 1);
    // Counted after the clear has returned, so the wait below needs ten further reports: from 65
    // bytes it waits for 115.
    const size_t before = capture_log.PenBytes();
    EXPECT_TRUE(capture_log.WaitForPenBytes(before + 10 * PEN_REPORT_SIZE)) << "no pen data after the clear";

    pad->HoldPenDataUntilNextReply();
    EXPECT_EQ(WithinDeadline("Tavro_ExitCapture", [] { return Tavro_ExitCapture(); }), RESULT_SUCCESS);
    WaitForCaptureEnd();
    EXPECT_FALSE(pad->Model().Capturing());
    ExpectWellFormedDeliveries();
}

TEST_F(KernelCapture, EndsWhenThePadIsUnpluggedMidCapture) {
    StartCapture();
    ASSERT_TRUE(capture_log.WaitForPenBytes(PEN_REPORT_SIZE)) << "no pen data arrived";

    pad->Unplug();

    // The exit command cannot reach a pad that is gone, so the export fails; the capture still has
    // to end.
    EXPECT_EQ(WithinDeadline("Tavro_ExitCapture", [] { return Tavro_ExitCapture(); }), RESULT_FAILURE);
    WaitForCaptureEnd();
    ExpectWellFormedDeliveries();
}

// The process exits while the capture runs: the capture thread reads
// through the hidraw backend after the static objects were destroyed. A
// handler registered before the backend is first used runs after the
// backend would be destroyed; it waits there for more pen data, then ends
// the process at once, as the rest of the exit is this program's own.
void ExitOnceMorePenDataArrived() {
    // PenBytes has released the mutex before WaitForPenBytes takes it, which matters as the mutex
    // is not recursive.
    const bool more = capture_log.WaitForPenBytes(capture_log.PenBytes() + 10 * PEN_REPORT_SIZE);
    // Exit codes tell the outcomes apart: 0 for more pen data, 3 for none after the exit began, 1
    // for a failed setup and 2 for no pen data before the exit.
    std::_Exit(more ? 0 : 3);
}

void ExitDuringACapture() {
    // The capture log was constructed before this registration, so it is destroyed after the
    // handler and can still be used in it.
    std::atexit(ExitOnceMorePenDataArrived);
    testing_support::WriteConfigFile(testing_support::ProgramDirectory(), InterfaceXml({PAD_VENDOR, PAD_PRODUCT}));
    padsim::PadConfig config;
    config.repeat_signature = true;
    UhidPad pad(PAD_VENDOR, PAD_PRODUCT, config);
    if (!pad.Created() || pad.WaitForHidrawNode(NODE_TIMEOUT_MS).empty() ||
        Pay_Open(nullptr, "USBHID") != RESULT_SUCCESS) {
        std::_Exit(1);
    }
    std::thread([] { Tavro_StartCapture(RecordCapture, CAPTURE_USER_VALUE); }).detach();
    if (!capture_log.WaitForPenBytes(PEN_REPORT_SIZE)) {
        std::_Exit(2);
    }
    // std::exit does not unwind the stack, so the local pad is not destroyed and goes on streaming
    // while the handlers run.
    std::exit(0);
}

// A death test that runs this program again for the one test, so that the
// child starts with no backend made yet.
TEST(KernelExit, CaptureRunsOnThroughTheExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitDuringACapture(), ::testing::ExitedWithCode(0), "");
    // Done by the parent, since the child ends through _Exit and cleans up nothing.
    testing_support::RemoveConfigFile(testing_support::ProgramDirectory());
}

struct UnplugCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture and keep their buffers
    // as locals.
    uint8_t (*call)();
};

const UnplugCase UNPLUG_CASES[] = {
    {"GetVersion",
     [] {
         uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
         int32_t length = 0;
         return Pay_GetVersion(text, &length);
     }},
    {"ClearSignature", [] { return Tavro_ClearSignature(); }},
    {"ExitCapture", [] { return Tavro_ExitCapture(); }},
};

class UnpluggedDuringExchange : public KernelHid, public ::testing::WithParamInterface<UnplugCase> {};

// The pad takes the command and vanishes instead of answering.
TEST_P(UnpluggedDuringExchange, FailsAndLaterOpensFail) {
    Configure({PAD_VENDOR, PAD_PRODUCT});
    const auto pad = Plug({PAD_VENDOR, PAD_PRODUCT});
    ASSERT_EQ(Open(), RESULT_SUCCESS);
    // Set only after the open, which sends a command itself and would otherwise set off the
    // unplug.
    pad->UnplugOnNextMessage();

    EXPECT_EQ(WithinDeadline(GetParam().name, GetParam().call), RESULT_FAILURE);
    EXPECT_TRUE(pad->Unplugged());
    EXPECT_EQ(Open(), RESULT_FAILURE);
}

INSTANTIATE_TEST_SUITE_P(Kernel, UnpluggedDuringExchange, ::testing::ValuesIn(UNPLUG_CASES), CaseName<UnplugCase>);

}  // namespace
