// The environment as the process keeps it, read with the wide call: a host
// that set a variable with SetEnvironmentVariableW is seen, and a value
// outside the ANSI code page is not lost.

#include <windows.h>

#include <string>

#include "platform/environment.h"
#include "platform/win32/wide_text.h"

namespace platform {

std::optional<std::string> EnvironmentVariable(const char* name) {
    std::wstring wide_name;
    if (!WideOf(name, wide_name)) {
        return std::nullopt;
    }
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            return Utf8Of(value);
        }
        value.resize(length);
    }
}

}  // namespace platform
