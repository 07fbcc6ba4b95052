// The reason a USB HID open leaves when no device has the configured ids:
// the ids of the devices the search found instead.

#include <gtest/gtest.h>

#include <string>

#include "config_file.h"
#include "hosted_driver.h"
#include "loader/driver_exports.h"
#include "own_driver.h"
#include "simulated_hid_device.h"
#include "tavro_opos.h"

namespace {

TEST(ExportReasonsHid, NoDeviceWithTheIdsListsThePresentOnes) {
    padsim::SimulatedHidBackend devices;
    devices.AddDevice(0x046D, 0xC52B);
    devices.AddDevice(0x1A2B, 0x0001);
    testing_support::ConfigDirectory config;
    config.Write(R"(<Interface><USBHID VID="1A2B" PID="3C4D"/></Interface>)");
    testing_support::HostedDriver hosted{testing_support::OwnPlatform(devices, config.Path())};
    const driver_loader::DriverExports driver = hosted.Exports();
    EXPECT_EQ(driver.pay_open("", "USBHID"), RESULT_FAILURE);
    const std::string reason = driver_loader::FailureReason(driver, TAVRO_EXPORT_PAY_OPEN);
    EXPECT_EQ(reason, "hid_not_found: no HID device with VID 1A2B PID 3C4D is present; present: 046D:C52B, 1A2B:0001");
}

}  // namespace
