// The process exits while another thread still reads through the system's
// HID and serial backends: a capture through the exports, in the driver they
// serve, over the real serial port on a pseudo-terminal, and a thread
// calling each backend directly. Each runs in
// a child process of its own that calls exit() as main's return does; the
// static objects are destroyed while the thread keeps going, and the child
// must still exit cleanly.
//
// A handler registered with atexit() before a backend is first used runs
// after that backend would be destroyed: it waits there until the thread
// has gone through the backend again, so that the check does not depend on
// how the threads happen to be scheduled.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "capture_runner.h"
#include "config_file.h"
#include "platform/system_backends.h"
#include "pty_server.h"
#include "streaming_pad.h"
#include "tavro_opos.h"

namespace {

using namespace std::chrono_literals;
using fault_test::StreamingPad;

constexpr int BAUD_RATE = 115200;
// Far more than any step here needs.
constexpr auto BOUND = 5s;
// The child's status when the thread did not get through the backend
// during the exit.
constexpr int STALLED_STATUS = 3;

// The capture of the serial test; it lives on the child's stack, which exit()
// leaves alone.
fault_test::CaptureRunner* exiting_capture = nullptr;

void WaitForMorePenData() {
    if (!exiting_capture->WaitForDeliveries(exiting_capture->Deliveries() + 3, BOUND)) {
        std::_Exit(STALLED_STATUS);
    }
}

void ExitDuringASerialCapture() {
    padsim::PtyPadServer pad(StreamingPad());
    fault_test::CaptureRunner capture(Tavro_StartCapture);
    exiting_capture = &capture;
    std::atexit(WaitForMorePenData);
    if (!pad.Start() || !padsim::WriteSerialConfig(testing_support::ProgramDirectory(), pad.SlavePath(), BAUD_RATE) ||
        Pay_Open(nullptr, "RS232") != RESULT_SUCCESS) {
        std::_Exit(1);
    }
    capture.Start();
    // The pad streams once it has accepted the start: pen data delivered
    // means the capture runs.
    if (!capture.WaitForDeliveries(1, BOUND)) {
        std::_Exit(2);
    }
    std::exit(0);
}

// Death tests that re-run this program for the one test, so that the child
// starts with no backend made yet.
class ExitDuringCapture : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ExitDuringCapture, SerialCaptureRunsOnThroughTheExit) {
    EXPECT_EXIT(ExitDuringASerialCapture(), testing::ExitedWithCode(0), "");
}

// A call that goes through the backend and returns at once.
struct BackendCall {
    const char* name;
    void (*call)();
};

void PrintTo(const BackendCall& backend, std::ostream* out) { *out << backend.name; }

void CallHidBackend() {
    platform::HidCaps caps{};
    static_cast<void>(platform::SystemHidBackend().GetCaps(platform::INVALID_HID_HANDLE, caps));
}

void CallSerialBackend() {
    uint8_t byte = 0;
    static_cast<void>(platform::SystemSerialBackend().ReadPort(platform::INVALID_SERIAL_HANDLE, &byte, 1,
                                                               platform::DEFAULT_READ_TIMEOUTS, nullptr));
}

std::atomic<long> backend_calls{0};

void WaitForMoreBackendCalls() {
    const long before = backend_calls.load();
    const auto deadline = std::chrono::steady_clock::now() + BOUND;
    while (backend_calls.load() < before + 100) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::_Exit(STALLED_STATUS);
        }
        std::this_thread::yield();
    }
}

void ExitWhileAThreadCalls(void (*call)()) {
    std::atexit(WaitForMoreBackendCalls);
    call();
    std::thread([call] {
        for (;;) {
            call();
            backend_calls.fetch_add(1);
        }
    }).detach();
    while (backend_calls.load() < 100) {
        std::this_thread::yield();
    }
    std::exit(0);
}

class ExitDuringBackendCalls : public ExitDuringCapture, public testing::WithParamInterface<BackendCall> {};

TEST_P(ExitDuringBackendCalls, BackendOutlivesTheExit) {
    EXPECT_EXIT(ExitWhileAThreadCalls(GetParam().call), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Backends, ExitDuringBackendCalls,
                         testing::Values(BackendCall{"Hid", CallHidBackend}, BackendCall{"Serial", CallSerialBackend}),
                         [](const testing::TestParamInfo<BackendCall>& backend) { return backend.param.name; });

}  // namespace
