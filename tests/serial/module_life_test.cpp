// The driver library's life in a host that loads and unloads it: it stays
// loaded once loaded, so cycles of loading, opening, closing and unloading
// leave nothing behind, an unload with the link open keeps the port usable
// by the same driver, and an unload during a capture cannot pull the code
// from under it.

#include <dirent.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "driver_copy.h"
#include "pty_server.h"

namespace serial_test {
namespace {

constexpr int BAUD_RATE = 115200;
constexpr int CYCLES = 100;

int EntriesOf(const char* directory_path) {
    DIR* directory = opendir(directory_path);
    int count = 0;
    while (readdir(directory) != nullptr) {
        ++count;
    }
    closedir(directory);
    return count;
}

int OpenDescriptorCount() { return EntriesOf("/proc/self/fd"); }
int ThreadCount() { return EntriesOf("/proc/self/task"); }

// The library loaded by path as a host loads it, with its exports.
struct LoadedDriver : driver_loader::DriverExports {
    platform::ModuleHandle module = nullptr;

    explicit LoadedDriver(const std::string& path) : module(platform::LoadModule(path.c_str())) {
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
            platform::FreeModule(module);
            module = nullptr;
        }
    }
};

class ModuleLifeTest : public testing::Test {
protected:
    DriverCopy copy;
    std::unique_ptr<padsim::PtyPadServer> pad;

    void StartPad(padsim::PadConfig config = {}) {
        pad = std::make_unique<padsim::PtyPadServer>(std::move(config));
        ASSERT_TRUE(pad->Start());
        ASSERT_TRUE(copy.WriteSerialConfig(pad->SlavePath(), BAUD_RATE));
    }
};

// The driver is made at the first call; each load used to make another.
TEST_F(ModuleLifeTest, LoadCallUnloadCyclesLeaveDescriptorsAndThreadsFlat) {
    {
        LoadedDriver first(copy.LibraryPath());
        ASSERT_TRUE(first.Loaded());
        first.pay_close();
    }
    const int descriptors = OpenDescriptorCount();
    const int threads = ThreadCount();
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        LoadedDriver driver(copy.LibraryPath());
        ASSERT_TRUE(driver.Loaded());
        driver.pay_close();
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_EQ(ThreadCount(), threads);
}

TEST_F(ModuleLifeTest, OpenCloseUnloadCyclesLeaveDescriptorsAndThreadsFlat) {
    StartPad();
    int descriptors = 0;
    int threads = 0;
    for (int cycle = 0; cycle <= CYCLES; ++cycle) {
        LoadedDriver driver(copy.LibraryPath());
        ASSERT_TRUE(driver.Loaded());
        ASSERT_EQ(driver.pay_open(nullptr, "RS232"), RESULT_SUCCESS) << "cycle " << cycle;
        EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
        driver.Unload();
        if (cycle == 0) {
            descriptors = OpenDescriptorCount();
            threads = ThreadCount();
        }
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_EQ(ThreadCount(), threads);
}

// The open link survives the unload in the driver that stays loaded: the
// next load finds the same driver, whose open replaces the link.
TEST_F(ModuleLifeTest, UnloadWithTheLinkOpenLeavesThePortToTheNextLoad) {
    StartPad();
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        LoadedDriver driver(copy.LibraryPath());
        ASSERT_TRUE(driver.Loaded());
        EXPECT_EQ(driver.pay_open(nullptr, "RS232"), RESULT_SUCCESS) << "cycle " << cycle;
    }
    LoadedDriver driver(copy.LibraryPath());
    ASSERT_TRUE(driver.Loaded());
    EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
}

// The capture goes on in the code that stays loaded, and ends on the exit.
TEST_F(ModuleLifeTest, UnloadDuringACaptureLeavesItRunningUntilItsExit) {
    padsim::PadConfig config;
    config.repeat_signature = true;
    StartPad(config);
    LoadedDriver driver(copy.LibraryPath());
    ASSERT_TRUE(driver.Loaded());
    ASSERT_EQ(driver.pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    const auto exit_capture = driver.exit_capture;
    const auto close = driver.pay_close;
    std::thread capture([&] { driver.start_capture([](const uint8_t*, int32_t, int32_t) {}, 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    driver.Unload();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(exit_capture(), RESULT_SUCCESS);
    capture.join();
    EXPECT_EQ(close(), RESULT_SUCCESS);
}

}  // namespace
}  // namespace serial_test
