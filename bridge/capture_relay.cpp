#include "bridge/capture_relay.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "bridge/capture_queue.h"
#include "bridge/jni_guard.h"
#include "com_norvix_connector_TavroConnector.h"

namespace bridge {

namespace {

// In static storage, so that the callback allocates nothing.
CaptureQueue capture_queue;

// The startCapturej calls running, and the start of the capture the first
// of them began, in microseconds on the monotonic clock.
std::atomic<int32_t> captures_running{0};
std::atomic<int64_t> capture_start_us{0};

int64_t MonotonicNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ms since the capture began, to the microsecond.
double MsSinceCaptureStart() { return static_cast<double>(MonotonicNowUs() - capture_start_us.load()) / 1000.0; }

// Moves the oldest block into array as values 0..255, as much as fits, and
// its receive time into receive_ms. Returns its length, or
// CaptureQueue::NO_BLOCK.
int32_t TakeOldestBlock(JNIEnv* env, jintArray array, double& receive_ms) {
    uint8_t block[CaptureQueue::MAX_BLOCK_LENGTH];
    const int32_t length = capture_queue.Pop(block, receive_ms);
    if (length <= 0 || array == nullptr) {
        return length;
    }
    jint values[CaptureQueue::MAX_BLOCK_LENGTH];
    const int32_t copied = std::min(length, static_cast<int32_t>(env->GetArrayLength(array)));
    for (int32_t index = 0; index < copied; ++index) {
        values[index] = block[index];
    }
    env->SetIntArrayRegion(array, 0, copied, values);
    return length;
}

// As TakeOldestBlock, and the receive time of the block taken goes into the
// first place of receive_time when there is one.
int32_t TakeOldestTimedBlock(JNIEnv* env, jintArray array, jdoubleArray receive_time) {
    double receive_ms = 0;
    const int32_t length = TakeOldestBlock(env, array, receive_ms);
    if (length != CaptureQueue::NO_BLOCK && receive_time != nullptr && env->GetArrayLength(receive_time) > 0) {
        const jdouble value = receive_ms;
        env->SetDoubleArrayRegion(receive_time, 0, 1, &value);
    }
    return length;
}

}  // namespace

void TAVRO_CALL BridgeCaptureCallback(const uint8_t* data, int32_t count, int32_t) {
    capture_queue.Push(data, count, MsSinceCaptureStart());
}

void ClearCaptureQueue() { capture_queue.Clear(); }

CaptureTiming::CaptureTiming() {
    if (captures_running.fetch_add(1) == 0) {
        capture_start_us.store(MonotonicNowUs());
    }
}

CaptureTiming::~CaptureTiming() { captures_running.fetch_sub(1); }

}  // namespace bridge

extern "C" {

JNIEXPORT jbyte JNICALL Java_com_norvix_connector_TavroConnector_getCaptureDataj(JNIEnv* env, jclass, jintArray array) {
    return bridge::GuardedJniCall(static_cast<jbyte>(0), [&] {
        double receive_ms = 0;
        return static_cast<jbyte>(bridge::TakeOldestBlock(env, array, receive_ms));
    });
}

JNIEXPORT jbyte JNICALL Java_com_norvix_connector_TavroConnector_getTimedCaptureDataj(JNIEnv* env, jclass,
                                                                                      jintArray array,
                                                                                      jdoubleArray receive_time) {
    return bridge::GuardedJniCall(static_cast<jbyte>(0), [&] {
        return static_cast<jbyte>(bridge::TakeOldestTimedBlock(env, array, receive_time));
    });
}

JNIEXPORT jlong JNICALL Java_com_norvix_connector_TavroConnector_getDroppedCaptureBytesj(JNIEnv*, jclass) {
    return bridge::GuardedJniCall(static_cast<jlong>(0),
                                  [] { return static_cast<jlong>(bridge::capture_queue.Dropped().bytes); });
}

}  // extern "C"
