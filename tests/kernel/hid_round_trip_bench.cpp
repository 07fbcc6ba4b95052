// How long a command over USB HID takes against a uhid pad in the test
// machine: its round trip outside a capture, and during a capture while the
// pad streams pen data. The same program on both operating systems, so that
// wine's HID path can be set beside Linux's hidraw in the same machine.
// Prints; asserts nothing.

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "call_timing.h"
#include "capture_thread.h"
#include "pad_service_client.h"
#include "row_driver.h"

namespace {

constexpr int CALLS = 20;
constexpr pad_service::PadIds PAD = {0x1a2b, 0x3c4d};
constexpr const char* HID_CONFIG = R"(<?xml version="1.0"?><Interface><USBHID VID="1a2b" PID="3c4d"/></Interface>)";
constexpr auto PEN_DATA_WAIT = std::chrono::seconds(20);

struct CommandTimes {
    TimeSpread spread;
    int failures;
};

void Print(const char* what, const CommandTimes& times) {
    std::printf("hid %-38s median %7.2f ms  max %7.2f ms  (%d calls, %d failed)\n", what, times.spread.median.count(),
                times.spread.max.count(), CALLS, times.failures);
}

// Each call after a pause, not timed: pause_ms(call).
CommandTimes TimeCallsAfterPauses(const std::function<TavroResultCode()>& command,
                                  const std::function<int(int)>& pause_ms) {
    std::vector<Milliseconds> times;
    int failures = 0;
    for (int call = 0; call < CALLS; ++call) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(call)));
        const auto start = std::chrono::steady_clock::now();
        failures += command() == RESULT_SUCCESS ? 0 : 1;
        times.emplace_back(std::chrono::steady_clock::now() - start);
    }
    return {SpreadOf(std::move(times)), failures};
}

CommandTimes TimeCalls(const std::function<TavroResultCode()>& command) {
    return TimeCallsAfterPauses(command, [](int) { return 0; });
}

// A pause of a few milliseconds before each call, so that each comes at a
// different moment into the capture loop's read.
CommandTimes TimeCallsAfterVariedPauses(const std::function<TavroResultCode()>& command) {
    return TimeCallsAfterPauses(command, [](int call) { return 3 + (call * 7) % 31; });
}

bool OpenOnAFreshPad(pad_service::PadServiceClient& pads, pad_service::PenStream stream,
                     const driver_loader::DriverExports& driver) {
    return pads.Plug(PAD, stream) >= 0 && driver.pay_open(nullptr, "USBHID") == RESULT_SUCCESS;
}

}  // namespace

int main() {
    const driver_loader::DriverExports& driver = hid_rows::DriverConfiguredWith(HID_CONFIG);
    uint8_t version_text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t version_length = 0;
    const auto get_version = [&] { return driver.pay_get_version(version_text, &version_length); };
    const auto clear = [&] { return driver.clear_signature(); };

    {
        pad_service::PadServiceClient pads;
        if (driver.pay_open == nullptr || !pads.Connected() ||
            !OpenOnAFreshPad(pads, pad_service::PenStream::Once, driver)) {
            std::printf("hid bench: could not open a pad\n");
            return 1;
        }
        Print("Pay_GetVersion", TimeCalls(get_version));
        Print("Tavro_ClearSignature", TimeCalls(clear));
        driver.pay_close();
    }

    pad_service::PadServiceClient pads;
    if (!OpenOnAFreshPad(pads, pad_service::PenStream::Repeat, driver)) {
        std::printf("hid bench: could not open a streaming pad\n");
        return 1;
    }
    win32_test::CaptureThread capture(driver);
    if (!capture.WaitForBytes(1, PEN_DATA_WAIT)) {
        std::printf("hid bench: no pen data reached the callback\n");
        return 1;
    }
    Print("Tavro_ClearSignature during a capture", TimeCallsAfterVariedPauses(clear));
    driver.exit_capture();
    capture.WaitForEnd(PEN_DATA_WAIT);
    driver.pay_close();
    return 0;
}
