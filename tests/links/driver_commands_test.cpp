// The pad's commands through the exports, one table keyed on the link: the
// serial link through a copy of the driver library, loaded as a host loads
// it, against the simulated pad on a pseudo-terminal; USB HID through a
// driver built over the simulated HID device and reached through a table of
// exports, which reads its file from a directory of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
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

enum class LinkKind { Serial, Hid };

constexpr int BAUD_RATE = 115200;
constexpr uint16_t VENDOR_ID = 0x1A2B;
constexpr uint16_t PRODUCT_ID = 0x3C4D;

const Bytes VERSION_PAYLOAD = {0x78, 0x46, 0x01};
const Bytes CLEAR_PAYLOAD = {0x7A, 0x46, 0x19};
const Bytes EXIT_PAYLOAD = {0x7A, 0x46, 0x1F};

struct LinkCase {
    const char* name;
    LinkKind kind;
    const char* version_text;
};

const LinkCase LINK_CASES[] = {
    {"Serial", LinkKind::Serial, "TAVRO-SIM 1.0"},
    {"Hid", LinkKind::Hid, "TAVRO-SIM HID 2.5"},
};

// The simulated pad on the case's link and the exports that reach it.
class PadOnLink {
public:
    explicit PadOnLink(const LinkCase& link) : kind(link.kind) {
        padsim::PadConfig config;
        config.version_text = link.version_text;
        if (kind == LinkKind::Serial) {
            server = std::make_unique<padsim::PtyPadServer>(config);
            ready = library.Load() && server->Start() && library.WriteSerialConfig(server->SlavePath(), BAUD_RATE);
            exports = library;
        } else {
            hid_pad = backend.AddDevice(VENDOR_ID, PRODUCT_ID, config);
            directory.Write(R"(<?xml version="1.0"?><Interface><USBHID VID="1a2b" PID="3C4D"/></Interface>)");
            hosted = std::make_unique<testing_support::HostedDriver>(
                testing_support::OwnPlatform(backend, directory.Path()));
            exports = hosted->Exports();
            ready = true;
        }
    }
    ~PadOnLink() { exports.pay_close(); }
    PadOnLink(const PadOnLink&) = delete;
    PadOnLink& operator=(const PadOnLink&) = delete;

    bool Ready() const { return ready; }
    const driver_loader::DriverExports& Exports() const { return exports; }
    const char* InterfaceName() const { return kind == LinkKind::Serial ? "RS232" : "USBHID"; }
    padsim::PadModel& Model() { return kind == LinkKind::Serial ? server->Model() : backend.Model(hid_pad); }
    // The handles the driver holds on the simulated HID device; the serial
    // link's port is the system's, and not counted.
    std::optional<int> OpenHandles() const {
        return kind == LinkKind::Hid ? std::optional<int>(backend.OpenHandleCount()) : std::nullopt;
    }

private:
    LinkKind kind;
    serial_test::DriverCopy library;
    std::unique_ptr<padsim::PtyPadServer> server;
    padsim::SimulatedHidBackend backend;
    int hid_pad = -1;
    const testing_support::ConfigDirectory directory;
    std::unique_ptr<testing_support::HostedDriver> hosted;
    driver_loader::DriverExports exports{};
    bool ready = false;
};

class DriverCommands : public testing::TestWithParam<LinkCase> {};

TEST_P(DriverCommands, VersionIsThePadsTextAndTouchesNothingPastIt) {
    PadOnLink pad(GetParam());
    ASSERT_TRUE(pad.Ready());
    const driver_loader::DriverExports& driver = pad.Exports();
    ASSERT_EQ(driver.pay_open(nullptr, pad.InterfaceName()), RESULT_SUCCESS);
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    std::fill(std::begin(text), std::end(text), uint8_t{0xEE});
    int32_t length = -1;
    ASSERT_EQ(driver.pay_get_version(text, &length), RESULT_SUCCESS);
    const std::string expected = GetParam().version_text;
    ASSERT_EQ(length, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(std::string(text, text + length), expected);
    EXPECT_EQ(text[length], 0xEE);
    EXPECT_EQ(pad.Model().ReceivedPayloads(), (std::vector<Bytes>{VERSION_PAYLOAD, VERSION_PAYLOAD}));
}

TEST_P(DriverCommands, ClearAndExitReachThePad) {
    PadOnLink pad(GetParam());
    ASSERT_TRUE(pad.Ready());
    const driver_loader::DriverExports& driver = pad.Exports();
    ASSERT_EQ(driver.pay_open(nullptr, pad.InterfaceName()), RESULT_SUCCESS);
    EXPECT_EQ(driver.clear_signature(), RESULT_SUCCESS);
    EXPECT_EQ(pad.Model().ClearCount(), 1);
    EXPECT_EQ(driver.exit_capture(), RESULT_SUCCESS);
    EXPECT_EQ(pad.Model().ReceivedPayloads(), (std::vector<Bytes>{VERSION_PAYLOAD, CLEAR_PAYLOAD, EXIT_PAYLOAD}));
    if (pad.OpenHandles()) {
        EXPECT_EQ(*pad.OpenHandles(), 1);
    }
    EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
    EXPECT_EQ(driver.pay_close(), RESULT_FAILURE);
}

INSTANTIATE_TEST_SUITE_P(Links, DriverCommands, testing::ValuesIn(LINK_CASES),
                         [](const testing::TestParamInfo<LinkCase>& link) { return std::string(link.param.name); });

}  // namespace
