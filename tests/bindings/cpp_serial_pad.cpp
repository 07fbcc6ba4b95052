// The serial link: the real driver, copied into a directory of these tests'
// own that LD_LIBRARY_PATH puts first, talks to padsim on a
// pseudo-terminal; padsim writes the configuration there.

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "cpp_simulated_pad.h"

namespace cpp_wrapper_test {
namespace {

pid_t padsim = -1;
// padsim's output, kept open while it runs so that it may go on writing.
FILE* padsim_output = nullptr;

void StopPadsim() {
    if (padsim > 0) {
        kill(padsim, SIGTERM);
        waitpid(padsim, nullptr, 0);
        std::fclose(padsim_output);
        padsim = -1;
    }
}

// The directory of the driver the program loaded: the copy, or the tests
// would change the configuration of the build's own driver.
std::string LoadedDriverDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Pay_Open), &info) == 0 || info.dli_fname == nullptr) {
        throw std::runtime_error("the driver's path is not known");
    }
    const std::string path = info.dli_fname;
    const std::string directory = path.substr(0, path.rfind('/'));
    if (directory != TAVRO_SERIAL_DRIVER_DIR) {
        throw std::runtime_error("the driver was loaded from " + path + ", not from " TAVRO_SERIAL_DRIVER_DIR);
    }
    return directory;
}

// Starts padsim and waits for its line saying it serves.
void StartPadsim(const std::string& arguments) {
    int output[2];
    if (pipe(output) != 0) {
        throw std::runtime_error("no pipe for padsim");
    }
    padsim = fork();
    if (padsim == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        execl("/bin/sh", "sh", "-c", ("exec " TAVRO_PADSIM " " + arguments).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    padsim_output = fdopen(output[0], "r");
    char line[256];
    if (std::fgets(line, sizeof line, padsim_output) == nullptr) {
        throw std::runtime_error("padsim ended without serving");
    }
}

}  // namespace

tavro::Link TestLink() { return tavro::Link::Rs232; }
tavro::Link UnconfiguredLink() { return tavro::Link::UsbHid; }
const char* LinkName() { return "RS232"; }
std::string DriverPath() { return LoadedDriverDirectory() + "/libTavro_OPOS.so"; }

void ServePad(bool refusing) {
    StopPadsim();
    static const bool stops_at_exit = std::atexit(StopPadsim) == 0;
    static_cast<void>(stops_at_exit);
    StartPadsim("--serial --baud 115200 --write-config " + LoadedDriverDirectory() +
                (refusing ? " --refuse start=E1 --refuse clear=EC" : ""));
}

}  // namespace cpp_wrapper_test
