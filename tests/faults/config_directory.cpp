/*
 * Makes a uniquely named directory under the system's temporary one and hands its path to the
 * config-file helpers.
 */
#include "config_directory.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "config_file.h"

namespace fault_test {

ConfigDirectory::ConfigDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavro-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so path is taken from pattern only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("no temporary directory for the configuration");
    }
    path = pattern;
}

ConfigDirectory::~ConfigDirectory() {
    std::error_code ignored;
    // The error_code overload keeps file system errors from throwing out of the destructor.
    std::filesystem::remove_all(path, ignored);
}

void ConfigDirectory::Write(const std::string& xml) const { testing_support::WriteConfigFile(path, xml); }

void ConfigDirectory::Remove() const { testing_support::RemoveConfigFile(path); }

}  // namespace fault_test
