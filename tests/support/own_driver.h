#pragma once

// Drivers of a test's own, built in-process: the backend the test gives for
// one link, the system's for the other, and the configuration file in
// config_directory (no system directory).

#include <string>

#include "api/driver.h"

namespace testing_support {

tavro::DriverPlatform OwnPlatform(platform::HidBackend& hid, const std::string& config_directory);
tavro::DriverPlatform OwnPlatform(platform::SerialBackend& serial, const std::string& config_directory);

}  // namespace testing_support
