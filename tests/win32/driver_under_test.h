#pragma once

// The driver DLL a test runs against, loaded from a directory of its own,
// where its configuration file lies: the copy named by TAVRO_TEST_DRIVER,
// or a fresh copy of the built DLL with a configuration given here.

#include <string>

#include "loader/driver_exports.h"

namespace win32_test {

class DriverUnderTest {
public:
    // The copy in TAVRO_TEST_DRIVER.
    DriverUnderTest();
    // A copy of the built DLL (TAVRO_BUILT_DRIVER) in a fresh temporary
    // directory, beside a configuration file with this content. The loaded
    // copy stays until the process ends; a later one removes the directory.
    explicit DriverUnderTest(const std::string& configuration);
    ~DriverUnderTest();
    DriverUnderTest(const DriverUnderTest&) = delete;
    DriverUnderTest& operator=(const DriverUnderTest&) = delete;

    // False when the DLL could not be loaded or lacks an export.
    bool Loaded() const { return module != nullptr; }
    const std::string& Path() const { return path; }
    const driver_loader::DriverExports& operator*() const { return exports; }
    const driver_loader::DriverExports* operator->() const { return &exports; }

private:
    void Load();

    std::string path;
    // The temporary directory this object made, if any.
    std::string own_directory;
    platform::ModuleHandle module = nullptr;
    driver_loader::DriverExports exports;
};

}  // namespace win32_test
