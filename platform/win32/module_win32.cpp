// Modules on Windows: the driver finds its own file by its file name, and
// libraries are loaded by path.

#include <windows.h>
// An old alias of FreeLibrary that would rename this layer's FreeModule.
#undef FreeModule

#include "platform/module.h"

namespace platform {

namespace {

constexpr const char* DRIVER_FILE_NAME = "Tavro_OPOS.dll";
constexpr DWORD MODULE_PATH_CAPACITY = MAX_PATH;

}  // namespace

// Without a module of that name (the driver compiled into a program, or a
// renamed library) the system gives the program's own path.
std::string DriverModulePath() {
    char path[MODULE_PATH_CAPACITY] = {};
    const DWORD length = GetModuleFileNameA(GetModuleHandleA(DRIVER_FILE_NAME), path, MODULE_PATH_CAPACITY);
    if (length == 0 || length >= MODULE_PATH_CAPACITY) {
        return {};
    }
    return std::string(path, length);
}

char PathSeparator() { return '\\'; }

ModuleHandle LoadModule(const char* path) { return LoadLibraryA(path); }

void* FindModuleSymbol(ModuleHandle module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void FreeModule(ModuleHandle module) { FreeLibrary(static_cast<HMODULE>(module)); }

}  // namespace platform
