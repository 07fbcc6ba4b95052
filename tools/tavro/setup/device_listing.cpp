#include "setup/device_listing.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/linux/numbered_name.h"
#include "platform/linux/port_name.h"

namespace tavro_tool {
namespace {

namespace fs = std::filesystem;

bool Accessible(const std::string& path) { return access(path.c_str(), R_OK | W_OK) == 0; }

// A uevent of the kernel's fits in a page; a file of a tree made by hand
// is read only that far, and a value kept to this length.
constexpr size_t MAX_UEVENT_BYTES = 4096;
constexpr size_t MAX_VALUE_BYTES = 1024;

// The value of key in a uevent file's line such as "HID_NAME=Tavro Pad";
// "" when no line gives it.
std::string UeventValue(const fs::path& uevent, const std::string& key) {
    std::ifstream file(uevent, std::ios::binary);
    std::string head(MAX_UEVENT_BYTES, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(file.gcount()));
    std::istringstream lines(head);
    const std::string prefix = key + "=";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0) {
            return line.substr(prefix.size(), MAX_VALUE_BYTES);
        }
    }
    return {};
}

// The port type the serial core gives in sysfs; nothing when it gives none.
std::optional<int> SysfsPortType(const DeviceRoots& roots, const std::string& name) {
    std::ifstream file(fs::path(roots.sys) / "class/tty" / name / "type");
    int type = 0;
    if (file >> type) {
        return type;
    }
    return std::nullopt;
}

// A ttyS node has hardware behind it unless the serial core calls its type
// unknown. sysfs says so without opening the port; without sysfs the port
// is asked (TIOCGSERIAL), and a tty that cannot tell, such as a
// pseudo-terminal, counts as there. A file that is no tty never does.
bool HasHardware(const DeviceRoots& roots, const std::string& name, const std::string& node) {
    if (const std::optional<int> type = SysfsPortType(roots, name)) {
        return *type != PORT_UNKNOWN;
    }
    const int descriptor = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        // Refused or held by another: a port is there. A ttyS without a
        // UART fails with EIO or ENXIO.
        return errno == EACCES || errno == EPERM || errno == EBUSY;
    }
    serial_struct info{};
    const bool there = ioctl(descriptor, TIOCGSERIAL, &info) == 0 ? info.type != PORT_UNKNOWN : isatty(descriptor) != 0;
    close(descriptor);
    return there;
}

}  // namespace

std::vector<HidrawDevice> FindHidrawDevices(const DeviceRoots& roots) {
    std::vector<HidrawDevice> devices;
    const fs::path class_directory = fs::path(roots.sys) / platform::HIDRAW_CLASS_DIRECTORY;
    for (const std::string& name : platform::HidrawNames(roots.sys).value_or(std::vector<std::string>{})) {
        HidrawDevice device;
        device.node = (fs::path(roots.dev) / name).string();
        const fs::path uevent = class_directory / name / "device/uevent";
        unsigned bus = 0;
        unsigned vendor = 0;
        unsigned product = 0;
        if (std::sscanf(UeventValue(uevent, "HID_ID").c_str(), "%x:%x:%x", &bus, &vendor, &product) == 3) {
            device.vendor_id = static_cast<uint16_t>(vendor);
            device.product_id = static_cast<uint16_t>(product);
        }
        device.name = UeventValue(uevent, "HID_NAME");
        device.accessible = Accessible(device.node);
        devices.push_back(device);
    }
    return devices;
}

std::vector<SerialPortEntry> FindSerialPorts(const DeviceRoots& roots) {
    std::vector<SerialPortEntry> ports;
    const std::vector<std::string> names =
        platform::NumberedNames(roots.dev, platform::TTYS_NAME_PREFIX).value_or(std::vector<std::string>{});
    for (const std::string& name : names) {
        const std::string node = (fs::path(roots.dev) / name).string();
        if (HasHardware(roots, name, node)) {
            ports.push_back({node, "", Accessible(node)});
        }
    }
    std::vector<SerialPortEntry> adapters;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(roots.dev) / "serial/by-id", error)) {
        std::error_code ignored;
        const std::string target = fs::weakly_canonical(entry.path(), ignored).string();
        adapters.push_back({entry.path().string(), target, Accessible(entry.path().string())});
    }
    std::sort(adapters.begin(), adapters.end(),
              [](const SerialPortEntry& a, const SerialPortEntry& b) { return a.path < b.path; });
    ports.insert(ports.end(), adapters.begin(), adapters.end());
    return ports;
}

}  // namespace tavro_tool
