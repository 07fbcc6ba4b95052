// tavro devices: the hidraw devices and serial ports a pad may be on, with
// the one the driver's configuration selects marked.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "commands/commands.h"
#include "setup/device_listing.h"
#include "pad/config_places_option.h"
#include "pad/driver_reason.h"
#include "setup/driver_config.h"
#include "setup/interface_choice.h"
#include "setup/line_capacity.h"
#include "cli/printable_text.h"

namespace tavro_tool {
namespace {

constexpr const char* SELECTED_MARK = "  <- selected by the configuration";
// Longer names are cut: a name is for telling devices apart. A path is
// shown whole, up to the longest the system takes.
constexpr size_t MAX_SHOWN_NAME_BYTES = 64;
constexpr size_t MAX_SHOWN_PATH_BYTES = 4096;

// What the configuration selects; empty when it names nothing.
struct Selection {
    std::optional<tavro::UsbHidSettings> hid;
    std::optional<std::string> serial_device;
};

Selection SelectionOf(const DriverConfig& config, const DeviceRoots& roots) {
    Selection selection;
    if (MissingHidSettings(config.hid).empty()) {
        selection.hid = config.hid;
    }
    selection.serial_device = SelectedSerialDevice(config.serial, roots.dev);
    return selection;
}

// The same path, or two that lead to the same file (a by-id link and its tty).
bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    std::error_code error_a;
    std::error_code error_b;
    const std::filesystem::path canonical_a = std::filesystem::weakly_canonical(a, error_a);
    const std::filesystem::path canonical_b = std::filesystem::weakly_canonical(b, error_b);
    return !error_a && !error_b && canonical_a == canonical_b;
}

bool Matches(const HidrawDevice& device, const tavro::UsbHidSettings& ids) {
    return device.vendor_id == *ids.vendor_id && device.product_id == *ids.product_id;
}

// The device the driver opens: the first match it may open;
// devices.size() for none.
size_t SelectedHidDevice(const std::vector<HidrawDevice>& devices, const std::optional<tavro::UsbHidSettings>& ids) {
    for (size_t i = 0; ids && i < devices.size(); ++i) {
        if (Matches(devices[i], *ids) && devices[i].accessible) {
            return i;
        }
    }
    return devices.size();
}

bool AnyMatches(const std::vector<HidrawDevice>& devices, const tavro::UsbHidSettings& ids) {
    return std::any_of(devices.begin(), devices.end(),
                       [&](const HidrawDevice& device) { return Matches(device, ids); });
}

// Names from sysfs and paths from /dev, as the terminal should see them.
std::string ShownName(const std::string& name) { return PrintableText(name, MAX_SHOWN_NAME_BYTES); }
std::string ShownPath(const std::string& path) { return PrintableText(path, MAX_SHOWN_PATH_BYTES); }

const char* AccessText(bool accessible) { return accessible ? "can open" : "cannot open (no permission or no node)"; }

// True when it says the configuration's device is missing or cannot be
// opened.
bool PrintHidDevices(const std::vector<HidrawDevice>& devices, const Selection& selection) {
    if (devices.empty()) {
        std::printf("HID devices: none\n");
    } else {
        std::printf("HID devices:\n");
    }
    const size_t selected = SelectedHidDevice(devices, selection.hid);
    for (size_t i = 0; i < devices.size(); ++i) {
        const HidrawDevice& device = devices[i];
        std::printf("  %-16s %s:%s  %-28s %s%s\n", ShownPath(device.node).c_str(), HexId(device.vendor_id).c_str(),
                    HexId(device.product_id).c_str(),
                    device.name.empty() ? "(no name)" : ShownName(device.name).c_str(), AccessText(device.accessible),
                    i == selected ? SELECTED_MARK : "");
    }
    if (selection.hid && selected == devices.size()) {
        const bool present = AnyMatches(devices, *selection.hid);
        std::printf("  the configuration's USBHID %s:%s is %s\n", HexId(*selection.hid->vendor_id).c_str(),
                    HexId(*selection.hid->product_id).c_str(),
                    present ? "there, but you cannot open it (see the udev rule)" : "not among them");
        return true;
    }
    return false;
}

// True when it says the configuration's device is missing.
bool PrintSerialPorts(const std::vector<SerialPortEntry>& ports, const Selection& selection) {
    if (ports.empty()) {
        std::printf("Serial ports: none\n");
    } else {
        std::printf("Serial ports:\n");
    }
    bool marked = false;
    for (const SerialPortEntry& port : ports) {
        const bool selected = selection.serial_device && SameFile(port.path, *selection.serial_device);
        marked = marked || selected;
        const std::string name = port.target.empty() ? ShownPath(port.path)
                                                     : ShownPath(port.path) + " -> " + ShownPath(port.target);
        std::printf("  %-45s %s%s\n", name.c_str(), AccessText(port.accessible), selected ? SELECTED_MARK : "");
    }
    if (selection.serial_device && !marked) {
        std::printf("  the configuration's RS232 device %s is not among them\n",
                    ShownPath(*selection.serial_device).c_str());
        return true;
    }
    return false;
}

// Where this listing found the configuration missing, unreadable or its
// device not there, the driver says why it does not open that link.
void PrintDriverReasons(const std::string& library_path, bool config_usable, bool hid_missed, bool serial_missed) {
    if (!config_usable) {
        PrintWhyLinkDoesNotOpen(library_path, "RS232");
        return;
    }
    if (hid_missed) {
        PrintWhyLinkDoesNotOpen(library_path, "USBHID");
    }
    if (serial_missed) {
        PrintWhyLinkDoesNotOpen(library_path, "RS232");
    }
}

}  // namespace

int RunDevicesCommand(const CommandOptions& options) {
    std::string error;
    ConfigPlaces places;
    if (!ConfigPlacesFromOptions(options, places, error)) {
        return Fail(error);
    }
    DeviceRoots roots;
    roots.sys = TextOption(options, "sys-root", roots.sys);
    roots.dev = TextOption(options, "dev-root", roots.dev);

    const std::string found = FoundConfigPath(places);
    DriverConfig config;
    Selection selection;
    const bool config_usable = !found.empty() && ReadDriverConfig(found, config, error);
    if (config_usable) {
        selection = SelectionOf(config, roots);
    }
    const std::vector<HidrawDevice> hid_devices = FindHidrawDevices(roots);
    const std::vector<SerialPortEntry> serial_ports = FindSerialPorts(roots);
    // With nothing listed, whatever the configuration selects is missing.
    bool hid_missed = selection.hid.has_value();
    bool serial_missed = selection.serial_device.has_value();
    if (hid_devices.empty() && serial_ports.empty()) {
        std::printf(
            "No HID device and no serial port found: nothing in %s/class/hidraw, no %s/ttyS* with a port "
            "behind it, nothing in %s/serial/by-id. Is the pad plugged in?\n",
            roots.sys.c_str(), roots.dev.c_str(), roots.dev.c_str());
    } else {
        hid_missed = PrintHidDevices(hid_devices, selection);
        serial_missed = PrintSerialPorts(serial_ports, selection);
    }
    std::printf("configuration: %s\n", DescribeConfigPlace(places, found).c_str());
    if (!error.empty()) {
        std::printf("  %s\n", error.c_str());
    }
    PrintPenDataRateHint(config.serial);
    std::fflush(stdout);
    PrintDriverReasons(TextOption(options, "driver", ""), config_usable, hid_missed, serial_missed);
    return EXIT_OK;
}

}  // namespace tavro_tool
