// The exports over a simulated HID pad: the open handshake with the ids from
// the configuration file, the commands and the close. The driver is built
// over the simulated backend and reached through a table of exports, as a
// host reaches the library; it reads its file from a directory of its own.

#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "config_file.h"
#include "hosted_driver.h"
#include "own_driver.h"
#include "simulated_hid_device.h"
#include "tavro_opos.h"

namespace {

using Bytes = std::vector<uint8_t>;

// SetUp's configuration spells these ids "1a2b" and "3C4D", so an open that succeeds has read
// hexadecimal digits in either letter case.
constexpr uint16_t PAD_VENDOR_ID = 0x1A2B;
constexpr uint16_t PAD_PRODUCT_ID = 0x3C4D;
constexpr const char* VERSION_TEXT = "TAVRO-SIM HID 2.5";

std::string HidConfig(const std::string& usb_attributes) {
    return R"(<?xml version="1.0"?><Interface><USBHID )" + usb_attributes + R"(/></Interface>)";
}

// The tests compare the whole list of payloads the pad received with this single one, so any
// further command sent by an open or by a refused call makes them fail.
const Bytes VERSION_PAYLOAD = {0x78, 0x46, 0x01};

// A fresh directory under the system's temporary one; removed with what it
// holds when the object goes.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        // mkdtemp puts the final name over the six X's in place, so it needs this writable buffer.
        // If it fails, path stays empty, and SetUp stops the test on that.
        std::string pattern = (std::filesystem::temp_directory_path() / "tavro-hid-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
        }
    }
    ~TemporaryDirectory() {
        // With an error_code argument, remove_all reports a failed removal there instead of
        // throwing filesystem_error out of a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // A copy would remove the directory while the other object still names it.
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    std::string path;
};

class HidExports : public testing::Test {
protected:
    // The backend and the directory are declared before hosted, so they are destroyed after the
    // driver that is built over them.
    padsim::SimulatedHidBackend backend;
    int pad = -1;
    TemporaryDirectory config_directory;
    std::unique_ptr<testing_support::HostedDriver> hosted;
    driver_loader::DriverExports driver{};

    void SetUp() override {
        ASSERT_FALSE(config_directory.path.empty());
        padsim::PadConfig config;
        config.version_text = VERSION_TEXT;
        pad = backend.AddDevice(PAD_VENDOR_ID, PAD_PRODUCT_ID, config);
        hosted = std::make_unique<testing_support::HostedDriver>(
            testing_support::OwnPlatform(backend, config_directory.path));
        driver = hosted->Exports();
        // The driver exists before its file does. The tests count on the file being read no
        // earlier than pay_open, and some cases replace or remove it first.
        WriteConfig(HidConfig(R"(VID="1a2b" PID="3C4D")"));
    }

    void TearDown() override { hosted.reset(); }

    void WriteConfig(const std::string& xml) const { testing_support::WriteConfigFile(config_directory.path, xml); }

    std::vector<Bytes> Payloads() { return backend.Model(pad).ReceivedPayloads(); }
};

TEST_F(HidExports, OpenProvesTheLinkWithTheVersionRequest) {
    ASSERT_EQ(driver.pay_open(nullptr, "USBHID"), RESULT_SUCCESS);
    EXPECT_EQ(Payloads(), std::vector<Bytes>{VERSION_PAYLOAD});
    EXPECT_EQ(backend.OpenHandleCount(), 1);
}

TEST_F(HidExports, RefusedStartGivesThePadsCode) {
    // A pad with the same ids but a refusal set takes the place of SetUp's. The member pad still
    // holds the removed device's number, so Payloads() would not show the new one.
    backend.RemoveDevice(pad);
    padsim::PadConfig config;
    config.refusal_codes[padsim::COMMAND_START] = 0xE8;
    backend.AddDevice(PAD_VENDOR_ID, PAD_PRODUCT_ID, config);
    // The refusal is set for the start command alone, so the open still succeeds.
    ASSERT_EQ(driver.pay_open(nullptr, "USBHID"), RESULT_SUCCESS);
    EXPECT_EQ(driver.start_capture([](const uint8_t*, int32_t, int32_t) {}, 0), RESULT_PAD_E8);
}

// A null pointer gets the failure result before anything goes to the pad,
// and the connection stays as it was.
struct NullArgumentCase {
    // gtest appends this to the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    // A plain function pointer: the lambdas in the table can capture nothing and get the exports
    // as their argument.
    TavroResultCode (*call)(const driver_loader::DriverExports& driver);
};

const NullArgumentCase NULL_ARGUMENT_CASES[] = {
    {"VersionWithoutText",
     [](const driver_loader::DriverExports& driver) {
         int32_t length = 0;
         return driver.pay_get_version(nullptr, &length);
     }},
    {"VersionWithoutLength",
     [](const driver_loader::DriverExports& driver) {
         uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
         return driver.pay_get_version(text, nullptr);
     }},
    {"VersionWithNeither",
     [](const driver_loader::DriverExports& driver) { return driver.pay_get_version(nullptr, nullptr); }},
    {"CaptureWithoutCallback",
     [](const driver_loader::DriverExports& driver) { return driver.start_capture(nullptr, 0); }},
};

class HidNullArguments : public HidExports, public testing::WithParamInterface<NullArgumentCase> {};

