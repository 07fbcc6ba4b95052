// The Java bridge DLL without a JVM: this program loads it as a 32-bit JVM
// would, finds its native methods by their plain JNI names, and calls them
// with a stand-in JNIEnv, against the real driver DLL (TAVRO_TEST_DRIVER)
// and the pad simulator.
//
// The program also plays a second process: "--open" opens the pad through
// the bridge, says "opened" or "refused", and closes it again.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "bridge_loader.h"
#include "child_process.h"
#include "jni_stand_in.h"
#include "pen_recording.h"

namespace {

using std::chrono::milliseconds;
using win32_test::Bridge;
using win32_test::JBoolean;
using win32_test::JByte;
using win32_test::JLong;
using win32_test::JniStandIn;
using win32_test::JObject;
using win32_test::LoadBridge;
using Clock = std::chrono::steady_clock;

// The same signed byte carries block lengths, so a length of 255 could not be told from this
// value.
constexpr JByte NO_NEW_DATA = -1;
// Longer than any length one byte can state, so a block's elements always lie inside the array.
constexpr size_t POLL_ARRAY_LENGTH = 256;
constexpr milliseconds PEN_DATA_BOUND{20000};
constexpr milliseconds CAPTURE_END_BOUND{5000};
constexpr DWORD EXIT_BOUND_MS = 20000;

// An unset variable gives an empty path, since a std::string must not be built from a null
// pointer.
std::string TestDriver() {
    const char* path = std::getenv("TAVRO_TEST_DRIVER");
    return path != nullptr ? path : "";
}

bool Open(JniStandIn& jni, const Bridge& bridge) {
    return bridge.open(jni.Env(), jni.Class(), jni.NewString(""), jni.NewString("RS232"),
                       jni.NewString(TestDriver())) != 0;
}

// The exit code is 0 whether or not the pad opened, so the parent must judge by the line.
// std::endl flushes it into the pipe at once, and the process ends only after close has returned.
int OpenOnce() {
    JniStandIn jni;
    const Bridge* bridge = LoadBridge();
    const bool opened = bridge != nullptr && Open(jni, *bridge);
    std::cout << (opened ? "opened" : "refused") << std::endl;
    if (bridge != nullptr) {
        bridge->close(jni.Env(), jni.Class());
    }
    return 0;
}

// The bridge is loaded once per process, so its state carries over from test to test. TearDown
// therefore closes the pad even after a failed assertion, and close must bear being called again
// when the test has closed already.
class BridgeHost : public testing::Test {
protected:
    JniStandIn jni;
    const Bridge* bridge = nullptr;

    void SetUp() override {
        bridge = LoadBridge();
        ASSERT_NE(bridge, nullptr) << "cannot load " << TAVRO_BUILT_BRIDGE << " or find its JNI names";
    }

    void TearDown() override {
        // TearDown also runs when the assertion in SetUp has failed, and the pointer is then null.
        if (bridge != nullptr) {
            bridge->close(jni.Env(), jni.Class());
        }
        EXPECT_EQ(jni.UnreleasedStringChars(), 0);
        EXPECT_FALSE(jni.ArrayOverrun());
    }

