/*
 * Starts this same program again with its standard input and output on two pipes, then talks to it
 * line by line. The constructor keeps one end of each pipe and the process handle; reading,
 * writing, waiting and killing work on these until the destructor closes them.
 */
#include "child_process.h"

#include <vector>

namespace win32_test {

ChildProcess::ChildProcess(const std::string& arguments) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_input = nullptr;
    HANDLE child_output = nullptr;
    if (!CreatePipe(&child_input, &to_child, &inherited, 0) || !CreatePipe(&from_child, &child_output, &inherited, 0)) {
        return;
    }
    // The parent's ends must not be inherited: a child holding a copy of its own input's write end
    // would never see that input end.
    SetHandleInformation(to_child, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child, HANDLE_FLAG_INHERIT, 0);

    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    // The quotes keep a program path with spaces in one piece.
    std::string command_line = std::string("\"") + program + "\" " + arguments;
    std::vector<char> writable(command_line.begin(), command_line.end());
    writable.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_input;
    startup.hStdOutput = child_output;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (CreateProcessA(nullptr, writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
        process = started.hProcess;
        CloseHandle(started.hThread);
    }
    // With the parent's copy of the output end still open, ReadLine would wait forever after the
    // child ended.
    CloseHandle(child_input);
    CloseHandle(child_output);
}

ChildProcess::~ChildProcess() {
    // A child still running is killed, so a failed test leaves none behind.
    if (process != nullptr && WaitForExit(0) == -1) {
        Kill();
    }
    for (HANDLE handle : {process, to_child, from_child}) {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
}

// Reads byte by byte, so nothing past the line is taken from the pipe. It waits without a time
// limit, and an empty line looks the same as the end.
std::string ChildProcess::ReadLine() {
    std::string line;
    char c = 0;
    DWORD count = 0;
    while (ReadFile(from_child, &c, 1, &count, nullptr) && count == 1 && c != '\n') {
        if (c != '\r') {
            line += c;
        }
    }
    return line;
}

void ChildProcess::WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(to_child, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Waits for the process to be gone, so its handles are closed on return; WaitForExit then gives 9.
void ChildProcess::Kill() {
    TerminateProcess(process, 9);
    WaitForSingleObject(process, INFINITE);
}

// Also -1 when the child never started, as waiting on a null handle fails.
long ChildProcess::WaitForExit(DWORD timeout_ms) {
    if (WaitForSingleObject(process, timeout_ms) != WAIT_OBJECT_0) {
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return static_cast<long>(code);
}

}  // namespace win32_test
