#pragma once

// Runs the tavro program and takes what it printed.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tavro_tool {

// The exit status of "tavro arguments", its stdout and stderr in output;
// -1 when it did not run or did not exit.
inline int RunTavroProgram(const std::string& arguments, std::string& output) {
    const std::string command = std::string("'") + TAVRO_EXECUTABLE + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, n);
    }
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The line of text that contains part; "" when none does.
inline std::string LineWith(const std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    if (at == std::string::npos) {
        return {};
    }
    const size_t start = text.rfind('\n', at);
    const size_t end = text.find('\n', at);
    const size_t first = start == std::string::npos ? 0 : start + 1;
    return text.substr(first, end == std::string::npos ? std::string::npos : end - first);
}

}  // namespace tavro_tool
