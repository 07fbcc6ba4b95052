// "tavro config --hid" writing the file a driver opens a simulated HID pad
// with: the test's own driver, over padsim's HID backend, reads its
// configuration from a directory of the test's own.

#include <gtest/gtest.h>

#include <string>

#include "api/driver.h"
#include "own_driver.h"
#include "padsim_test_directory.h"
#include "simulated_hid_device.h"
#include "tavro_program_run.h"

using namespace tavro_tool;

namespace {

class HidConfig : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(directory.Path().empty());
        backend.AddDevice(0x1A2B, 0x3C4D);
        backend.AddDevice(0x00AB, 0x000C);
    }

    void TearDown() override { driver.Close(); }

    padsim::TestDirectory directory;
    padsim::SimulatedHidBackend backend;
    tavro::Driver driver{testing_support::OwnPlatform(backend, directory.Path())};
};

TEST_F(HidConfig, WrittenIdsOpenTheirPad) {
    const std::string config = "'" + tavro::ConfigFileIn(directory.Path()) + "'";
    struct Case {
        const char* ids;
        TavroResultCode opened;
    };
    const Case cases[] = {{"1a2b:3c4d", RESULT_SUCCESS}, {"ab:c", RESULT_SUCCESS}, {"1A2B:3C4E", RESULT_FAILURE}};
    for (const Case& c : cases) {
        std::string output;
        ASSERT_EQ(RunTavroProgram(std::string("config --hid ") + c.ids + " --out " + config, output), 0) << output;
        EXPECT_EQ(driver.Open("USBHID"), c.opened) << c.ids;
        driver.Close();
    }
}

}  // namespace
