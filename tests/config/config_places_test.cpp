// Where Pay_Open reads its configuration: beside the library first, the
// system's directory only when nothing is beside it; and the places the
// installed driver uses.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "config/interface_config.h"
#include "config_scene.h"
#include "hosted_driver.h"
#include "platform/system_backends.h"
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

// A driver over a simulated pad, given its places: a directory standing for
// the library's and one for the system's.
class ConfigPlaces : public testing::Test {
protected:
    padsim::SimulatedHidBackend hid;
    std::string beside_library = config_test::MakeTemporaryDirectory();
    std::string system_directory = config_test::MakeTemporaryDirectory();

    void SetUp() override {
        ASSERT_FALSE(beside_library.empty());
        ASSERT_FALSE(system_directory.empty());
        hid.AddDevice(PAD_VENDOR_ID, PAD_PRODUCT_ID);
    }

    void TearDown() override {
        config_test::RemovePath(beside_library);
        config_test::RemovePath(system_directory);
    }

    // Pay_Open of a driver reading from places; the driver closes as it goes.
    TavroResultCode OpenWith(const tavro::ConfigPlaces& places) {
        const testing_support::HostedDriver hosted({hid, platform::SystemSerialBackend(), [places] { return places; }});
        return hosted.Exports().pay_open(nullptr, "USBHID");
    }
};

TEST_F(ConfigPlaces, BesideTheLibraryFirstThenTheSystemDirectory) {
    for (const PlacesCase& c : CASES) {
        SCOPED_TRACE(c.name);
        config_test::RemovePath(tavro::ConfigFileIn(beside_library));
        config_test::RemovePath(tavro::ConfigFileIn(system_directory));
        if (c.beside_library) {
            config_test::WriteText(tavro::ConfigFileIn(beside_library), *c.beside_library);
        }
        if (c.system_directory) {
            config_test::WriteText(tavro::ConfigFileIn(system_directory), *c.system_directory);
        }
        EXPECT_EQ(OpenWith({beside_library, system_directory}), c.expected);
    }
}

TEST_F(ConfigPlaces, NoSystemDirectoryMeansNoFallback) {
    config_test::WriteText(tavro::ConfigFileIn(system_directory), RIGHT);
    EXPECT_EQ(tavro::ConfigFileIn(""), "");
    EXPECT_EQ(OpenWith({beside_library, ""}), RESULT_FAILURE);
}

// Without the library's directory no other file stands in for the one
// beside it, not even the system's.
TEST_F(ConfigPlaces, NoLibraryDirectoryMeansNoFile) {
    config_test::WriteText(tavro::ConfigFileIn(system_directory), RIGHT);
    EXPECT_EQ(OpenWith({"", system_directory}), RESULT_FAILURE);
}

TEST(InstalledConfigPlaces, AreTheProgramsDirectoryAndTheBuildsSystemDirectory) {
    const tavro::ConfigPlaces places = tavro::InstalledConfigPlaces();
    // The driver compiled into this program lies in the program's file.
    const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe");
    ASSERT_FALSE(places.library_directory.empty());
    EXPECT_EQ(std::filesystem::canonical(places.library_directory), program.parent_path());
    EXPECT_EQ(places.system_directory, TAVRO_SYSTEM_CONFIG_DIR);
    EXPECT_EQ(tavro::ConfigFileIn(places.system_directory),
              std::string(TAVRO_SYSTEM_CONFIG_DIR) + "/" TAVRO_CONFIG_FILE_NAME);
}

}  // namespace
