// Where Pay_Open reads its configuration: beside the library first, the
// system's directory only when nothing is beside it.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "api/interface_config.h"
#include "config_scene.h"
#include "platform/hid_device.h"
#include "simulated_hid_device.h"
#include "tavro_opos.h"
#include "tavro_paths.h"

namespace {

constexpr uint16_t PAD_VENDOR_ID = 0x1A2B;
constexpr uint16_t PAD_PRODUCT_ID = 0x3C4D;
const std::string RIGHT = config_test::HidConfig(R"(VID="1A2B" PID="3C4D")");
const std::string WRONG = config_test::HidConfig(R"(VID="FFFF" PID="3C4D")");

struct PlacesCase {
    const char* name;
    std::optional<std::string> beside_library;
    std::optional<std::string> system_directory;
    TavroResultCode expected;
};

const PlacesCase CASES[] = {
    {"beside the library alone", RIGHT, std::nullopt, RESULT_SUCCESS},
    {"beside the library wins", RIGHT, WRONG, RESULT_SUCCESS},
    {"beside the library wins even when it fails", WRONG, RIGHT, RESULT_FAILURE},
    {"a file beside that is not XML still wins", std::string("not XML"), RIGHT, RESULT_FAILURE},
    {"the system's file when nothing is beside", std::nullopt, RIGHT, RESULT_SUCCESS},
    {"neither", std::nullopt, std::nullopt, RESULT_FAILURE},
};

class ConfigPlaces : public testing::Test {
protected:
    padsim::SimulatedHidBackend hid;
    std::string system_directory;

    void SetUp() override {
        Pay_Close();
        hid.AddDevice(PAD_VENDOR_ID, PAD_PRODUCT_ID);
        platform::UseHidBackend(&hid);
        system_directory = config_test::MakeTemporaryDirectory();
        tavro::SetSystemConfigDirectory(system_directory);
    }

    void TearDown() override {
        Pay_Close();
        config_test::RemovePath(config_test::BesideProgramPath());
        config_test::RemovePath(system_directory);
        tavro::SetSystemConfigDirectory(TAVRO_SYSTEM_CONFIG_DIR);
        platform::UseHidBackend(nullptr);
    }
};

TEST_F(ConfigPlaces, BesideTheLibraryFirstThenTheSystemDirectory) {
    for (const PlacesCase& c : CASES) {
        SCOPED_TRACE(c.name);
        config_test::RemovePath(config_test::BesideProgramPath());
        config_test::RemovePath(tavro::SystemInterfaceConfigPath());
        if (c.beside_library) {
            config_test::WriteText(config_test::BesideProgramPath(), *c.beside_library);
        }
        if (c.system_directory) {
            config_test::WriteText(tavro::SystemInterfaceConfigPath(), *c.system_directory);
        }
        EXPECT_EQ(Pay_Open(nullptr, "USBHID"), c.expected);
        Pay_Close();
    }
}

TEST_F(ConfigPlaces, NoSystemDirectoryMeansNoFallback) {
    config_test::WriteText(tavro::SystemInterfaceConfigPath(), RIGHT);
    tavro::SetSystemConfigDirectory("");
    EXPECT_EQ(tavro::SystemInterfaceConfigPath(), "");
    EXPECT_EQ(Pay_Open(nullptr, "USBHID"), RESULT_FAILURE);
}

TEST(SystemConfigDirectory, IsTheBuildsUnlessSetAndHoldsTheFileName) {
    EXPECT_EQ(tavro::SystemInterfaceConfigPath(), std::string(TAVRO_SYSTEM_CONFIG_DIR) + "/" TAVRO_CONFIG_FILE_NAME);
}

}  // namespace