TEST_P(HidNullArguments, AreRefusedBeforeAnythingIsSent) {
    ASSERT_EQ(driver.pay_open(nullptr, "USBHID"), RESULT_SUCCESS);
    EXPECT_EQ(GetParam().call(driver), RESULT_FAILURE);
    // The list still holds just the open's version request, which shows that the refused call sent
    // nothing; the valid call below then shows that the connection survived.
    EXPECT_EQ(Payloads(), std::vector<Bytes>{VERSION_PAYLOAD});
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = 0;
    EXPECT_EQ(driver.pay_get_version(text, &length), RESULT_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Exports, HidNullArguments, testing::ValuesIn(NULL_ARGUMENT_CASES),
                         [](const testing::TestParamInfo<NullArgumentCase>& test) { return test.param.name; });

TEST_F(HidExports, CloseReleasesTheHandle) {
    ASSERT_EQ(driver.pay_open(nullptr, "USBHID"), RESULT_SUCCESS);
    EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
    EXPECT_EQ(backend.OpenHandleCount(), 0);
    // A second close is a plain failure, while a command after the close gets the separate
    // not-open result.
    EXPECT_EQ(driver.pay_close(), RESULT_FAILURE);
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = 0;
    EXPECT_EQ(driver.pay_get_version(text, &length), RESULT_NOT_OPEN);
}

TEST_F(HidExports, UnpluggedPadFailsTheCommand) {
    ASSERT_EQ(driver.pay_open(nullptr, "USBHID"), RESULT_SUCCESS);
    backend.RemoveDevice(pad);
    EXPECT_EQ(driver.clear_signature(), RESULT_FAILURE);
    // Nobody called pay_close here: the failed command itself has to give up the handle of a pad
    // that is gone.
    EXPECT_EQ(backend.OpenHandleCount(), 0);
}

// Pen data the capture callback received, for one capture at a time.
std::mutex captured_mutex;
// Guarded by captured_mutex, because the test thread polls the size while the capture is still
// adding bytes.
Bytes captured;

void TAVRO_CALL CollectPenData(const uint8_t* data, int32_t count, int32_t /*user_value*/) {
    const std::lock_guard<std::mutex> lock(captured_mutex);
    captured.insert(captured.end(), data, data + count);
}

// Takes the lock itself, so a caller that already holds captured_mutex would deadlock.
size_t CapturedSize() {
    const std::lock_guard<std::mutex> lock(captured_mutex);
    return captured.size();
}

TEST_F(HidExports, CaptureDeliversPenReportsUntilExit) {
    ASSERT_EQ(driver.pay_open(nullptr, "USBHID"), RESULT_SUCCESS);
    {
        const std::lock_guard<std::mutex> lock(captured_mutex);
        captured.clear();
    }
    // start_capture returns when the capture ends, so it gets a thread of its own and the test
    // thread ends it with exit_capture.
    std::thread capture([this] { driver.start_capture(CollectPenData, 7); });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits for ten reports of 5 bytes, 50 in all, or five seconds. A timeout is reported after
    // the join, because leaving the test with the thread still joinable would terminate the
    // program.
    while (CapturedSize() < 10 * 5 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(driver.exit_capture(), RESULT_SUCCESS);
    capture.join();

    const std::lock_guard<std::mutex> lock(captured_mutex);
    ASSERT_GE(captured.size(), 10u * 5);
    // The pen reports arrive whole and in order, though they straddle the
    // 63-byte chunks.
    const Bytes signature = padsim::SignatureReports(padsim::BuiltInSignature());
    // This must stop the test before the next line, where a longer capture would put the end
    // iterator past the signature.
    ASSERT_LE(captured.size(), signature.size());
    EXPECT_EQ(captured, Bytes(signature.begin(), signature.begin() + static_cast<long>(captured.size())));
}

struct AbsentCase {
    const char* name;
    // Nothing: no configuration file.
    std::optional<std::string> config;
    // Puts a device with the right ids that never replies in the pad's place, so the search
    // succeeds and the version request has to fail.
    bool silent_pad;
};

// gtest uses this to show the parameter; without it, messages would carry the bytes of the struct.
void PrintTo(const AbsentCase& test_case, std::ostream* out) { *out << test_case.name; }

class HidExportsWithoutPad : public HidExports, public testing::WithParamInterface<AbsentCase> {};

TEST_P(HidExportsWithoutPad, OpenFailsAndHoldsNoHandle) {
    if (GetParam().config) {
        WriteConfig(*GetParam().config);
    } else {
        // SetUp has already written a valid file, so the case without one has to remove it.
        testing_support::RemoveConfigFile(config_directory.path);
    }
    if (GetParam().silent_pad) {
        backend.RemoveDevice(pad);
        backend.AddOtherDevice(PAD_VENDOR_ID, PAD_PRODUCT_ID);
    }
    EXPECT_EQ(driver.pay_open(nullptr, "USBHID"), RESULT_FAILURE);
    EXPECT_EQ(backend.OpenHandleCount(), 0);
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = 0;
    EXPECT_EQ(driver.pay_get_version(text, &length), RESULT_NOT_OPEN);
}

// "11a2b" is 0x11A2B, whose low 16 bits are 0x1A2B: a parser that cut the value to 16 bits would
// find the pad and open it. "3C4E" is one above the pad's product id.
INSTANTIATE_TEST_SUITE_P(Cases, HidExportsWithoutPad,
                         testing::Values(AbsentCase{"OtherIds", HidConfig(R"(VID="1a2b" PID="3C4E")"), false},
                                         AbsentCase{"VendorIdAbove16Bits", HidConfig(R"(VID="11a2b" PID="3C4D")"),
                                                    false},
                                         AbsentCase{"NoProductId", HidConfig(R"(VID="1a2b")"), false},
                                         AbsentCase{"NoConfigFile", std::nullopt, false},
                                         AbsentCase{"PadAnswersNothing", HidConfig(R"(VID="1a2b" PID="3C4D")"), true}),
                         [](const testing::TestParamInfo<AbsentCase>& param_info) { return param_info.param.name; });

}  // namespace
