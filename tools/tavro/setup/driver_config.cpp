/*
 * Works out which configuration file the driver takes and what its settings say. ConfigPlacesFor
 * builds the two candidate paths from the library's path; FoundConfigPath chooses between them for
 * reading and DefaultConfigPath for writing, and the two may choose differently. ReadDriverConfig
 * fills a DriverConfig from the chosen file, whose optional values SelectedSerialDevice and the
 * two Missing functions then interpret. No result is kept between calls, so an answer holds only
 * while the files stay as they are.
 */
#include "setup/driver_config.h"

#include <tinyxml2.h>

#include <filesystem>

#include "platform/linux/port_name.h"
#include "tavro_opos.h"
#include "tavro_paths.h"

namespace tavro_tool {
namespace fs = std::filesystem;

bool SomethingAt(const std::string& path) {
    std::error_code ignored;
    // status() follows links. A failure other than a missing path, such as a directory this user
    // may not search, gives a type other than not_found and so counts as something there.
    return fs::status(path, ignored).type() != fs::file_type::not_found;
}

bool PackageManagerOwns(const std::string& directory) {
    const fs::path normal = fs::path(directory).lexically_normal();
    // Compares whole path components, not characters: from /usr, /usr/lib is "lib" and lies under
    // it, while /usrlocal is "../usrlocal" and does not. A relative directory has no relation to
    // an absolute root, gives an empty path and is under neither.
    const auto under = [&normal](const char* root) {
        const fs::path relative = normal.lexically_relative(root);
        return !relative.empty() && *relative.begin() != "..";
    };
    return under("/usr") && !under("/usr/local");
}

std::string DefaultConfigPath(const ConfigPlaces& places) {
    return places.library_packaged && !places.system.empty() ? places.system : places.beside_library;
}

ConfigPlaces ConfigPlacesFor(const std::string& library_path, const std::string& system_directory) {
    const fs::path library_directory = fs::absolute(library_path).parent_path();
    std::error_code ignored;
    // Links are resolved only to decide who owns the directory; the path beside the library keeps
    // the spelling it was given. When resolving fails the result is empty, and the unresolved
    // directory is judged instead.
    const fs::path real_directory = fs::weakly_canonical(library_directory, ignored);
    return {(library_directory / TAVRO_CONFIG_FILE_NAME).string(),
            system_directory.empty() ? std::string() : (fs::path(system_directory) / TAVRO_CONFIG_FILE_NAME).string(),
            PackageManagerOwns((real_directory.empty() ? library_directory : real_directory).string())};
}

std::string DescribeConfigPlace(const ConfigPlaces& places, const std::string& found) {
    if (found.empty()) {
        return "none (looked for " + places.beside_library + (places.system.empty() ? "" : " and " + places.system) +
               ")";
    }
    // Compared as text, so found must come from FoundConfigPath for the same places; any other
    // path is described as the system's.
    if (found == places.beside_library) {
        return found + " (beside the driver library)";
    }
    return found + " (the system's; none beside the driver library)";
}

std::string FoundConfigPath(const ConfigPlaces& places) {
    if (SomethingAt(places.beside_library)) {
        return places.beside_library;
    }
    if (!places.system.empty() && SomethingAt(places.system)) {
        return places.system;
    }
    return {};
}

bool ReadDriverConfig(const std::string& path, DriverConfig& config, std::string& error) {
    tinyxml2::XMLDocument document;
    if (tavro::LoadInterfaceDocument(document, path) != tavro::ConfigLoad::Loaded) {
        error = path + " is no file the driver reads: not well-formed XML, not a readable regular file, or over " +
                std::to_string(tavro::MAX_CONFIG_FILE_BYTES / 1024) + " KiB";
        return false;
    }
    // Reached only after a successful load, so a refused file leaves config as the caller passed
    // it.
    config.hid = tavro::ReadUsbHidSettings(&document);
    config.serial = tavro::ReadRs232Settings(&document);
    return true;
}

std::optional<std::string> SelectedSerialDevice(const tavro::Rs232Settings& settings, const std::string& device_root) {
    if (settings.device) {
        return *settings.device;
    }
    return settings.port_number ? platform::TtyOfPortNumber(*settings.port_number, device_root) : std::nullopt;
}

std::vector<std::string> MissingHidSettings(const tavro::UsbHidSettings& settings) {
    std::vector<std::string> missing;
    if (!settings.vendor_id) {
        missing.push_back("VID");
    }
    if (!settings.product_id) {
        missing.push_back("PID");
    }
    return missing;
}

std::vector<std::string> MissingSerialSettings(const tavro::Rs232Settings& settings) {
    std::vector<std::string> missing;
    // PortNumber is listed as missing even when Device is given, which agrees with
    // SerialConfigText writing both for a device that has no port number.
    const std::pair<bool, const char*> needed[] = {{settings.port_number.has_value(), "PortNumber"},
                                                   {settings.baud_rate.has_value(), "BaudRate"},
                                                   {settings.byte_size.has_value(), "ByteSize"},
                                                   {settings.stop_bits.has_value(), "StopBits"},
                                                   {settings.parity.has_value(), "Parity (None, Even or Old)"}};
    for (const auto& [given, name] : needed) {
        if (!given) {
            missing.push_back(name);
        }
    }
    return missing;
}

}  // namespace tavro_tool
