// "tavro config --hid" opening a simulated HID pad through Pay_Open: the
// driver is compiled into this program, so the configuration goes next to
// the program, in a directory of its own.

#include <gtest/gtest.h>

#include <string>

#include "config_file.h"
#include "simulated_hid_device.h"
#include "tavro_opos.h"
#include "tavro_program_run.h"

using namespace tavro_tool;

namespace {

class HidConfig : public testing::Test {
protected:
    void SetUp() override {
        backend.AddDevice(0x1A2B, 0x3C4D);
        backend.AddDevice(0x00AB, 0x000C);
        platform::UseHidBackend(&backend);
    }

    void TearDown() override {
        Pay_Close();
        testing_support::RemoveConfigFile(testing_support::ProgramDirectory());
        platform::UseHidBackend(nullptr);
    }

    padsim::SimulatedHidBackend backend;
};

TEST_F(HidConfig, WrittenIdsOpenTheirPad) {
    const std::string config =
        "'" + testing_support::ProgramDirectory() + "/" + TAVRO_CONFIG_FILE_NAME + "'";
    struct Case {
        const char* ids;
        TavroResultCode opened;
    };
    const Case cases[] = {{"1a2b:3c4d", RESULT_SUCCESS}, {"ab:c", RESULT_SUCCESS}, {"1A2B:3C4E", RESULT_FAILURE}};
    for (const Case& c : cases) {
        std::string output;
        ASSERT_EQ(RunTavroProgram(std::string("config --hid ") + c.ids + " --out " + config, output), 0) << output;
        EXPECT_EQ(Pay_Open(nullptr, "USBHID"), c.opened) << c.ids;
        Pay_Close();
    }
}

}  // namespace
