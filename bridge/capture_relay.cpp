/*
 * Joins the driver's callback to the Java polling calls through one queue for the whole process.
 * The callback only appends, and each poll removes one block, widens its bytes to ints and returns
 * its length.
 */
#include "bridge/capture_relay.h"

#include <algorithm>

#include "bridge/capture_queue.h"
#include "bridge/jni_guard.h"
#include "com_norvix_connector_TavroConnector.h"

namespace bridge {

namespace {

// In static storage, so that the callback allocates nothing.
CaptureQueue capture_queue;

// Moves the oldest block into array as values 0..255, as much as fits.
// Returns its length, or CaptureQueue::NO_BLOCK.
int32_t TakeOldestBlock(JNIEnv* env, jintArray array) {
    uint8_t block[CaptureQueue::MAX_BLOCK_LENGTH];
    const int32_t length = capture_queue.Pop(block);
    // Without an array the block has still been taken off the queue.
    if (length <= 0 || array == nullptr) {
        return length;
    }
    jint values[CaptureQueue::MAX_BLOCK_LENGTH];
    // A shorter array gets the beginning of the block, while the full length is returned; the rest
    // is not kept for the next poll.
    const int32_t copied = std::min(length, static_cast<int32_t>(env->GetArrayLength(array)));
    for (int32_t index = 0; index < copied; ++index) {
        values[index] = block[index];
    }
    env->SetIntArrayRegion(array, 0, copied, values);
    return length;
}

}  // namespace

void TAVRO_CALL BridgeCaptureCallback(const uint8_t* data, int32_t count, int32_t) { capture_queue.Push(data, count); }

void ClearCaptureQueue() { capture_queue.Clear(); }

}  // namespace bridge

extern "C" {

JNIEXPORT jbyte JNICALL Java_com_norvix_connector_TavroConnector_getCaptureDataj(JNIEnv* env, jclass, jintArray array) {
    // Lengths above 127 turn negative in a jbyte: 254 arrives as -2, and -1 is left for the empty
    // queue.
    return bridge::GuardedJniCall(static_cast<jbyte>(0),
                                  [&] { return static_cast<jbyte>(bridge::TakeOldestBlock(env, array)); });
}

JNIEXPORT jlong JNICALL Java_com_norvix_connector_TavroConnector_getDroppedCaptureBytesj(JNIEnv*, jclass) {
    return bridge::GuardedJniCall(static_cast<jlong>(0),
                                  [] { return static_cast<jlong>(bridge::capture_queue.Dropped().bytes); });
}

}  // extern "C"
