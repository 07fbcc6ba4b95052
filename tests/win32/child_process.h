#pragma once

// Another run of this test program, with its standard input and output on
// pipes, for tests across processes.

#include <windows.h>

#include <string>

namespace win32_test {

class ChildProcess {
public:
    // Starts this program again with the arguments.
    explicit ChildProcess(const std::string& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return process != nullptr; }
    // The next line the child writes, without its end; "" when it ended.
    std::string ReadLine();
    void WriteLine(const std::string& line);
    // Ends it at once, as a crash or the task manager would.
    void Kill();
    // The exit code, or -1 when it has not ended within timeout_ms.
    long WaitForExit(DWORD timeout_ms);

private:
    HANDLE process = nullptr;
    HANDLE to_child = nullptr;
    HANDLE from_child = nullptr;
};

}  // namespace win32_test
