#pragma once

// The driver library copied into a fresh directory of its own and loaded
// from there: each copy is a separate driver with its own state, reading
// the interface file of its own directory, so tests can run side by side.
// The six exports (pay_open and the others) are its members once Load has
// found them.

#include <string>

#include "loader/driver_exports.h"
#include "platform/module.h"

namespace serial_test {

class DriverCopy : public driver_loader::DriverExports {
public:
    DriverCopy();
    ~DriverCopy();
    DriverCopy(const DriverCopy&) = delete;
    DriverCopy& operator=(const DriverCopy&) = delete;

    const std::string& Directory() const { return directory; }
    std::string LibraryPath() const;
    // Points the copy's interface file at a tty.
    bool WriteSerialConfig(const std::string& device_path, int baud_rate) const;
    // Loads the copy and finds the six exports; false when any is missing.
    bool Load();

private:
    std::string directory;
    platform::ModuleHandle module = nullptr;
};

// A fresh empty directory under the system's temporary directory.
std::string MakeTemporaryDirectory();

}  // namespace serial_test
