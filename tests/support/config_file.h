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

// A directory of one test's own for its configuration file, removed with
// what it holds when the object goes: tests that each build a driver of
// their own can run at once.
class ConfigDirectory {
public:
    ConfigDirectory();
    ~ConfigDirectory();
    ConfigDirectory(const ConfigDirectory&) = delete;
    ConfigDirectory& operator=(const ConfigDirectory&) = delete;

    const std::string& Path() const { return path; }
    void Write(const std::string& xml) const { WriteConfigFile(path, xml); }
    void Remove() const { RemoveConfigFile(path); }

private:
    std::string path;
};

}  // namespace testing_support
