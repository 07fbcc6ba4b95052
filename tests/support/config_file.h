#pragma once

#include <string>

namespace testing_support {

// The directory of the running test program: where the driver compiled into
// it looks for its configuration file.
std::string ProgramDirectory();

// Writes the configuration file (TAVRO_CONFIG_FILE_NAME) with this content
// into directory.
void WriteConfigFile(const std::string& directory, const std::string& xml);
void RemoveConfigFile(const std::string& directory);

}  // namespace testing_support
