#include "pad/driver_library.h"

#include <dlfcn.h>

#include <filesystem>

namespace tavro_tool {

std::unique_ptr<DriverLibrary> DriverLibrary::Load(const std::string& path, std::string& error) {
    // An absolute path, so that dlopen takes this very file and the driver
    // finds its configuration beside it.
    std::error_code ignored;
    const std::string absolute = std::filesystem::absolute(path, ignored).string();
    const platform::ModuleHandle module = platform::LoadModule(absolute.c_str());
    if (module == nullptr) {
        // LoadModule is dlopen here, so dlerror tells why it failed.
        const char* reason = dlerror();
        error = "could not load the driver library " + absolute + (reason != nullptr ? std::string(": ") + reason : "");
        return nullptr;
    }
    driver_loader::DriverExports exports;
    const char* missing_name = nullptr;
    if (!driver_loader::FindDriverExports(module, exports, &missing_name)) {
        error = std::string("the driver library has no export ") + missing_name;
        platform::FreeModule(module);
        return nullptr;
    }
    return std::unique_ptr<DriverLibrary>(new DriverLibrary(module, absolute, exports));
}

DriverLibrary::DriverLibrary(platform::ModuleHandle loaded_module, std::string library_path,
                             driver_loader::DriverExports found)
    : module(loaded_module), path(std::move(library_path)), exports(found) {}

DriverLibrary::~DriverLibrary() { platform::FreeModule(module); }

std::string DriverLibrary::ConfigPath() const {
    return (std::filesystem::path(path).parent_path() / TAVRO_CONFIG_FILE_NAME).string();
}

namespace {

// The library next to the program, else in the library directory of the
// installed layout, found from the program's own place. The build tree
// mirrors that layout, so the same rule finds the build's library there.
// The directory is given with its links resolved, so that messages name
// the directory the library and its configuration really are in.
std::string DefaultDriverPath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    const std::filesystem::path directories[] = {program.parent_path(), program.parent_path() / TAVRO_BIN_TO_LIB_DIR};
    for (const std::filesystem::path& directory : directories) {
        if (std::filesystem::exists(directory / DRIVER_FILE_NAME, error)) {
            const std::filesystem::path real = std::filesystem::weakly_canonical(directory, error);
            return ((error ? directory : real) / DRIVER_FILE_NAME).string();
        }
    }
    return {};
}

}  // namespace

std::string ChooseDriverPath(const std::string& path, std::string& error) {
    const std::string chosen = path.empty() ? DefaultDriverPath() : path;
    if (chosen.empty()) {
        error = std::string("no ") + DRIVER_FILE_NAME + " next to tavro or in " + TAVRO_BIN_TO_LIB_DIR +
                " from there; name one with --driver PATH";
    }
    return chosen;
}

std::unique_ptr<DriverLibrary> LoadDriver(const std::string& path, std::string& error) {
    const std::string chosen = ChooseDriverPath(path, error);
    return chosen.empty() ? nullptr : DriverLibrary::Load(chosen, error);
}

}  // namespace tavro_tool
