// tavro config: writes the driver's configuration for one link, or shows
// the one the driver would use and where it lies.

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "commands/commands.h"
#include "pad/config_places_option.h"
#include "pad/driver_reason.h"
#include "setup/driver_config.h"
#include "files/file_replacement.h"
#include "setup/interface_choice.h"
#include "setup/line_capacity.h"
#include "platform/linux/port_name.h"
#include "tavro_opos.h"
#include "tavro_paths.h"

namespace tavro_tool {
namespace {

namespace fs = std::filesystem;

constexpr const char* SERIAL_ONLY_OPTIONS[] = {"baud", "parity", "data", "stop"};

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : ", ") + word;
    }
    return text;
}

std::string ParityText(char letter) {
    switch (letter) {
        case 'E':
            return "Even";
        case 'O':
            return "Old (odd)";
        default:
            return "None";
    }
}

// Each returns true when it says the link is configured but not usable.
bool PrintHidSettings(const tavro::UsbHidSettings& hid) {
    const std::vector<std::string> missing = MissingHidSettings(hid);
    if (missing.size() == 2) {
        std::printf("USBHID: not configured\n");
    } else if (!missing.empty()) {
        std::printf("USBHID: not usable, missing %s\n", Joined(missing).c_str());
        return true;
    } else {
        std::printf("USBHID: VID %s, PID %s\n", HexId(*hid.vendor_id).c_str(), HexId(*hid.product_id).c_str());
    }
    return false;
}

bool PrintSerialSettings(const tavro::Rs232Settings& serial) {
    const std::vector<std::string> missing = MissingSerialSettings(serial);
    const std::optional<std::string> device = SelectedSerialDevice(serial, platform::TTY_DIRECTORY);
    if (missing.size() == 5 && !serial.device) {
        std::printf("RS232: not configured\n");
    } else if (!missing.empty()) {
        std::printf("RS232: not usable, missing %s\n", Joined(missing).c_str());
        return true;
    } else if (!device) {
        std::printf("RS232: not usable, PortNumber %d names no port and no Device is given\n", *serial.port_number);
        return true;
    } else {
        std::printf("RS232: %s (PortNumber %d%s), %d baud, data bits %d, stop bits %d, parity %s\n", device->c_str(),
                    *serial.port_number, serial.device ? ", Device" : "", *serial.baud_rate, *serial.byte_size,
                    *serial.stop_bits, ParityText(*serial.parity).c_str());
    }
    return false;
}

// Where it finds no configuration, an unreadable one or a link not usable,
// the driver (at library_path, as --driver names it) says why it does not
// open that link.
int ShowConfig(const ConfigPlaces& places, const std::string& library_path) {
    const std::string found = FoundConfigPath(places);
    std::printf("configuration: %s\n", DescribeConfigPlace(places, found).c_str());
    std::fflush(stdout);
    if (found.empty()) {
        PrintWhyLinkDoesNotOpen(library_path, "RS232");
        return EXIT_FAILED;
    }
    DriverConfig config;
    std::string error;
    if (!ReadDriverConfig(found, config, error)) {
        const int status = Fail(error + "; the driver opens no link with it");
        PrintWhyLinkDoesNotOpen(library_path, "RS232");
        return status;
    }
    const bool hid_unusable = PrintHidSettings(config.hid);
    const bool serial_unusable = PrintSerialSettings(config.serial);
    PrintPenDataRateHint(config.serial);
    std::fflush(stdout);
    if (hid_unusable) {
        PrintWhyLinkDoesNotOpen(library_path, "USBHID");
    }
    if (serial_unusable) {
        PrintWhyLinkDoesNotOpen(library_path, "RS232");
    }
    return EXIT_OK;
}

// The file's text for the link the options choose; "" and a message in
// error when they choose none, both, or a bad value.
std::string ConfigText(const CommandOptions& options, std::string& error) {
    const bool hid = options.values.count("hid") != 0;
    const bool serial = options.values.count("serial") != 0;
    if (hid == serial) {
        error = "choose one link: --hid VID:PID or --serial PATH --baud N";
        return {};
    }
    if (hid) {
        for (const char* name : SERIAL_ONLY_OPTIONS) {
            if (options.values.count(name) != 0) {
                error = std::string("--") + name + " belongs to --serial, not --hid";
                return {};
            }
        }
        HidChoice choice;
        return ParseHidIds(TextOption(options, "hid", ""), choice, error) ? HidConfigText(choice) : std::string();
    }
    SerialChoice choice;
    return ParseSerialChoice(options, choice, error) ? SerialConfigText(choice) : std::string();
}

bool MayWriteIn(const fs::path& directory) { return access(directory.empty() ? "." : directory.c_str(), W_OK) == 0; }

// Writes text to path, with a hint for a directory the user may not write.
bool WriteConfigFile(const std::string& path, const std::string& text, std::string& error) {
    if (ReplaceRegularFile(path, text, error)) {
        return true;
    }
    const std::string system_path = TAVRO_SYSTEM_CONFIG_DIR "/" TAVRO_CONFIG_FILE_NAME;
    if (!MayWriteIn(fs::path(path).parent_path())) {
        error += path == system_path ? " (run tavro as root)"
                                     : " (for an installed driver, try --out " + system_path + " as root)";
    }
    return false;
}

// The file to write when no --out is given, and a note on why when it is not
// the one beside the library; "" and a message in error when the file
// beside the library would hide it.
std::string DefaultTarget(const ConfigPlaces& places, std::string& note, std::string& error) {
    const std::string path = DefaultConfigPath(places);
    if (path == places.beside_library) {
        return path;
    }
    if (SomethingAt(places.beside_library)) {
        error = places.beside_library + " lies beside the driver, which reads it before " + path +
                "; it belongs to no package: remove it, or give --out";
        return {};
    }
    note =
        " (the driver lies in a directory the package manager owns, and reads this file when none lies beside "
        "it)";
    std::error_code ignored;
    fs::create_directories(fs::path(path).parent_path(), ignored);
    return path;
}

}  // namespace

int RunConfigCommand(const CommandOptions& options) {
    std::string error;
    ConfigPlaces places;
    if (FlagOption(options, "show")) {
        for (const auto& [name, value] : options.values) {
            if (name != "driver" && name != "system-config-dir") {
                return FailUsage("--show takes no --" + name);
            }
        }
        return ConfigPlacesFromOptions(options, places, error) ? ShowConfig(places, TextOption(options, "driver", ""))
                                                               : Fail(error);
    }
    const std::string text = ConfigText(options, error);
    if (text.empty()) {
        return FailUsage(error);
    }
    std::string path = TextOption(options, "out", "");
    std::string note;
    if (path.empty()) {
        if (!ConfigPlacesFromOptions(options, places, error)) {
            return Fail(error);
        }
        path = DefaultTarget(places, note, error);
        if (path.empty()) {
            return Fail(error);
        }
    }
    if (!WriteConfigFile(path, text, error)) {
        return Fail(error);
    }
    std::printf("wrote %s%s\n", path.c_str(), note.c_str());
    PrintPenDataRateHint(options);
    return EXIT_OK;
}

}  // namespace tavro_tool
