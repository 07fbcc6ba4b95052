// The capture thread of tavro capture and tavro serve, against stand-in
// exports: a pad whose first exit requests are lost, as a request that
// overtakes the start is.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "capture/capture_thread.h"

namespace {

// The stand-in capture: delivers one pen report, then returns
// RESULT_PEN_DONE once exits beyond the lost ones have come.
constexpr TavroResultCode RESULT_PEN_DONE = 17;
const uint8_t REPORT[] = {0x90, 0x08, 0x05, 0x06, 0x00};

std::mutex mutex;
std::condition_variable exit_came;
int exits_to_lose = 0;
int exits_sent = 0;

TavroResultCode TAVRO_CALL StartCapture(CaptureCallback callback, int32_t user_value) {
    callback(REPORT, sizeof REPORT, user_value);
    callback(REPORT, 0, user_value);
    std::unique_lock<std::mutex> lock(mutex);
    exit_came.wait(lock, [] { return exits_sent > exits_to_lose; });
    return RESULT_PEN_DONE;
}

TavroResultCode TAVRO_CALL ExitCapture() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++exits_sent;
    }
    exit_came.notify_all();
    return RESULT_SUCCESS;
}

TEST(CaptureThread, ResendsTheExitUntilTheCaptureEnds) {
    struct Case {
        int lost;
        int tries;
        bool ended;  // by TryEnd(tries)
    };
    const Case cases[] = {{0, 1, true}, {1, 3, true}, {2, 1, false}};
    driver_loader::DriverExports exports;
    exports.start_capture = StartCapture;
    exports.exit_capture = ExitCapture;
    for (const Case& c : cases) {
        exits_to_lose = c.lost;
        exits_sent = 0;
        std::vector<uint8_t> delivered;
        TavroResultCode ended_with = RESULT_SUCCESS;
        {
            tavro_tool::CaptureThread capture(
                exports,
                [&](const uint8_t* data, size_t count) { delivered.insert(delivered.end(), data, data + count); },
                [&](TavroResultCode result) { ended_with = result; });
            EXPECT_FALSE(capture.Ended()) << c.lost;
            EXPECT_EQ(capture.TryEnd(c.tries), c.ended) << c.lost;
            capture.End();
            EXPECT_TRUE(capture.Ended()) << c.lost;
            EXPECT_EQ(capture.Result(), RESULT_PEN_DONE) << c.lost;
        }
        EXPECT_EQ(exits_sent, c.lost + 1) << "one request after each lost one";
        EXPECT_EQ(ended_with, RESULT_PEN_DONE) << c.lost;
        EXPECT_EQ(delivered, std::vector<uint8_t>(std::begin(REPORT), std::end(REPORT))) << "empty blocks are dropped";
    }
}

}  // namespace
