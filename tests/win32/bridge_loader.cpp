/*
 * Loads the built bridge DLL and fills one shared table with its native methods, looked up by
 * exported name. Callers get the table only when each lookup has succeeded.
 */
#include "bridge_loader.h"

#include <windows.h>

#include <string>

namespace win32_test {

namespace {

constexpr const char* JNI_PREFIX = "Java_com_norvix_connector_TavroConnector_";

// The pointer type comes from the Bridge field and nothing checks it against the DLL, so the
// field's signature must match the export.
template <typename Function>
bool Find(HMODULE module, const char* method, Function& function) {
    function = reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(module, (std::string(JNI_PREFIX) + method).c_str())));
    return function != nullptr;
}

}  // namespace

const Bridge* LoadBridge() {
    static Bridge bridge;
    // Runs once, and a failure is remembered too. The module is never freed, so the pointers stay
    // valid. In the names, "_1" is JNI's escape for an underscore.
    static const bool loaded = [] {
        const HMODULE module = LoadLibraryA(TAVRO_BUILT_BRIDGE);
        return module != nullptr && Find(module, "Tavro_1Openj", bridge.open) &&
               Find(module, "Tavro_1Closej", bridge.close) && Find(module, "Tavro_1GetVersionj", bridge.get_version) &&
               Find(module, "startCapturej", bridge.start_capture) &&
               Find(module, "getCaptureDataj", bridge.get_capture_data) &&
               Find(module, "getDroppedCaptureBytesj", bridge.get_dropped_capture_bytes) &&
               Find(module, "exitCapturej", bridge.exit_capture) &&
               Find(module, "clearSignaturej", bridge.clear_signature);
    }();
    return loaded ? &bridge : nullptr;
}

}  // namespace win32_test
