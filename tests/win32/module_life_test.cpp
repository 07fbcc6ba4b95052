// The driver DLL's life in a host that loads and unloads it, under wine:
// it stays loaded once loaded, so cycles of loading, opening, closing and
// unloading leave no handle or thread behind and an unload during a
// capture cannot pull the code from under it; two copies loaded side by
// side each read the configuration beside their own file; null arguments
// are refused.
//
// Runs against the pad simulator (with_padsim.sh), through the copy named by
// TAVRO_TEST_DRIVER.

#include <windows.h>
// An old alias of FreeLibrary that would rename the loader's FreeModule.
#undef FreeModule

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "capture_thread.h"
#include "process_counts.h"
#include "driver_under_test.h"
#include "loader/driver_exports.h"

namespace {

using std::chrono::milliseconds;

constexpr int CYCLES = 100;
constexpr milliseconds CAPTURE_BOUND{10000};
// No simulator serves this port.
constexpr const char* UNSERVED_PORT_CONFIGURATION =
    "<?xml version=\"1.0\"?>\n<Interface>\n"
    "  <RS232 PortNumber=\"99\" BaudRate=\"9600\" ByteSize=\"8\" StopBits=\"1\" Parity=\"None\"/>\n"
    "</Interface>\n";

std::string TestDriverPath() {
    const char* path = std::getenv("TAVRO_TEST_DRIVER");
    return path != nullptr ? path : "";
}

// The copy loaded by path as a host loads it, with its exports.
struct LoadedDriver : driver_loader::DriverExports {
    HMODULE module = nullptr;

    explicit LoadedDriver(const std::string& path) : module(LoadLibraryA(path.c_str())) {
        if (module != nullptr && !driver_loader::FindDriverExports(module, *this)) {
            Unload();
        }
    }
    ~LoadedDriver() { Unload(); }
    LoadedDriver(const LoadedDriver&) = delete;
    LoadedDriver& operator=(const LoadedDriver&) = delete;

    bool Loaded() const { return module != nullptr; }
    void Unload() {
        if (module != nullptr) {
            FreeLibrary(module);
            module = nullptr;
        }
    }
};

TEST(ModuleLife, OpenCloseUnloadCyclesLeaveHandlesAndThreadsFlat) {
    int handles = 0;
    int threads = 0;
    for (int cycle = 0; cycle <= CYCLES; ++cycle) {
        LoadedDriver driver(TestDriverPath());
        ASSERT_TRUE(driver.Loaded());
        ASSERT_EQ(driver.pay_open(nullptr, "RS232"), RESULT_SUCCESS) << "cycle " << cycle;
        EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
        driver.Unload();
        if (cycle == 0) {
            handles = win32_test::HandleCount();
            ASSERT_GE(handles, 0);
            threads = win32_test::ThreadCount();
        }
    }
    std::printf("%d open/close cycles: handles %d -> %d, threads %d -> %d\n", CYCLES, handles,
                win32_test::HandleCount(), threads, win32_test::ThreadCount());
    EXPECT_EQ(win32_test::HandleCount(), handles);
    EXPECT_EQ(win32_test::ThreadCount(), threads);
}

TEST(ModuleLife, UnloadDuringACaptureLeavesItRunningUntilItsExit) {
    LoadedDriver driver(TestDriverPath());
    ASSERT_TRUE(driver.Loaded());
    ASSERT_EQ(driver.pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    const driver_loader::DriverExports exports = driver;
    win32_test::CaptureThread capture(exports);
    ASSERT_TRUE(capture.WaitForBytes(5, CAPTURE_BOUND));
    driver.Unload();
    const size_t before_exit = capture.Bytes().size();
    ASSERT_TRUE(capture.WaitForBytes(before_exit + 5, CAPTURE_BOUND));
    EXPECT_EQ(exports.exit_capture(), RESULT_SUCCESS);
    EXPECT_TRUE(capture.WaitForEnd(CAPTURE_BOUND));
    EXPECT_EQ(exports.pay_close(), RESULT_SUCCESS);
}

// A null pointer is refused before anything reaches the pad; the open
// link goes on working.
TEST(ModuleLife, NullArgumentsAreRefusedWithTheLinkOpen) {
    LoadedDriver driver(TestDriverPath());
    ASSERT_TRUE(driver.Loaded());
    ASSERT_EQ(driver.pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE] = {};
    int32_t length = 0;
    EXPECT_EQ(driver.pay_get_version(nullptr, &length), RESULT_FAILURE);
    EXPECT_EQ(driver.pay_get_version(text, nullptr), RESULT_FAILURE);
    EXPECT_EQ(driver.start_capture(nullptr, 0), RESULT_FAILURE);
    EXPECT_EQ(driver.pay_get_version(text, &length), RESULT_SUCCESS);
    EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
}

// The copy loaded second names a port no simulator serves: the first copy
// still opens the one beside it.
TEST(ModuleLife, TwoCopiesEachReadTheConfigurationBesideThem) {
    LoadedDriver served(TestDriverPath());
    ASSERT_TRUE(served.Loaded());
    win32_test::DriverUnderTest unserved(UNSERVED_PORT_CONFIGURATION);
    ASSERT_TRUE(unserved.Loaded());
    EXPECT_EQ(served.pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    EXPECT_EQ(unserved->pay_open(nullptr, "RS232"), RESULT_FAILURE);
    EXPECT_EQ(served.pay_close(), RESULT_SUCCESS);
}

}  // namespace
