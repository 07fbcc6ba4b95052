#pragma once

// A fresh directory for one test's configuration file, so that tests whose
// drivers read their file there can run side by side. Removed with what it
// holds when the object goes.

#include <string>

namespace fault_test {

class ConfigDirectory {
public:
    ConfigDirectory();
    ~ConfigDirectory();
    ConfigDirectory(const ConfigDirectory&) = delete;
    ConfigDirectory& operator=(const ConfigDirectory&) = delete;

    const std::string& Path() const { return path; }
    // Writes the configuration file (TAVRO_CONFIG_FILE_NAME) with this
    // content.
    void Write(const std::string& xml) const;
    void Remove() const;

private:
    std::string path;
};

}  // namespace fault_test
