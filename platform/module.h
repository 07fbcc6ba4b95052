#pragma once

// Loaded modules: where the driver library lies, and loading a library by
// path to look up its exports; reading the small files that lie beside it.

#include <cstddef>
#include <string>

namespace platform {

// Full path of the module that holds the driver's code, or "" if unknown.
std::string DriverModulePath();
// Keeps the module that holds the driver's code loaded until the process
// ends, whatever the host unloads: on Linux the library is linked so
// (-z nodelete), on Windows this pins it.
void PinDriverModule();
// The separator between a directory and a file name.
char PathSeparator();

using ModuleHandle = void*;

// nullptr when the library cannot be loaded.
ModuleHandle LoadModule(const char* path);
// nullptr when the module has no such export.
void* FindModuleSymbol(ModuleHandle module, const char* name);
void FreeModule(ModuleHandle module);

enum class FileRead {
    Read,     // content holds the whole file
    Missing,  // nothing exists at the path
    Refused,  // something is there, but not a readable regular file of at most the limit
};

// Reads a regular file of at most max_bytes whole into content. A FIFO, a
// device, a socket or a directory is refused without waiting on it. When
// refused and given, *refusal says why ("not a regular file", the system's
// error text).
FileRead ReadRegularFile(const std::string& path, size_t max_bytes, std::string& content,
                         std::string* refusal = nullptr);

}  // namespace platform
