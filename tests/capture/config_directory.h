#pragma once

// A fresh directory under the temporary directory that holds one driver's
// configuration file, removed with it when the test ends: each driver of a
// test's own reads its configuration there, so that tests can run side by
// side.

#include <string>

namespace testing_support {

class ConfigDirectory {
public:
    ConfigDirectory();
    ~ConfigDirectory();
    ConfigDirectory(const ConfigDirectory&) = delete;
    ConfigDirectory& operator=(const ConfigDirectory&) = delete;

    // "" when the directory could not be made: a driver then opens nothing.
    const std::string& Path() const { return path; }
    // Writes the configuration file with this content.
    void Write(const std::string& xml) const;

private:
    std::string path;
};

}  // namespace testing_support
