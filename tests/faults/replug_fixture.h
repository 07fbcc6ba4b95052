#pragma once

// What the unplug tests share: a bound on every call, and a fixture with a
// driver of the test's own, reading its configuration from a directory of
// its own, that shows nothing was left behind.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "config_file.h"
#include "hosted_driver.h"
#include "own_driver.h"
#include "platform/system_backends.h"
#include "process_resources.h"
#include "tavro_opos.h"

namespace fault_test {

inline constexpr int BAUD_RATE = 115200;
// Far more than any call here needs; a call that takes longer is stuck.
inline constexpr std::chrono::seconds BOUND{5};

// Runs call on a thread of its own and gives its result; fails the test
// when it did not end within the bound.
inline TavroResultCode WithinBound(const std::function<TavroResultCode()>& call) {
    auto result = std::async(std::launch::async, call);
    if (result.wait_for(BOUND) != std::future_status::ready) {
        ADD_FAILURE() << "the call did not end within the bound";
    }
    return result.get();
}

class Replug : public testing::Test {
protected:
    testing_support::ConfigDirectory config_directory;
    // The test's driver, reached as a host reaches a loaded one.
    driver_loader::DriverExports driver{};
    int descriptors_before = 0;
    int threads_before = 0;

    void SetUp() override {
        hosted = std::make_unique<testing_support::HostedDriver>(Platform());
        driver = hosted->Exports();
        descriptors_before = OpenDescriptorCount();
        threads_before = ThreadCount();
    }

    void TearDown() override { hosted.reset(); }

    // The system's backends; a fixture over a backend of its own says so.
    virtual tavro::DriverPlatform Platform() {
        return testing_support::OwnPlatform(platform::SystemSerialBackend(), config_directory.Path());
    }

    // Nothing the run opened or started is left once its pads are gone.
    void ExpectNothingLeft() {
        EXPECT_EQ(driver.pay_close(), RESULT_FAILURE);
        EXPECT_EQ(OpenDescriptorCount(), descriptors_before);
        EXPECT_EQ(ThreadCount(), threads_before);
    }

private:
    std::unique_ptr<testing_support::HostedDriver> hosted;
};

}  // namespace fault_test
