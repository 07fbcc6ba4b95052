/*
 * Finds the driver library, loads it and hands out its exports as typed function pointers.
 * LoadDriver runs the whole path: ChooseDriverPath takes the named file or the default one, and
 * Load opens it and resolves the exports. The DriverLibrary that comes back owns the handle, so
 * the function pointers hold only as long as it lives.
 */
#include "driver_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <vector>

namespace tavro_tool {
namespace {

// Function is deduced from the field passed in. dlsym knows no types, so the field's declared
// signature must match the export's; a mismatch would show only when it is called.
template <typename Function>
bool Resolve(void* handle, const char* name, Function& function, std::string& error) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        error = std::string("the driver library has no export ") + name;
        return false;
    }
    function = reinterpret_cast<Function>(symbol);
    return true;
}

// Stops at the first export that is missing, and error names that one.
bool ResolveAll(void* handle, DriverFunctions& functions, std::string& error) {
    return Resolve(handle, "Pay_Open", functions.Pay_Open, error) &&
           Resolve(handle, "Pay_GetVersion", functions.Pay_GetVersion, error) &&
           Resolve(handle, "Pay_Close", functions.Pay_Close, error) &&
           Resolve(handle, "Tavro_StartCapture", functions.Tavro_StartCapture, error) &&
           Resolve(handle, "Tavro_ClearSignature", functions.Tavro_ClearSignature, error) &&
           Resolve(handle, "Tavro_ExitCapture", functions.Tavro_ExitCapture, error);
}

}  // namespace

std::unique_ptr<DriverLibrary> DriverLibrary::Load(const std::string& path, std::string& error) {
    // An absolute path, so that dlopen takes this very file and the driver
    // finds its configuration beside it.
    std::error_code ignored;
    const std::string absolute = std::filesystem::absolute(path, ignored).string();
    // RTLD_NOW makes unresolved functions fail here, not in the middle of a later call; RTLD_LOCAL
    // keeps the driver's symbols from serving libraries loaded afterwards.
    void* handle = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* reason = dlerror();
        error = "could not load the driver library " + absolute + (reason != nullptr ? std::string(": ") + reason : "");
        return nullptr;
    }
    DriverFunctions functions{};
    if (!ResolveAll(handle, functions, error)) {
        // No DriverLibrary owns the handle yet, so it has to be closed by hand.
        dlclose(handle);
        return nullptr;
    }
    return std::unique_ptr<DriverLibrary>(new DriverLibrary(handle, absolute, functions));
}

DriverLibrary::DriverLibrary(void* library_handle, std::string library_path, DriverFunctions resolved)
    : handle(library_handle), path(std::move(library_path)), functions(resolved) {}

// Load builds the object only after dlopen succeeded, so handle is not null.
DriverLibrary::~DriverLibrary() { dlclose(handle); }

std::string DriverLibrary::ConfigPath() const {
    return (std::filesystem::path(path).parent_path() / CONFIG_FILE_NAME).string();
}

std::string DefaultDriverPath() {
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    // The link names the running program itself, whatever the working directory. If it cannot be
    // read, only the build directory is tried.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        candidates.push_back(program.parent_path() / DRIVER_FILE_NAME);
    }
    candidates.push_back(std::filesystem::path(TAVRO_BUILD_LIB_DIR) / DRIVER_FILE_NAME);
    for (const std::filesystem::path& candidate : candidates) {
        if (std::filesystem::exists(candidate, error)) {
            return candidate.string();
        }
    }
    return {};
}

std::string ChooseDriverPath(const std::string& path, std::string& error) {
    // A named path is not checked for existence here; Load reports it when it cannot be opened.
    const std::string chosen = path.empty() ? DefaultDriverPath() : path;
    if (chosen.empty()) {
        error = std::string("no ") + DRIVER_FILE_NAME + " next to tavro or in " + TAVRO_BUILD_LIB_DIR +
                "; name one with --driver PATH";
    }
    return chosen;
}

std::unique_ptr<DriverLibrary> LoadDriver(const std::string& path, std::string& error) {
    const std::string chosen = ChooseDriverPath(path, error);
    // error is filled by whichever of the two steps failed.
    return chosen.empty() ? nullptr : DriverLibrary::Load(chosen, error);
}

}  // namespace tavro_tool
