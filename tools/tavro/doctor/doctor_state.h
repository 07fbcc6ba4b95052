#pragma once

// What tavro doctor is asked to look at, and what each step hands on to the
// steps after it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pad/driver_library.h"
#include "setup/device_listing.h"
#include "setup/driver_config.h"

namespace tavro_tool {

struct DoctorOptions {
    std::string link = "RS232";  // or "USBHID"
    std::string driver_path;     // --driver; "" for the default place
    std::string system_config_dir;
    DeviceRoots roots;
    // Where udev reads rules, the first being where --fix udev writes.
    std::vector<std::string> udev_rule_dirs;
    // The program --fix udev runs to reload udev's rules.
    std::string udevadm = "udevadm";
    std::optional<double> capture_seconds;
    std::vector<std::string> fixes;  // the --fix steps named
};

struct DoctorState {
    std::unique_ptr<DriverLibrary> driver;
    ConfigPlaces places;
    // The configuration as the driver reads it, once it passed.
    std::optional<DriverConfig> config;
    // The node the link uses: the tty, or the pad's hidraw node; "" when
    // the device step found none.
    std::string device;
    // Pay_Open succeeded: the link is to be closed at the end.
    bool link_open = false;
};

}  // namespace tavro_tool
