#include <dlfcn.h>

#include "platform/module.h"

namespace platform {

std::string DriverModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DriverModulePath), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}

char PathSeparator() { return '/'; }

ModuleHandle LoadModule(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

void* FindModuleSymbol(ModuleHandle module, const char* name) { return dlsym(module, name); }

void FreeModule(ModuleHandle module) { dlclose(module); }

}  // namespace platform
