// Tavro_Openj and Tavro_Closej: loading the driver library, opening the pad
// and taking the machine-wide claim on it, and undoing all that.

#include "bridge/capture_relay.h"
#include "bridge/connector_bridge.h"
#include "bridge/jni_guard.h"
#include "bridge/open_arguments.h"
#include "com_norvix_connector_TavroConnector.h"

namespace bridge {

namespace {

// Opens the pad through the library at arguments' path and claims it. The
// library is unloaded again when that fails.
bool LoadAndOpen(const OpenArguments& arguments) {
    const platform::ModuleHandle library = platform::LoadModule(arguments.DriverLibraryPath());
    if (library == nullptr) {
        return false;
    }
    driver_loader::DriverExports exports;
    if (!driver_loader::FindDriverExports(library, exports) ||
        exports.pay_open(arguments.ReservedText(), arguments.InterfaceType()) != RESULT_SUCCESS) {
        platform::FreeModule(library);
        return false;
    }
    if (!connector_bridge.claim.Acquire(CLAIM_NAME, CLAIM_TIMEOUT_MS)) {
        exports.pay_close();
        platform::FreeModule(library);
        return false;
    }
    PublishDriver(library, exports);
    return true;
}

bool OpenDriver(JNIEnv* env, jstring reserved_text, jstring interface_type, jstring driver_library_path) {
    const std::lock_guard open_close(connector_bridge.open_close_lock);
    if (connector_bridge.driver_library != nullptr) {
        return false;
    }
    // No capture runs while no driver is loaded: the pen data of earlier
    // captures goes now.
    ClearCaptureQueue();
    const OpenArguments arguments(env, reserved_text, interface_type, driver_library_path);
    return arguments.Complete() && LoadAndOpen(arguments);
}

void CloseDriver() {
    const std::lock_guard open_close(connector_bridge.open_close_lock);
    if (connector_bridge.driver_library != nullptr) {
        {
            // Ends a running capture, whose startCapturej keeps the driver
            // loaded until it returns.
            const DriverCommandLock command;
            connector_bridge.driver.pay_close();
        }
        UnloadDriver();
    }
    connector_bridge.claim.Release();
}

}  // namespace

}  // namespace bridge

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_norvix_connector_TavroConnector_Tavro_1Openj(JNIEnv* env, jclass,
                                                                                 jstring reserved_text,
                                                                                 jstring interface_type,
                                                                                 jstring driver_library_path) {
    return bridge::GuardedJniCall<jboolean>(JNI_FALSE, [&] {
        return static_cast<jboolean>(bridge::OpenDriver(env, reserved_text, interface_type, driver_library_path));
    });
}

JNIEXPORT void JNICALL Java_com_norvix_connector_TavroConnector_Tavro_1Closej(JNIEnv*, jclass) {
    bridge::GuardedJniCall(0, [] {
        bridge::CloseDriver();
        return 0;
    });
}

}  // extern "C"
