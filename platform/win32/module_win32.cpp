// Modules on Windows: the driver finds its own file by the address of its
// code, and libraries are loaded by path. Paths travel in UTF-8 and meet the system
// in UTF-16, so that no name outside the ANSI code page and no path longer
// than MAX_PATH is lost on the way.

#include <windows.h>
// An old alias of FreeLibrary that would rename this layer's FreeModule.
#undef FreeModule

#include <string>

#include "platform/bounded_read.h"
#include "platform/module.h"
#include "platform/system_error.h"
#include "platform/win32/wide_text.h"

namespace platform {

namespace {

// The longest path the system's wide calls take.
constexpr size_t LONGEST_PATH = 32768;

// A full path longer than MAX_PATH reaches the file system only behind the
// \\?\ prefix; a relative path or one that has the prefix stays as it is.
std::wstring ExtendedLengthPath(const std::wstring& path) {
    if (path.size() < MAX_PATH || path.rfind(L"\\\\?\\", 0) == 0) {
        return path;
    }
    if (path.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + path.substr(2);
    }
    const bool drive_path = path.size() > 2 && path[1] == L':' && path[2] == L'\\';
    return drive_path ? L"\\\\?\\" + path : path;
}

}  // namespace

// The module that holds this function's code: each copy of the DLL finds
// its own file, however many copies are loaded and whatever they are named
// (the driver compiled into a program finds the program). The buffer grows
// until the path fits; a path that cannot be had whole is "".
std::string DriverModulePath() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&DriverModulePath), &module)) {
        return {};
    }
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return Utf8Of(path);
        }
        if (path.size() >= LONGEST_PATH) {
            return {};
        }
        path.resize(path.size() * 2);
    }
}

void PinDriverModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&PinDriverModule), &module);
}

char PathSeparator() { return '\\'; }

// The path in UTF-8, as Java hands it on, meets the system in UTF-16.
ModuleHandle LoadModule(const char* path) {
    std::wstring wide_path;
    if (path == nullptr || !WideOf(path, wide_path)) {
        return nullptr;
    }
    return LoadLibraryW(ExtendedLengthPath(wide_path).c_str());
}

void* FindModuleSymbol(ModuleHandle module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void FreeModule(ModuleHandle module) { FreeLibrary(static_cast<HMODULE>(module)); }

namespace {

// A file on a disk only.
FileRead ReadOpenedFile(HANDLE file, size_t max_bytes, std::string& content, std::string* refusal) {
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) || size.QuadPart < 0) {
        if (refusal != nullptr) {
            *refusal = "not a file on a disk";
        }
        return FileRead::Refused;
    }
    const auto read_chunk = [file](char* buffer, size_t count) -> long long {
        DWORD n = 0;
        if (!ReadFile(file, buffer, static_cast<DWORD>(count), &n, nullptr)) {
            return -1;
        }
        return n;
    };
    return ReadFileOfSize(static_cast<unsigned long long>(size.QuadPart), max_bytes, read_chunk, content, refusal);
}

}  // namespace

// A directory is refused by its attributes; a pipe, a console or a device by
// the type of the opened handle.
FileRead ReadRegularFile(const std::string& path, size_t max_bytes, std::string& content, std::string* refusal) {
    const auto refuse = [refusal](const std::string& why) {
        if (refusal != nullptr) {
            *refusal = why;
        }
        return FileRead::Refused;
    };
    std::wstring wide_path;
    if (!WideOf(path, wide_path)) {
        return refuse("the path is not valid UTF-8");
    }
    wide_path = ExtendedLengthPath(wide_path);
    const DWORD attributes = GetFileAttributesW(wide_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return FileRead::Missing;
        }
        return refuse(SystemErrorText(static_cast<int>(error)));
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return refuse("a directory, not a file");
    }
    const HANDLE file = CreateFileW(wide_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return refuse(LastSystemErrorText());
    }
    const FileRead result = ReadOpenedFile(file, max_bytes, content, refusal);
    CloseHandle(file);
    return result;
}

}  // namespace platform
