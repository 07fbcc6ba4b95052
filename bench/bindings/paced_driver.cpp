// A stand-in for the driver library for measuring the bindings alone: its
// capture calls the callback with one pen report every 5 ms (200 reports a
// second) until it is ended, and notes the steady clock's time just before
// each call, which TavroBench_LastCallbackNs gives. The commands succeed at
// once and talk to no pad.

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "tavro_opos.h"

namespace {

constexpr auto REPORT_INTERVAL = std::chrono::milliseconds(5);
constexpr char VERSION_TEXT[] = "PACED";

std::atomic<bool> is_open{false};
std::atomic<bool> capturing{false};
std::atomic<int64_t> last_callback_ns{0};

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

extern "C" TAVRO_API int64_t TavroBench_LastCallbackNs(void) { return last_callback_ns.load(); }

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Pay_Open(const char*, const char*) {
    is_open.store(true);
    return RESULT_SUCCESS;
}

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Pay_Close(void) {
    capturing.store(false);
    return is_open.exchange(false) ? RESULT_SUCCESS : RESULT_FAILURE;
}

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Pay_GetVersion(uint8_t* version_text, int32_t* version_length) {
    std::memcpy(version_text, VERSION_TEXT, sizeof VERSION_TEXT - 1);
    *version_length = sizeof VERSION_TEXT - 1;
    return RESULT_SUCCESS;
}

// A pen point at (661, 704), as the pad sends it.
extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_StartCapture(CaptureCallback callback, int32_t user_value) {
    const uint8_t report[5] = {0x90, 0x2D, 0x15, 0x40, 0x00};
    capturing.store(true);
    auto next = std::chrono::steady_clock::now();
    while (capturing.load()) {
        next += REPORT_INTERVAL;
        std::this_thread::sleep_until(next);
        last_callback_ns.store(NowNs());
        callback(report, sizeof report, user_value);
    }
    return RESULT_FAILURE;
}

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_ClearSignature(void) { return RESULT_SUCCESS; }

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_ExitCapture(void) {
    capturing.store(false);
    return RESULT_SUCCESS;
}

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_GetDroppedPenBytes(uint32_t* dropped_bytes) {
    *dropped_bytes = 0;
    return RESULT_SUCCESS;
}

// Every call of the stand-in succeeds: no reason to give.
extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_GetFailureReason(int32_t, char* reason, int32_t reason_size,
                                                                       int32_t* reason_length) {
    if (reason == nullptr || reason_length == nullptr || reason_size < 1) {
        return RESULT_FAILURE;
    }
    reason[0] = '\0';
    *reason_length = 0;
    return RESULT_SUCCESS;
}
