#pragma once

// The devices a pad may be on: the hidraw nodes sysfs lists and the serial
// ports that are really there. The roots are arguments so that tests run
// against a tree of their own.

#include <cstdint>
#include <string>
#include <vector>

namespace tavro_tool {

struct DeviceRoots {
    std::string sys = "/sys";
    std::string dev = "/dev";
};

struct HidrawDevice {
    std::string node;  // dev/hidrawN
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    std::string name;         // the uevent's HID_NAME, as it is (at most 1024 bytes)
    bool accessible = false;  // this user may open it for reading and writing
};

struct SerialPortEntry {
    std::string path;    // dev/ttySn, or a link in dev/serial/by-id
    std::string target;  // the tty a by-id link leads to; "" for a ttyS
    bool accessible = false;
};

// In the order of the node numbers, the order in which the driver looks.
std::vector<HidrawDevice> FindHidrawDevices(const DeviceRoots& roots);

// The ttyS ports that have hardware behind them, by number, then the USB
// adapters by their by-id names.
std::vector<SerialPortEntry> FindSerialPorts(const DeviceRoots& roots);

}  // namespace tavro_tool
