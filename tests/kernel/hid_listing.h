#pragma once

// Whether the operating system lists a HID device to its programs yet, or
// still: a pad the service plugged in or removed is not at once known to
// every layer above the kernel (wine's HID bus notices it a moment later).

#include <string>

namespace pad_service {

// True when a HID device with this unique name is listed and can be opened.
bool HidDeviceListed(const std::string& unique_name);

}  // namespace pad_service
