// The simulated HID device's timing: input reports reach the host on the
// device's interval ticks, whenever the host reads them.

#include "simulated_hid_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using padsim::Clock;
using padsim::SimulatedHidBackend;

constexpr uint16_t PAD_VENDOR_ID = 0x1A2B;
constexpr uint16_t PAD_PRODUCT_ID = 0x3C4D;
constexpr int READ_TIMEOUT_MS = 1000;
constexpr int MESSAGES = 20;

class SimulatedHidDevice : public testing::Test {
protected:
    // The backend has to be declared before the device, because members are initialized in
    // declaration order and the device number comes from the backend.
    SimulatedHidBackend backend;
    int device = backend.AddOtherDevice(PAD_VENDOR_ID, PAD_PRODUCT_ID);
    std::vector<Clock::time_point> ticks;

    platform::HidHandle Open() {
        std::vector<std::string> paths;
        backend.EnumerateDevices(paths);
        // The observer is in place before the device is opened, so the tick of the very first
        // report is recorded too.
        backend.SetReportObserver(device, [this](const Bytes&, Clock::time_point tick) { ticks.push_back(tick); });
        return paths.empty() ? platform::INVALID_HID_HANDLE : backend.OpenDevice(paths.front());
    }

    void QueueMessages() {
        for (int message = 0; message < MESSAGES; ++message) {
            // The third byte numbers the message, and ReadAll looks for it at index 4 of the
            // report, two places further on. One byte holds it, so MESSAGES must not exceed 256.
            backend.QueueInputMessage(device, {0x90, 0, static_cast<uint8_t>(message), 0, 0});
        }
    }

    bool ReadAll(platform::HidHandle handle) {
        Bytes report(padsim::SIMULATED_REPORT_LENGTH);
        for (int message = 0; message < MESSAGES; ++message) {
            const platform::IoResult result =
                backend.ReadReport(handle, report.data(), static_cast<int>(report.size()), READ_TIMEOUT_MS, nullptr);
            if (result.status != platform::IoStatus::Completed || report[4] != message) {
                return false;
            }
        }
        return true;
    }
};

// A host that comes back late finds every report that fell due meanwhile in
// its buffer, each one tick after the one before: the interval does not
// start again from each read.
TEST_F(SimulatedHidDevice, ReportsKeepTheirTicksWhenTheHostReadsLate) {
    const platform::HidHandle handle = Open();
    ASSERT_NE(handle, platform::INVALID_HID_HANDLE);
    QueueMessages();
    // 20 messages at one tick of 1 ms each need about 20 ms, so after 40 ms all have fallen due
    // before the first read.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * MESSAGES));
    const Clock::time_point came_back = Clock::now();
    ASSERT_TRUE(ReadAll(handle));
    ASSERT_EQ(ticks.size(), static_cast<size_t>(MESSAGES));
    for (size_t at = 1; at < ticks.size(); ++at) {
        // Exact equality works because the ticks are points on the device's schedule, not times
        // measured when the host read.
        EXPECT_EQ(ticks[at] - ticks[at - 1], std::chrono::milliseconds(1)) << at;
    }
    EXPECT_LE(ticks.back(), came_back);
}

TEST_F(SimulatedHidDevice, ReportsReachTheHostOneTickApartAtMost) {
    const platform::HidHandle handle = Open();
    ASSERT_NE(handle, platform::INVALID_HID_HANDLE);
    QueueMessages();
    ASSERT_TRUE(ReadAll(handle));
    ASSERT_EQ(ticks.size(), static_cast<size_t>(MESSAGES));
    for (size_t at = 1; at < ticks.size(); ++at) {
        // Only the lower bound is fixed: a gap may be longer than a tick, but two reports must not
        // share one.
        EXPECT_GE(ticks[at] - ticks[at - 1], std::chrono::milliseconds(1)) << at;
    }
    EXPECT_GE(Clock::now(), ticks.back());
}

}  // namespace
