#include "bridge/capture_relay.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "bridge/connector_bridge.h"
#include "com_norvix_connector_TavroConnector.h"

namespace bridge {

namespace {

// Paces the capture so that a poller every few milliseconds sees each block.
constexpr auto PAUSE_AFTER_CHUNK = std::chrono::milliseconds(20);

// Copies the latest block into array as values 0..255, as much as fits, and
// forgets it. Returns its length, or NO_NEW_CHUNK / 0 as stored. Caller holds
// chunk_lock.
int32_t TakeLatestChunk(JNIEnv* env, jintArray array) {
    const int32_t length = connector_bridge.latest_chunk_length;
    if (length <= 0) {
        return length;
    }
    connector_bridge.latest_chunk_length = NO_NEW_CHUNK;
    if (array == nullptr) {
        return length;
    }
    jint* elements = env->GetIntArrayElements(array, nullptr);
    if (elements == nullptr) {
        return length;
    }
    const int32_t copied = std::min(length, static_cast<int32_t>(env->GetArrayLength(array)));
    for (int32_t index = 0; index < copied; ++index) {
        elements[index] = connector_bridge.latest_chunk[index];
    }
    env->ReleaseIntArrayElements(array, elements, 0);
    return length;
}

}  // namespace

void TAVRO_CALL BridgeCaptureCallback(const uint8_t* data, int32_t count, int32_t) {
    const int32_t kept = std::clamp(count, 0, CHUNK_CAPACITY);
    {
        std::lock_guard lock(connector_bridge.chunk_lock);
        if (kept > 0) {
            std::memcpy(connector_bridge.latest_chunk, data, static_cast<size_t>(kept));
        }
        connector_bridge.latest_chunk_length = kept;
    }
    std::this_thread::sleep_for(PAUSE_AFTER_CHUNK);
}

}  // namespace bridge

extern "C" {

JNIEXPORT jbyte JNICALL Java_com_norvix_connector_TavroConnector_getCaptureDataj(JNIEnv* env, jclass,
                                                                                 jintArray array) {
    std::lock_guard lock(bridge::connector_bridge.chunk_lock);
    return static_cast<jbyte>(bridge::TakeLatestChunk(env, array));
}

}  // extern "C"
