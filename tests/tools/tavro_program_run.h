#pragma once

// Runs the tavro program and takes what it printed.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace tavro_tool {

// The exit status of "tavro arguments", its stdout and stderr in output;
// -1 when it did not run or did not exit. runner, when given, is a command
// that runs tavro (setpriv with its options, to run it as another user).
inline int RunTavroProgram(const std::string& arguments, std::string& output, const std::string& runner = "") {
    const std::string command = runner + " '" + TAVRO_EXECUTABLE + "' " + arguments + " 2>&1";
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

// tavro running beside the test, its stdout and stderr read through a pipe;
// killed if it still runs when this goes away.
class TavroProcess {
public:
    TavroProcess() = default;
    ~TavroProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (output_pipe >= 0) {
            close(output_pipe);
        }
    }
    TavroProcess(const TavroProcess&) = delete;
    TavroProcess& operator=(const TavroProcess&) = delete;

    bool Start(const std::vector<std::string>& arguments) {
        int ends[2];
        if (pipe(ends) != 0) {
            return false;
        }
        std::vector<std::string> words = {TAVRO_EXECUTABLE};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            dup2(ends[1], STDOUT_FILENO);
            dup2(ends[1], STDERR_FILENO);
            close(ends[0]);
            close(ends[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(ends[1]);
        output_pipe = ends[0];
        return pid > 0;
    }

    // Reads what it prints until part appears; false when it ended first or
    // the bound passed.
    bool WaitForOutput(const std::string& part, std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (output.find(part) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) {
                return false;
            }
        }
        return true;
    }

    void Signal(int number) { kill(pid, number); }

    // Stops reading, as a reader that went away: tavro's next write to its
    // output meets a broken pipe.
    void CloseOutput() {
        close(output_pipe);
        output_pipe = -1;
    }

    // Reads the rest and waits for the end within bound: the exit status, or
    // -1 when it did not exit by itself.
    int Wait(std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (output_pipe < 0 || left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) {
                break;
            }
        }
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& Output() const { return output; }

private:
    pid_t pid = -1;
    int output_pipe = -1;
    std::string output;

    // False at the end of the output or when nothing came within timeout_ms.
    bool ReadSome(int timeout_ms) {
        pollfd ready{output_pipe, POLLIN, 0};
        if (poll(&ready, 1, timeout_ms) <= 0) {
            return false;
        }
        char buffer[512];
        const ssize_t n = read(output_pipe, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        output.append(buffer, static_cast<size_t>(n));
        return true;
    }
};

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
