/*
 * Loads a driver DLL for the lifetime of one object and resolves its exports. Both constructors
 * settle the path and then call Load, which leaves the module either null or complete with its
 * exports; the destructor closes the pad, unloads the DLL and deletes what was made on disk.
 */
#include "driver_under_test.h"

#include <process.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace win32_test {

namespace {

constexpr const char* CONFIG_FILE_NAME = "cfg_TavroPad_Interface.xml";
constexpr const char* DRIVER_FILE_NAME = "Tavro_OPOS.dll";

std::string FreshTemporaryDirectory() {
    static int made = 0;
    // The process id separates concurrent test programs, the counter the objects within one.
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("tavro-" + std::to_string(_getpid()) + "-" + std::to_string(++made));
    std::filesystem::create_directories(directory);
    return directory.string();
}

}  // namespace

DriverUnderTest::DriverUnderTest() {
    const char* named = std::getenv("TAVRO_TEST_DRIVER");
    path = named != nullptr ? named : "";
    Load();
}

DriverUnderTest::DriverUnderTest(const std::string& configuration) : own_directory(FreshTemporaryDirectory()) {
    const std::filesystem::path directory(own_directory);
    std::error_code error;
    // A failed copy does not throw; it shows later as Loaded() being false.
    std::filesystem::copy_file(TAVRO_BUILT_DRIVER, directory / DRIVER_FILE_NAME, error);
    std::ofstream(directory / CONFIG_FILE_NAME) << configuration;
    path = (directory / DRIVER_FILE_NAME).string();
    Load();
}

void DriverUnderTest::Load() {
    module = path.empty() ? nullptr : platform::LoadModule(path.c_str());
    if (module != nullptr && !driver_loader::FindDriverExports(module, exports)) {
        platform::FreeModule(module);
        module = nullptr;
    }
}

DriverUnderTest::~DriverUnderTest() {
    if (module != nullptr) {
        exports.pay_close();
        platform::FreeModule(module);
    }
    // Only after the unload, since Windows does not delete a DLL that is still mapped. A DLL named
    // by the environment stays.
    if (!own_directory.empty()) {
        std::error_code error;
        std::filesystem::remove_all(own_directory, error);
    }
}

}  // namespace win32_test
