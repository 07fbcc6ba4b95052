#pragma once

// The driver, loaded at run time from a path of our choosing: the driver
// reads its configuration next to the library file, so loading a copy from a
// private directory gives that copy its own configuration and its own state.

#include <memory>
#include <string>

#include "loader/driver_exports.h"
#include "platform/module.h"

namespace tavro_tool {

inline constexpr const char* DRIVER_FILE_NAME = "libTavro_OPOS.so";

class DriverLibrary {
public:
    // Loads the library at path and resolves the six exports; nullptr and a
    // message in error when that fails.
    static std::unique_ptr<DriverLibrary> Load(const std::string& path, std::string& error);
    ~DriverLibrary();
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    const driver_loader::DriverExports& Exports() const { return exports; }
    const std::string& Path() const { return path; }
    // The configuration file the driver reads: next to the library.
    std::string ConfigPath() const;

private:
    DriverLibrary(platform::ModuleHandle module, std::string library_path, driver_loader::DriverExports found);

    platform::ModuleHandle module;
    std::string path;
    driver_loader::DriverExports exports;
};

// path, or when path is empty libTavro_OPOS.so next to the tavro program,
// else in the library directory of an installed tavro (bin/../lib, or the
// multiarch directory below it), which the build tree mirrors; "" and a
// message in error when there is none.
std::string ChooseDriverPath(const std::string& path, std::string& error);

// Loads the library ChooseDriverPath(path) names.
std::unique_ptr<DriverLibrary> LoadDriver(const std::string& path, std::string& error);

}  // namespace tavro_tool
