/*
 * A libTavro_OPOS.so for the .NET binding's latency benchmark: its capture
 * calls the callback with one pen report every 5 ms (200 reports a second)
 * on the capturing thread, as the driver does, and notes the monotonic clock
 * just before each call. The report's x and y carry its sequence number, so
 * that the benchmark can look that time up with Bench_CallTime. The other
 * exports answer at once.
 */
#include <stdatomic.h>
#include <string.h>
#include <time.h>

#include "tavro_opos.h"

#define REPORT_INTERVAL_NS 5000000L
#define MAX_REPORTS 262144
#define NS_PER_SECOND 1000000000L

static atomic_int capture_active;
static int64_t call_times_ns[MAX_REPORTS];

static int64_t NowNs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * NS_PER_SECOND + now.tv_nsec;
}

static void SleepUntil(int64_t deadline_ns) {
    struct timespec deadline = {(time_t)(deadline_ns / NS_PER_SECOND), (long)(deadline_ns % NS_PER_SECOND)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, NULL) != 0) {
    }
}

/* A pen point whose x is the sequence number's low 10 bits and y the next 10. */
static void EncodeReport(int sequence, uint8_t report[5]) {
    const int x = sequence & 0x3FF;
    const int y = (sequence >> 10) & 0x3FF;
    report[0] = 0x90;
    report[1] = (uint8_t)(((x >> 7) << 3) | (y >> 7));
    report[2] = (uint8_t)(x & 0x7F);
    report[3] = (uint8_t)(y & 0x7F);
    report[4] = 0;
}

TAVRO_API TavroResultCode TAVRO_CALL Pay_Open(const char *reserved_text, const char *interface_type) {
    (void)reserved_text;
    (void)interface_type;
    return RESULT_SUCCESS;
}

TAVRO_API TavroResultCode TAVRO_CALL Pay_GetVersion(uint8_t *version_text, int32_t *version_length) {
    static const char VERSION[] = "PACED-BENCH";
    memcpy(version_text, VERSION, sizeof VERSION - 1);
    *version_length = (int32_t)(sizeof VERSION - 1);
    return RESULT_SUCCESS;
}

TAVRO_API TavroResultCode TAVRO_CALL Pay_Close(void) {
    atomic_store(&capture_active, 0);
    return RESULT_SUCCESS;
}

TAVRO_API TavroResultCode TAVRO_CALL Tavro_StartCapture(CaptureCallback callback, int32_t user_value) {
    atomic_store(&capture_active, 1);
    int64_t next_ns = NowNs();
    for (int sequence = 0; sequence < MAX_REPORTS && atomic_load(&capture_active); ++sequence) {
        next_ns += REPORT_INTERVAL_NS;
        SleepUntil(next_ns);
        uint8_t report[5];
        EncodeReport(sequence, report);
        call_times_ns[sequence] = NowNs();
        callback(report, 5, user_value);
    }
    return RESULT_FAILURE;
}

TAVRO_API TavroResultCode TAVRO_CALL Tavro_ClearSignature(void) { return RESULT_SUCCESS; }

TAVRO_API TavroResultCode TAVRO_CALL Tavro_ExitCapture(void) {
    atomic_store(&capture_active, 0);
    return RESULT_SUCCESS;
}

TAVRO_API TavroResultCode TAVRO_CALL Tavro_GetDroppedPenBytes(uint32_t *dropped_bytes) {
    *dropped_bytes = 0;
    return RESULT_SUCCESS;
}

TAVRO_API TavroResultCode TAVRO_CALL Tavro_GetLinkState(int32_t *link_state) {
    *link_state = TAVRO_LINK_UP;
    return RESULT_SUCCESS;
}

/* The monotonic time in ns just before the callback got report sequence; -1 for one never sent. */
TAVRO_API int64_t Bench_CallTime(int32_t sequence) {
    return sequence >= 0 && sequence < MAX_REPORTS ? call_times_ns[sequence] : -1;
}
