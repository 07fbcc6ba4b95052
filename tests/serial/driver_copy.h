#pragma once

// The driver library copied into a fresh directory of its own and loaded
// from there: each copy is a separate driver with its own state, reading
// the interface file of its own directory, so tests can run side by side.

#include <string>

#include "tavro_opos.h"

namespace serial_test {

class DriverCopy {
public:
    DriverCopy();
    ~DriverCopy();
    DriverCopy(const DriverCopy&) = delete;
    DriverCopy& operator=(const DriverCopy&) = delete;

    const std::string& Directory() const { return directory; }
    // Points the copy's interface file at a tty.
    bool WriteSerialConfig(const std::string& device_path, int baud_rate) const;
    // Loads the copy and finds the six exports; false when any is missing.
    bool Load();

    TavroResultCode (*pay_open)(const char*, const char*) = nullptr;
    TavroResultCode (*pay_close)() = nullptr;
    TavroResultCode (*pay_get_version)(uint8_t*, int32_t*) = nullptr;
    TavroResultCode (*start_capture)(CaptureCallback, int32_t) = nullptr;
    TavroResultCode (*clear_signature)() = nullptr;
    TavroResultCode (*exit_capture)() = nullptr;

private:
    std::string directory;
    void* module = nullptr;
};

// A fresh empty directory under the system's temporary directory.
std::string MakeTemporaryDirectory();

}  // namespace serial_test