    std::string Version() { return jni.TextOf(bridge->get_version(jni.Env(), jni.Class())); }
};

// The poller takes every block until the recording has arrived, as a Java
// thread polling every few milliseconds would.
TEST_F(BridgeHost, OpensCapturesEveryReportAndCloses) {
    const char* recording = std::getenv("TAVRO_TEST_RECORDING");
    ASSERT_NE(recording, nullptr);
    const std::vector<uint8_t> expected = win32_test::ReportsOfRecording(recording);
    ASSERT_FALSE(expected.empty());

    ASSERT_TRUE(Open(jni, *bridge));
    EXPECT_EQ(Version(), "TAVRO-SIM 1.0");
    // Starts at a value other than the expected 0, so a result that was never stored cannot pass.
    std::atomic<JByte> capture_result{NO_NEW_DATA};
    std::atomic<bool> capture_ended{false};
    // start_capture returns only when the capture ends, so it needs its own thread beside the
    // poller. Use no ASSERT between here and the join: it would return from the test and destroy a
    // joinable std::thread, which terminates the program.
    std::thread capture([&] {
        capture_result = bridge->start_capture(jni.Env(), jni.Class());
        capture_ended = true;
    });

    std::vector<uint8_t> received;
    const JObject array = jni.NewIntArray(POLL_ARRAY_LENGTH);
    const Clock::time_point deadline = Clock::now() + PEN_DATA_BOUND;
    // The deadline keeps missing data from hanging the test; the comparison further down then
    // fails with what did arrive.
    while (received.size() < expected.size() && Clock::now() < deadline) {
        const JByte length = bridge->get_capture_data(jni.Env(), jni.Class(), array);
        if (length == NO_NEW_DATA) {
            Sleep(2);
            continue;
        }
        const std::vector<win32_test::JInt> block = jni.ElementsOf(array);
        // JByte is signed, so a block of 200 bytes comes back as -56; the mask restores 200.
        for (int i = 0; i < (length & 0xFF); ++i) {
            received.push_back(static_cast<uint8_t>(block[static_cast<size_t>(i)]));
        }
    }
    // Called from this thread while the other is still inside start_capture, which it makes
    // return.
    EXPECT_TRUE(bridge->exit_capture(jni.Env(), jni.Class()));
    const Clock::time_point exit_called = Clock::now();
    // The join itself has no time limit; a late end is reported only once the capture has
    // returned.
    capture.join();
    EXPECT_LT(Clock::now() - exit_called, CAPTURE_END_BOUND);
    EXPECT_TRUE(capture_ended);
    EXPECT_EQ(capture_result, 0) << "a normal end gives the plain acknowledgement's mapping";
    EXPECT_EQ(received, expected);
    EXPECT_EQ(bridge->get_dropped_capture_bytes(jni.Env(), jni.Class()), 0);
    // The pad is still open after the capture, and must take a further command.
    EXPECT_TRUE(bridge->clear_signature(jni.Env(), jni.Class()));
}

TEST_F(BridgeHost, SecondProcessIsRefusedWhileTheFirstHoldsThePad) {
    ASSERT_TRUE(Open(jni, *bridge));
    {
        // The child gets this process's environment, and with it the same driver path. The block
        // makes sure it is gone before the pad is closed here.
        win32_test::ChildProcess second("--open");
        EXPECT_EQ(second.ReadLine(), "refused");
        EXPECT_EQ(second.WaitForExit(EXIT_BOUND_MS), 0);
    }
    bridge->close(jni.Env(), jni.Class());
    // The child also says "refused" when it cannot load the bridge, so this success shows that the
    // earlier refusal came from the held pad.
    win32_test::ChildProcess later("--open");
    EXPECT_EQ(later.ReadLine(), "opened");
    EXPECT_EQ(later.WaitForExit(EXIT_BOUND_MS), 0);
}

TEST_F(BridgeHost, OpenWithADriverPathThatDoesNotLoadFails) {
    EXPECT_FALSE(bridge->open(jni.Env(), jni.Class(), jni.NewString(""), jni.NewString("RS232"),
                              jni.NewString("Z:\\no\\such\\Tavro_OPOS.dll")));
    EXPECT_EQ(Version(), "");
    // The failed open must leave nothing behind that stops a proper one in the same process.
    ASSERT_TRUE(Open(jni, *bridge));
    EXPECT_EQ(Version(), "TAVRO-SIM 1.0");
}

}  // namespace

int main(int argc, char** argv) {
    // Checked before GoogleTest starts, so a child process plays its role and never runs the tests
    // again.
    if (argc > 1 && std::string(argv[1]) == "--open") {
        return OpenOnce();
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
