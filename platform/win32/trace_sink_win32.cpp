// Trace lines on Windows: the standard error handle (a console program's, or
// one redirected to a file; a program without one writes nothing), the
// debugger's output (OutputDebugStringW, which DebugView shows) or a file.

#include <windows.h>
#include <sddl.h>

#include <string>

#include "platform/never_destroyed.h"
#include "platform/trace_sink.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

// The longest line, in UTF-16 units, that the debugger's output takes.
constexpr int LONGEST_DEBUG_LINE = 4096;

class HandleSink final : public TraceSink {
public:
    explicit HandleSink(HANDLE handle) : file(handle) {}
    void WriteLine(const char* line, size_t length) override {
        DWORD written = 0;
        WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
    }

private:
    HANDLE file;
};

// The handle is asked for at each line: a program may get its console after
// the trace began.
class StandardErrorSink final : public TraceSink {
public:
    void WriteLine(const char* line, size_t length) override {
        const HANDLE standard_error = GetStdHandle(STD_ERROR_HANDLE);
        if (standard_error != nullptr && standard_error != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(standard_error, line, static_cast<DWORD>(length), &written, nullptr);
        }
    }
};

// In a fixed buffer, so that a traced capture allocates nothing for it.
class DebuggerSink final : public TraceSink {
public:
    void WriteLine(const char* line, size_t length) override {
        wchar_t wide[LONGEST_DEBUG_LINE + 1];
        const int count = MultiByteToWideChar(CP_UTF8, 0, line, static_cast<int>(length), wide, LONGEST_DEBUG_LINE);
        if (count > 0) {
            wide[count] = L'\0';
            OutputDebugStringW(wide);
        }
    }
};

// An access list that grants the process's user alone full access, as
// security descriptor text; "" when the user cannot be had.
std::wstring OwnerOnlyDescriptor() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    alignas(TOKEN_USER) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    wchar_t* sid_text = nullptr;
    const bool found = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
                       ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid_text);
    CloseHandle(token);
    if (!found) {
        return {};
    }
    std::wstring descriptor = std::wstring(L"D:P(A;;FA;;;") + sid_text + L")";
    LocalFree(sid_text);
    return descriptor;
}

// The trace tells of one user's device use: a file it creates grants that
// user alone access, and inherits no other account's.
HANDLE CreateOwnerOnlyFile(const std::wstring& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring descriptor_text = OwnerOnlyDescriptor();
    if (descriptor_text.empty() ||
        !ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor_text.c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        return INVALID_HANDLE_VALUE;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // FILE_APPEND_DATA alone: each write lands whole at the file's end.
    const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    LocalFree(descriptor);
    return file;
}

TraceSink* OpenFileSink(const std::string& path) {
    std::wstring wide_path;
    if (!WideOf(path, wide_path)) {
        return nullptr;
    }
    const HANDLE file = CreateOwnerOnlyFile(wide_path);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    static NeverDestroyed<HandleSink> file_sink(file);
    return &file_sink.value;
}

}  // namespace

TraceSink* OpenTraceSink(const std::string& target) {
    if (target == "stderr") {
        static NeverDestroyed<StandardErrorSink> standard_error;
        return &standard_error.value;
    }
    if (target == "debug" || target == "syslog") {
        static NeverDestroyed<DebuggerSink> debugger;
        return &debugger.value;
    }
    return OpenFileSink(target);
}

}  // namespace platform
