#pragma once

// The configuration the driver would use: where it finds the file (beside
// the library, else the system's directory) and the settings it reads from
// it, read by the driver's own reader.

#include <optional>
#include <string>
#include <vector>

#include "config/interface_config.h"

namespace tavro_tool {

// The places the driver looks, in its order; system is "" when there is
// no system directory.
struct ConfigPlaces {
    std::string beside_library;
    std::string system;
    // The library's real directory is one the package manager owns.
    bool library_packaged = false;
};

ConfigPlaces ConfigPlacesFor(const std::string& library_path, const std::string& system_directory);

// Under /usr but not under /usr/local: where the package manager installs.
// The directory is taken as it is written, absolute.
bool PackageManagerOwns(const std::string& directory);

// Where tavro config writes when no --out is given: beside the library,
// unless the package manager owns the library's directory. A file there
// would belong to no package, outlive the package's removal and hide the
// system's file; then the system's file, when there is a system directory.
std::string DefaultConfigPath(const ConfigPlaces& places);

// Anything at the path but nothing (a dangling link counts as nothing): the
// driver then takes that place and does not look further, even when it
// cannot read what lies there.
bool SomethingAt(const std::string& path);

// The file the driver reads: the one beside the library when anything lies
// there, else the system's one; "" when neither exists.
std::string FoundConfigPath(const ConfigPlaces& places);

// Where the configuration was found, for people: "PATH (beside the driver
// library)", "PATH (the system's; none beside the driver library)", or
// "none (looked for A and B)" when found is "".
std::string DescribeConfigPlace(const ConfigPlaces& places, const std::string& found);

struct DriverConfig {
    tavro::UsbHidSettings hid;
    tavro::Rs232Settings serial;
};

// Reads the file as the driver does; false and a message in error when the
// driver would refuse it.
bool ReadDriverConfig(const std::string& path, DriverConfig& config, std::string& error);

// The tty the serial settings select: Device, else ttyS{PortNumber-1} in
// device_root (/dev); nothing when neither is given.
std::optional<std::string> SelectedSerialDevice(const tavro::Rs232Settings& settings, const std::string& device_root);

// The names of the settings a link needs that the file does not give.
std::vector<std::string> MissingHidSettings(const tavro::UsbHidSettings& settings);
std::vector<std::string> MissingSerialSettings(const tavro::Rs232Settings& settings);

}  // namespace tavro_tool
