/*
 * The type of the backend argument picks the link that a test replaces, and the configuration
 * places come from a callback that holds its own copy of the directory, so the caller's string
 * need not outlive the call.
 */
#include "own_driver.h"

#include "platform/system_backends.h"

namespace testing_support {

tavro::DriverPlatform OwnPlatform(platform::HidBackend& hid, const std::string& config_directory) {
    return {hid, platform::SystemSerialBackend(), [config_directory] {
                return tavro::ConfigPlaces{config_directory, ""};
            }};
}

tavro::DriverPlatform OwnPlatform(platform::SerialBackend& serial, const std::string& config_directory) {
    return {platform::SystemHidBackend(), serial, [config_directory] {
                return tavro::ConfigPlaces{config_directory, ""};
            }};
}

}  // namespace testing_support
