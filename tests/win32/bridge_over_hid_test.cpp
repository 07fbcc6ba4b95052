// The Java bridge DLL over USB HID, through the stand-in JNIEnv, against a
// uhid pad in the test machine: open, a capture polled as a Java thread
// polls it, close.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bridge_loader.h"
#include "driver_under_test.h"
#include "jni_stand_in.h"
#include "pad_service_client.h"

namespace {

using std::chrono::milliseconds;
using win32_test::JByte;
using win32_test::JniStandIn;
using Clock = std::chrono::steady_clock;

// The ids must be the same as in PAD, or the driver would look for another device than the one
// plugged in.
constexpr const char* HID_CONFIG = R"(<?xml version="1.0"?><Interface><USBHID VID="1a2b" PID="3c4d"/></Interface>)";
constexpr pad_service::PadIds PAD = {0x1a2b, 0x3c4d};
constexpr JByte NO_NEW_DATA = -1;
constexpr size_t POLL_ARRAY_LENGTH = 256;
constexpr milliseconds PEN_DATA_BOUND{30000};
constexpr milliseconds CAPTURE_END_BOUND{10000};

TEST(BridgeOverHid, OpensCapturesEveryReportAndCloses) {
    const win32_test::Bridge* bridge = win32_test::LoadBridge();
    ASSERT_NE(bridge, nullptr) << "cannot load " << TAVRO_BUILT_BRIDGE << " or find its JNI names";
    pad_service::PadServiceClient pads;
    ASSERT_TRUE(pads.Connected());
    // The pad is plugged in before the bridge opens it, so that open finds a device to talk to.
    const int pad = pads.Plug(PAD);
    ASSERT_GE(pad, 0);
    // A copy of the driver with its configuration, for the bridge to load.
    const win32_test::DriverUnderTest driver(HID_CONFIG);
    ASSERT_TRUE(driver.Loaded());
    JniStandIn jni;

    ASSERT_TRUE(
        bridge->open(jni.Env(), jni.Class(), jni.NewString(""), jni.NewString("USBHID"), jni.NewString(driver.Path())));
    EXPECT_EQ(jni.TextOf(bridge->get_version(jni.Env(), jni.Class())), "TAVRO-SIM 1.0");
    std::atomic<JByte> capture_result{NO_NEW_DATA};
    // Until the join only EXPECT may be used: an early return would destroy a running std::thread
    // and end the program.
    std::thread capture([&] { capture_result = bridge->start_capture(jni.Env(), jni.Class()); });

    std::vector<uint8_t> received;
    const auto array = jni.NewIntArray(POLL_ARRAY_LENGTH);
    const Clock::time_point deadline = Clock::now() + PEN_DATA_BOUND;
    // A snapshot of what the pad has sent so far; its whole flag tells whether the list is
    // complete.
    pad_service::PenSent sent = pads.PenReportsSent(pad);
    // Equal sizes alone do not end the loop: with 500 bytes received of 500 sent so far, more may
    // follow until whole is set. The deadline ends it if that never happens.
    while (!(sent.whole && received.size() >= sent.bytes.size()) && Clock::now() < deadline) {
        const JByte length = bridge->get_capture_data(jni.Env(), jni.Class(), array);
        if (length == NO_NEW_DATA) {
            std::this_thread::sleep_for(milliseconds(2));
            // The snapshot is renewed only when no block is waiting, so asking the service does
            // not slow the draining of pen data.
            sent = pads.PenReportsSent(pad);
            continue;
        }
        const std::vector<win32_test::JInt> block = jni.ElementsOf(array);
        // The length is a signed byte: 140 bytes, or 28 reports, arrive as -116, and the mask
        // turns that back into 140.
        for (int i = 0; i < (length & 0xFF); ++i) {
            received.push_back(static_cast<uint8_t>(block[static_cast<size_t>(i)]));
        }
    }
    EXPECT_TRUE(bridge->exit_capture(jni.Env(), jni.Class()));
    // Taken after exit_capture has returned, so the bound covers only the time the capture thread
    // still needs to end.
    const Clock::time_point exit_called = Clock::now();
    capture.join();
    EXPECT_LT(Clock::now() - exit_called, CAPTURE_END_BOUND);
    EXPECT_EQ(capture_result, 0) << "a normal end gives the plain acknowledgement's mapping";
    // Without this, a match could be against a list that was still growing.
    EXPECT_TRUE(sent.whole);
    // Given both ends, the search stops at the shorter list: if 95 bytes arrived of 100 and all
    // agree, the difference is reported at byte 95.
    const auto differ = std::mismatch(received.begin(), received.end(), sent.bytes.begin(), sent.bytes.end());
    EXPECT_EQ(received, sent.bytes) << received.size() << " bytes received of " << sent.bytes.size()
                                    << " sent; the first difference at byte " << differ.first - received.begin();
    EXPECT_EQ(bridge->get_dropped_capture_bytes(jni.Env(), jni.Class()), 0);
    bridge->close(jni.Env(), jni.Class());
    EXPECT_EQ(jni.UnreleasedStringChars(), 0);
    EXPECT_FALSE(jni.ArrayOverrun());
}

}  // namespace
