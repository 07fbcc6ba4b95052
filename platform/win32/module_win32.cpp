// Modules on Windows: the driver finds its own file by its file name, and
// libraries are loaded by path.

#include <windows.h>
// An old alias of FreeLibrary that would rename this layer's FreeModule.
#undef FreeModule

#include <utility>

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

namespace {

// Reads until the end of the file; a file that is larger than max_bytes,
// or grows while it is read, is refused.
FileRead ReadOpenedFile(HANDLE file, size_t max_bytes, std::string& content) {
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) ||
        static_cast<unsigned long long>(size.QuadPart) > max_bytes) {
        return FileRead::Refused;
    }
    // One byte more than the size, to see a file that grew since.
    const auto size_now = static_cast<size_t>(size.QuadPart);
    std::string text(size_now + 1, '\0');
    size_t gathered = 0;
    while (gathered < text.size()) {
        DWORD n = 0;
        if (!ReadFile(file, text.data() + gathered, static_cast<DWORD>(text.size() - gathered), &n, nullptr)) {
            return FileRead::Refused;
        }
        if (n == 0) {
            break;
        }
        gathered += n;
    }
    if (gathered > size_now) {
        return FileRead::Refused;
    }
    text.resize(gathered);
    content = std::move(text);
    return FileRead::Read;
}

}  // namespace

// A directory is refused by its attributes; a pipe, a console or a device by
// the type of the opened handle.
FileRead ReadRegularFile(const std::string& path, size_t max_bytes, std::string& content) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileRead::Missing : FileRead::Refused;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return FileRead::Refused;
    }
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return FileRead::Refused;
    }
    const FileRead result = ReadOpenedFile(file, max_bytes, content);
    CloseHandle(file);
    return result;
}

}  // namespace platform
