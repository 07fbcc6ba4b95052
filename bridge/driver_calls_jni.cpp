// The pad commands: reading the version, starting, ending and clearing a
// capture. Each answers as if the pad refused when no driver is loaded.

#include <algorithm>
#include <shared_mutex>

#include "bridge/capture_relay.h"
#include "bridge/connector_bridge.h"
#include "bridge/jni_guard.h"
#include "com_norvix_connector_TavroConnector.h"

namespace bridge {

namespace {

// Counts the terminating zero as well, so at most 127 bytes of version text reach Java.
constexpr int32_t VERSION_TEXT_CAPACITY = 128;

// The version text, up to its first zero byte and at most 127 bytes, with
// each byte read as the character of that code (ISO 8859-1): any bytes the
// pad sends make a well-formed string, and Java gets them back whole with
// getBytes(ISO_8859_1).
jstring ReadVersion(JNIEnv* env) {
    jchar text[VERSION_TEXT_CAPACITY] = {};
    jsize text_length = 0;
    {
        const DriverCommandLock command;
        uint8_t received[TAVRO_VERSION_BUFFER_SIZE] = {};
        int32_t length = 0;
        if (connector_bridge.driver_library != nullptr &&
            connector_bridge.driver.pay_get_version(received, &length) == RESULT_SUCCESS && length > 0) {
            const int32_t kept = std::min(length, VERSION_TEXT_CAPACITY - 1);
            while (text_length < kept && received[text_length] != 0) {
                text[text_length] = received[text_length];
                ++text_length;
            }
        }
    }
    return env->NewString(text, text_length);
}

// Blocks until the capture ends. Holds the driver loaded meanwhile; other
// commands run beside it.
jbyte RunCapture() {
    const std::shared_lock loaded(connector_bridge.driver_lock);
    if (connector_bridge.driver_library == nullptr) {
        return static_cast<jbyte>(RESULT_NOT_OPEN);
    }
    const CaptureTiming timing;
    return static_cast<jbyte>(connector_bridge.driver.start_capture(BridgeCaptureCallback, 0));
}

bool ExitCapture() {
    const DriverCommandLock command;
    // The null test comes first because the entry points start out as null pointers and must not
    // be called before a driver is published.
    return connector_bridge.driver_library != nullptr && connector_bridge.driver.exit_capture() == RESULT_SUCCESS;
}

bool ClearSignature() {
    const DriverCommandLock command;
    return connector_bridge.driver_library != nullptr && connector_bridge.driver.clear_signature() != RESULT_FAILURE;
}

}  // namespace

}  // namespace bridge

extern "C" {

JNIEXPORT jstring JNICALL Java_com_norvix_connector_TavroConnector_Tavro_1GetVersionj(JNIEnv* env, jclass) {
    // The type is spelled out because nullptr alone would not deduce jstring. Java sees null if
    // the body throws, but an empty string if the pad gave no version.
    return bridge::GuardedJniCall<jstring>(nullptr, [env] { return bridge::ReadVersion(env); });
}

JNIEXPORT jbyte JNICALL Java_com_norvix_connector_TavroConnector_startCapturej(JNIEnv*, jclass) {
    // An exception yields RESULT_FAILURE, whereas a missing driver yields RESULT_NOT_OPEN from
    // RunCapture.
    return bridge::GuardedJniCall(static_cast<jbyte>(RESULT_FAILURE), [] { return bridge::RunCapture(); });
}

JNIEXPORT jboolean JNICALL Java_com_norvix_connector_TavroConnector_exitCapturej(JNIEnv*, jclass) {
    return bridge::GuardedJniCall<jboolean>(JNI_FALSE, [] { return static_cast<jboolean>(bridge::ExitCapture()); });
}

JNIEXPORT jboolean JNICALL Java_com_norvix_connector_TavroConnector_clearSignaturej(JNIEnv*, jclass) {
    return bridge::GuardedJniCall<jboolean>(JNI_FALSE, [] { return static_cast<jboolean>(bridge::ClearSignature()); });
}

}  // extern "C"
