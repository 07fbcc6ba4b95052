#pragma once

// The driver DLL a test runs against: the copy named by TAVRO_TEST_DRIVER,
// loaded from its own directory, where its configuration file lies.

#include <string>

#include "loader/driver_exports.h"

namespace win32_test {

class DriverUnderTest {
public:
    DriverUnderTest();
    ~DriverUnderTest();
    DriverUnderTest(const DriverUnderTest&) = delete;
    DriverUnderTest& operator=(const DriverUnderTest&) = delete;

    // False when the DLL could not be loaded or lacks an export.
    bool Loaded() const { return module != nullptr; }
    const std::string& Path() const { return path; }
    const driver_loader::DriverExports& operator*() const { return exports; }
    const driver_loader::DriverExports* operator->() const { return &exports; }

private:
    std::string path;
    platform::ModuleHandle module = nullptr;
    driver_loader::DriverExports exports;
};

}  // namespace win32_test
