// The reasons the driver DLL leaves under wine: a table of broken setups
// that need no simulator (the configuration file missing or not XML, a COM
// port that does not exist, no HID device with the ids), and a silent pad on
// the COM port with_padsim.sh gives.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver_under_test.h"
#include "tavro_opos.h"

namespace {

void ExpectReason(const std::string& row, const std::string& reason, const std::string& code,
                  const std::vector<std::string>& facts) {
    EXPECT_EQ(reason.substr(0, code.size() + 2), code + ": ") << row << ": " << reason;
    for (const std::string& fact : facts) {
        EXPECT_NE(reason.find(fact), std::string::npos) << row << ": \"" << reason << "\" lacks \"" << fact << "\"";
    }
}

std::filesystem::path ConfigBeside(const win32_test::DriverUnderTest& driver) {
    return std::filesystem::path(driver.Path()).parent_path() / TAVRO_CONFIG_FILE_NAME;
}

TEST(FailureReason, EachBrokenSetupGivesItsReason) {
    const struct {
        const char* name;
        const char* configuration;  // nullptr: no file beside the DLL
        const char* link;
        std::string code;
        std::vector<std::string> facts;
    } rows[] = {
        {"no configuration file", nullptr, "RS232", "config_missing", {TAVRO_CONFIG_FILE_NAME, "beside the driver"}},
        {"XML that does not parse",
         "<Interface>\n<RS232 PortNumber=>\n</Interface>",
         "RS232",
         "config_malformed",
         {"line 2", "XML_ERROR"}},
        {"COM port missing",
         R"(<Interface><RS232 PortNumber="199" BaudRate="9600" ByteSize="8" StopBits="1" Parity="None"/></Interface>)",
         "RS232",
         "port_missing",
         {"COM199"}},
        {"no HID device with the ids",
         R"(<Interface><USBHID VID="1A2B" PID="3C4D"/></Interface>)",
         "USBHID",
         "hid_not_found",
         {"VID 1A2B PID 3C4D"}},
    };
    for (const auto& row : rows) {
        win32_test::DriverUnderTest driver(row.configuration != nullptr ? row.configuration : "<Interface/>");
        ASSERT_TRUE(driver.Loaded()) << "cannot load " << driver.Path();
        if (row.configuration == nullptr) {
            std::filesystem::remove(ConfigBeside(driver));
        }
        EXPECT_EQ(driver->pay_open(nullptr, row.link), RESULT_FAILURE) << row.name;
        ExpectReason(row.name, driver_loader::FailureReason(*driver, TAVRO_EXPORT_PAY_OPEN), row.code, row.facts);
    }
}

// Run by with_padsim.sh against a simulator that answers nothing.
TEST(FailureReason, SilentPadGivesNoAnswer) {
    win32_test::DriverUnderTest driver;
    ASSERT_TRUE(driver.Loaded()) << "cannot load " << driver.Path();
    EXPECT_EQ(driver->pay_open(nullptr, "RS232"), RESULT_FAILURE);
    ExpectReason("silent pad", driver_loader::FailureReason(*driver, TAVRO_EXPORT_PAY_OPEN), "no_answer",
                 {"handshake"});
}

}  // namespace
