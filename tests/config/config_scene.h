#pragma once

// What the configuration tests set up around one Pay_Open: private
// directories for the driver's configuration places and for the working
// directory, and a count of what the process holds.

#include <string>
#include <vector>

namespace config_test {

// A fresh empty directory under the system's temporary directory.
std::string MakeTemporaryDirectory();

// Removes whatever lies at path (a file, a directory tree, a FIFO, a socket,
// a symbolic link itself); nothing when nothing is there.
void RemovePath(const std::string& path);

void WriteText(const std::string& path, const std::string& text);

// Descriptors this process has open.
int OpenDescriptorCount();

// Names in directory, sorted.
std::vector<std::string> DirectoryEntries(const std::string& directory);

// A USB HID configuration with these attributes on its USBHID element.
std::string HidConfig(const std::string& usb_attributes);
// A serial configuration with these attributes on its RS232 element.
std::string SerialConfig(const std::string& rs232_attributes);

}  // namespace config_test
