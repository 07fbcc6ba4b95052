// Tavro_Openj and Tavro_Closej: loading the driver library, opening the pad
// and taking the machine-wide claim on it, and undoing all that.

#include <string>
#include <utility>

#include "bridge/capture_relay.h"
#include "bridge/connector_bridge.h"
#include "bridge/failure_reasons.h"
#include "bridge/jni_guard.h"
#include "bridge/open_arguments.h"
#include "com_norvix_connector_TavroConnector.h"

namespace bridge {

namespace {

// Keeps reason as the open's and gives false.
bool OpenFails(std::string reason) {
    failure_reasons.Keep(TAVRO_EXPORT_PAY_OPEN, std::move(reason));
    return false;
}

// Which of the three texts Tavro_Openj did not get.
std::string MissingArgument(const OpenArguments& arguments) {
    if (arguments.ReservedText() == nullptr) {
        return "reservedText";
    }
    return arguments.InterfaceType() == nullptr ? "interfaceType" : "driverLibraryPath";
}

// Opens the pad through the library at arguments' path and claims it. The
// library is unloaded again when that fails, the driver's reason for a
// failed open kept before.
bool LoadAndOpen(const OpenArguments& arguments) {
    const std::string path = arguments.DriverLibraryPath();
    const platform::ModuleHandle library = platform::LoadModule(path.c_str());
    if (library == nullptr) {
        return OpenFails("system_error: the driver library " + path + " could not be loaded");
    }
    driver_loader::DriverExports exports;
    const char* missing_name = nullptr;
    if (!driver_loader::FindDriverExports(library, exports, &missing_name)) {
        platform::FreeModule(library);
        return OpenFails("system_error: the driver library " + path + " has no export " + missing_name);
    }
    const TavroResultCode result = exports.pay_open(arguments.ReservedText(), arguments.InterfaceType());
    failure_reasons.KeepDriverReason(TAVRO_EXPORT_PAY_OPEN, result, exports);
    if (result != RESULT_SUCCESS) {
        platform::FreeModule(library);
        return false;
    }
    if (!connector_bridge.claim.Acquire(CLAIM_NAME, CLAIM_TIMEOUT_MS)) {
        exports.pay_close();
        platform::FreeModule(library);
        return OpenFails(std::string("port_busy: another process of this machine holds the pad (its claim ") +
                         CLAIM_NAME + ")");
    }
    PublishDriver(library, exports);
    return true;
}

bool OpenDriver(JNIEnv* env, jstring reserved_text, jstring interface_type, jstring driver_library_path) {
    const std::lock_guard open_close(connector_bridge.open_close_lock);
    if (connector_bridge.driver_library != nullptr) {
        return OpenFails("port_busy: a pad is open in this process already (call Tavro_Closej first)");
    }
    // No capture runs while no driver is loaded: the pen data of earlier
    // captures goes now.
    ClearCaptureQueue();
    const OpenArguments arguments(env, reserved_text, interface_type, driver_library_path);
    if (!arguments.Complete()) {
        return OpenFails("bad_argument: Tavro_Openj was given no " + MissingArgument(arguments));
    }
    return LoadAndOpen(arguments);
}

void CloseDriver() {
    const std::lock_guard open_close(connector_bridge.open_close_lock);
    failure_reasons.Keep(TAVRO_EXPORT_PAY_CLOSE, {});
    if (connector_bridge.driver_library != nullptr) {
        {
            // Ends a running capture, whose startCapturej keeps the driver
            // loaded until it returns.
            const DriverCommandLock command;
            failure_reasons.KeepDriverReason(TAVRO_EXPORT_PAY_CLOSE, connector_bridge.driver.pay_close(),
                                             connector_bridge.driver);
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
