/*
 * Loads the driver DLL for a test, either from a path in the environment or from a fresh temporary
 * directory holding a copy and its configuration. Both constructors settle the path first and then
 * share one load step, which leaves a null module on failure instead of throwing. Making a fresh
 * directory first sweeps away those of ended processes.
 */
#include "driver_under_test.h"

#include <process.h>
#include <windows.h>
// An old alias of FreeLibrary that would rename the loader's FreeModule.
#undef FreeModule

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace win32_test {

namespace {

constexpr const char* CONFIG_FILE_NAME = "cfg_TavroPad_Interface.xml";
constexpr const char* DRIVER_FILE_NAME = "Tavro_OPOS.dll";

bool ProcessRuns(unsigned process_id) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, process_id);
    if (process == nullptr) {
        return false;
    }
    // A process handle is signalled once its process ends, so a zero wait that times out means it
    // still runs.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

// A copy of the DLL stays loaded, and so on disk, until its process ends:
// the directories of earlier runs whose process has ended go now.
void RemoveDirectoriesOfEndedRuns() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), error)) {
        unsigned process_id = 0;
        unsigned number = 0;
        const std::string name = entry.path().filename().string();
        // sscanf accepts trailing text and leading zeros, so the name is rebuilt and compared:
        // "tavro-12-3" passes, "tavro-12-3x" and "tavro-012-3" are left alone.
        if (std::sscanf(name.c_str(), "tavro-%u-%u", &process_id, &number) == 2 &&
            name == "tavro-" + std::to_string(process_id) + "-" + std::to_string(number) && !ProcessRuns(process_id)) {
            std::filesystem::remove_all(entry.path(), error);
        }
    }
}

std::string FreshTemporaryDirectory() {
    RemoveDirectoriesOfEndedRuns();
    static int made = 0;
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("tavro-" + std::to_string(_getpid()) + "-" + std::to_string(++made));
    std::filesystem::create_directories(directory);
    return directory.string();
}

}  // namespace

DriverUnderTest::DriverUnderTest() {
    const char* named = std::getenv("TAVRO_TEST_DRIVER");
    path = named != nullptr ? named : "";
    Load();
}

DriverUnderTest::DriverUnderTest(const std::string& configuration) : own_directory(FreshTemporaryDirectory()) {
    const std::filesystem::path directory(own_directory);
    std::error_code error;
    std::filesystem::copy_file(TAVRO_BUILT_DRIVER, directory / DRIVER_FILE_NAME, error);
    // The temporary stream closes at the end of this statement, so the configuration is on disk
    // before the DLL loads.
    std::ofstream(directory / CONFIG_FILE_NAME) << configuration;
    path = (directory / DRIVER_FILE_NAME).string();
    Load();
}

void DriverUnderTest::Load() {
    module = path.empty() ? nullptr : platform::LoadModule(path.c_str());
    // A missing export unloads the module again, so a non-null module implies usable exports.
    if (module != nullptr && !driver_loader::FindDriverExports(module, exports)) {
        platform::FreeModule(module);
        module = nullptr;
    }
}

DriverUnderTest::~DriverUnderTest() {
    if (module != nullptr) {
        // Must precede FreeModule, since the function lies in the module.
        exports.pay_close();
        platform::FreeModule(module);
    }
    if (!own_directory.empty()) {
        std::error_code error;
        std::filesystem::remove_all(own_directory, error);
    }
}

}  // namespace win32_test
