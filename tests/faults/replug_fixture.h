#pragma once

// What the unplug tests share: a bound on every call, and a fixture that
// shows nothing was left behind.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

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
    int descriptors_before = 0;
    int threads_before = 0;

    void SetUp() override {
        Pay_Close();
        descriptors_before = OpenDescriptorCount();
        threads_before = ThreadCount();
    }

    // Nothing the run opened or started is left once its pads are gone.
    void ExpectNothingLeft() {
        EXPECT_EQ(Pay_Close(), RESULT_FAILURE);
        EXPECT_EQ(OpenDescriptorCount(), descriptors_before);
        EXPECT_EQ(ThreadCount(), threads_before);
    }
};

}  // namespace fault_test
