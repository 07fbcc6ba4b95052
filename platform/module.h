#pragma once

// Loaded modules: where the driver library lies, and loading a library by
// path to look up its exports.

#include <string>

namespace platform {

// Full path of the module that holds the driver's code, or "" if unknown.
std::string DriverModulePath();
// The separator between a directory and a file name.
char PathSeparator();

using ModuleHandle = void*;

// nullptr when the library cannot be loaded.
ModuleHandle LoadModule(const char* path);
// nullptr when the module has no such export.
void* FindModuleSymbol(ModuleHandle module, const char* name);
void FreeModule(ModuleHandle module);

}  // namespace platform
