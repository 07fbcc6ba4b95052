/*
 * Writes and removes the driver's configuration file in a directory the caller names, finds the
 * directory of the running program, and gives a test a temporary directory that lasts as long as
 * its ConfigDirectory object.
 */
#include "config_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "platform/module.h"
#include "tavro_opos.h"

namespace testing_support {

// The system's word for where the driver's code lies, which in a test
// program is the program's own file.
std::string ProgramDirectory() {
    const std::string program = platform::DriverModulePath();
    const size_t separator = program.rfind(platform::PathSeparator());
    return separator == std::string::npos ? std::string(".") : program.substr(0, separator);
}

void WriteConfigFile(const std::string& directory, const std::string& xml) {
    std::ofstream(directory + "/" TAVRO_CONFIG_FILE_NAME) << xml;
}

void RemoveConfigFile(const std::string& directory) { std::remove((directory + "/" TAVRO_CONFIG_FILE_NAME).c_str()); }

ConfigDirectory::ConfigDirectory() {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
        const std::filesystem::path candidate = base / ("tavro-test-" + std::to_string(random()));
        // False means the name is already taken, so another is tried; a real failure throws, which
        // keeps the loop from spinning.
        if (std::filesystem::create_directory(candidate)) {
            path = candidate.string();
            return;
        }
    }
}

ConfigDirectory::~ConfigDirectory() {
    // With an error code given, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace testing_support
