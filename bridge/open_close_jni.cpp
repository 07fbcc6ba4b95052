// Tavro_Openj and Tavro_Closej: loading the driver library, opening the pad
// and taking the machine-wide claim on it, and undoing all that.

#include "bridge/connector_bridge.h"
#include "bridge/open_arguments.h"
#include "com_norvix_connector_TavroConnector.h"

namespace bridge {

namespace {

// Remembers the class the call came from, replacing the previous reference.
bool KeepCallerReference(JNIEnv* env, jclass caller) {
    if (connector_bridge.caller_ref != nullptr) {
        env->DeleteGlobalRef(connector_bridge.caller_ref);
        connector_bridge.caller_ref = nullptr;
    }
    connector_bridge.caller_ref = env->NewGlobalRef(caller);
    return connector_bridge.caller_ref != nullptr;
}

bool OpenDriver(JNIEnv* env, jclass caller, jstring reserved_text, jstring interface_type,
                jstring driver_library_path) {
    if (env->GetJavaVM(&connector_bridge.java_vm) != JNI_OK || !KeepCallerReference(env, caller)) {
        ResetBridge();
        return false;
    }
    if (connector_bridge.driver_library != nullptr) {
        return false;
    }

    OpenArguments arguments(env, reserved_text, interface_type, driver_library_path);
    if (!arguments.Complete()) {
        arguments.Release();
        ResetBridge();
        return false;
    }
    platform::ModuleHandle library = platform::LoadModule(arguments.DriverLibraryPath());
    if (library == nullptr) {
        arguments.Release();
        ResetBridge();
        return false;
    }
    driver_loader::DriverExports exports;
    if (!driver_loader::FindDriverExports(library, exports)) {
        arguments.Release();
        platform::FreeModule(library);
        ResetBridge();
        return false;
    }
    RecordDriver(library, exports);

    const TavroResultCode opened = exports.pay_open(arguments.ReservedText(), arguments.InterfaceType());
    arguments.Release();
    if (opened != RESULT_SUCCESS) {
        UnloadDriver();
        return false;
    }
    if (connector_bridge.claim.Acquire(CLAIM_NAME, CLAIM_TIMEOUT_MS)) {
        return true;
    }
    exports.pay_close();
    UnloadDriver();
    return false;
}

void CloseDriver() {
    connector_bridge.claim.Release();
    if (connector_bridge.driver_library == nullptr) {
        return;
    }
    connector_bridge.driver.pay_close();
    UnloadDriver();
}

}  // namespace

}  // namespace bridge

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_norvix_connector_TavroConnector_Tavro_1Openj(JNIEnv* env, jclass caller,
                                                                                jstring reserved_text,
                                                                                jstring interface_type,
                                                                                jstring driver_library_path) {
    return bridge::OpenDriver(env, caller, reserved_text, interface_type, driver_library_path) ? JNI_TRUE
                                                                                               : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_norvix_connector_TavroConnector_Tavro_1Closej(JNIEnv*, jclass) {
    bridge::CloseDriver();
}

}  // extern "C"
