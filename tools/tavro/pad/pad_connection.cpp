#include "pad/pad_connection.h"

#include <filesystem>

#include "setup/driver_config.h"
#include "setup/port_use.h"
#include "cli/result_text.h"

namespace tavro_tool {

bool LinkOption(const CommandOptions& options, std::string& link, std::string& error) {
    return ChoiceOption(options, "link", {"RS232", "USBHID"}, "RS232", link, error);
}

namespace {

// Why a serial link's port could not be had when another process holds it;
// "" when it is free or not looked at (USB HID).
std::string SerialPortInUse(const std::string& link, const std::string& config_path) {
    DriverConfig config;
    std::string unreadable;
    if (link != "RS232" || !ReadDriverConfig(config_path, config, unreadable)) {
        return {};
    }
    const std::optional<std::string> device = SelectedSerialDevice(config.serial, "/dev");
    return device ? DescribePortInUse(*device) : std::string();
}

}  // namespace

bool OpenPadConnection(const DriverLibrary& driver, const std::string& link, std::string& error) {
    const std::string config_path = driver.ConfigPath();
    // Looked at before the open: the driver's plain failure does not say why.
    std::error_code ignored;
    const bool config_exists = std::filesystem::exists(config_path, ignored);
    const TavroResultCode result = driver.Exports().pay_open("", link.c_str());
    if (result == RESULT_SUCCESS) {
        return true;
    }
    if (result != RESULT_FAILURE) {
        error = ResultMeaning(result);
    } else if (!config_exists) {
        error = "configuration file not found next to the library at " + config_path;
    } else if (const std::string in_use = SerialPortInUse(link, config_path); !in_use.empty()) {
        error = "the pad is in use: " + in_use;
    } else {
        error = "could not open the " + link + " link (check the configuration at " + config_path + ")";
    }
    return false;
}

}  // namespace tavro_tool
