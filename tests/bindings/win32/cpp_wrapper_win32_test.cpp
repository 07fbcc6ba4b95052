// The C++ wrapper in a 32-bit Windows program, under wine, linked to
// Tavro_OPOS.dll as a host links it, against the pad simulator on a COM
// port: the __stdcall callback, the capture thread it owns and joins, and a
// refusal as the category's error. The DLL the program loads is the copy
// with_padsim.sh configured for the port (found through WINEPATH).

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "tavro_opos.hpp"

namespace {

constexpr auto WAIT = std::chrono::seconds(30);

class Collected {
public:
    void Add(tavro::PenPoints points) {
        const std::lock_guard<std::mutex> lock(mutex);
        received.insert(received.end(), points.begin(), points.end());
        changed.notify_all();
    }
    std::vector<tavro::PenPoint> WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, WAIT, [&] { return received.size() >= count; }));
        return received;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<tavro::PenPoint> received;
};

TEST(CppWrapperWin32, OpensReadsTheVersionAndClears) {
    tavro::Pad pad(tavro::Link::Rs232);
    EXPECT_EQ(pad.Version(), "TAVRO-SIM 1.0");
    pad.Clear();
}

// The simulator's sample signature begins at (115, 418).
TEST(CppWrapperWin32, ACaptureDecodesPointsUntilExitFromAnotherThread) {
    tavro::Pad pad(tavro::Link::Rs232);
    Collected collected;
    tavro::Capture capture(pad, [&](tavro::PenPoints points) { collected.Add(points); });
    const std::vector<tavro::PenPoint> points = collected.WaitFor(20);
    std::thread([&] { capture.Exit(); }).join();
    capture.Join();
    ASSERT_GE(points.size(), 20u);
    EXPECT_EQ(points[0].x, 115);
    EXPECT_EQ(points[0].y, 418);
    EXPECT_TRUE(points[0].pen_down);
    EXPECT_EQ(pad.Version(), "TAVRO-SIM 1.0");
}

TEST(CppWrapperWin32, ARefusedStartThrowsItsCode) {
    tavro::Pad pad(tavro::Link::Rs232);
    tavro::Capture capture(pad, [](tavro::PenPoints) {});
    try {
        capture.Join();
        FAIL() << "the refused start did not throw";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), tavro::Error::PadRefusedE1);
    }
}

}  // namespace
