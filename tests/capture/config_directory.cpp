/*
 * Makes a uniquely named temporary directory and removes it on destruction.
 */
#include "config_directory.h"

#include <cstdlib>
#include <filesystem>

#include "config_file.h"

namespace testing_support {

ConfigDirectory::ConfigDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavro-capture-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

ConfigDirectory::~ConfigDirectory() {
    if (!path.empty()) {
        std::error_code ignored;
        // With an error_code, a failed removal does not throw.
        std::filesystem::remove_all(path, ignored);
    }
}

void ConfigDirectory::Write(const std::string& xml) const { WriteConfigFile(path, xml); }

}  // namespace testing_support
