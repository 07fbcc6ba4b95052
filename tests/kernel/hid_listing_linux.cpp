/*
 * Walks the hidraw class directory in sysfs for the device whose uevent text holds the wanted
 * name, and counts it only if its node passes a read and write access check.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "hid_listing.h"

namespace pad_service {

bool HidDeviceListed(const std::string& unique_name) {
    const std::string wanted = "HID_UNIQ=" + unique_name;
    // With an error code, a directory that cannot be opened gives an empty walk instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/hidraw", error)) {
        std::ifstream uevent(entry.path() / "device" / "uevent");
        for (std::string line; std::getline(uevent, line);) {
            const std::filesystem::path node = "/dev" / entry.path().filename();
            if (line == wanted && access(node.c_str(), R_OK | W_OK) == 0) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace pad_service
