#include "loader/driver_exports.h"

namespace driver_loader {

namespace {

template <typename Function>
bool FindExport(platform::ModuleHandle module, const char* name, Function& function, const char** missing_name) {
    void* symbol = platform::FindModuleSymbol(module, name);
    if (symbol == nullptr) {
        if (missing_name != nullptr) {
            *missing_name = name;
        }
        return false;
    }
    // Function comes from the field passed in, so a field whose signature differs from the
    // library's still compiles and goes wrong only when called.
    function = reinterpret_cast<Function>(symbol);
    return true;
}

}  // namespace

bool FindDriverExports(platform::ModuleHandle module, DriverExports& exports, const char** missing_name) {
    DriverExports found;
    const bool complete = FindExport(module, "Pay_Open", found.pay_open, missing_name) &&
                          FindExport(module, "Pay_Close", found.pay_close, missing_name) &&
                          FindExport(module, "Pay_GetVersion", found.pay_get_version, missing_name) &&
                          FindExport(module, "Tavro_StartCapture", found.start_capture, missing_name) &&
                          FindExport(module, "Tavro_ExitCapture", found.exit_capture, missing_name) &&
                          FindExport(module, "Tavro_ClearSignature", found.clear_signature, missing_name);
    if (complete) {
        found.get_dropped_pen_bytes = reinterpret_cast<decltype(found.get_dropped_pen_bytes)>(
            platform::FindModuleSymbol(module, "Tavro_GetDroppedPenBytes"));
        found.get_link_state =
            reinterpret_cast<decltype(found.get_link_state)>(platform::FindModuleSymbol(module, "Tavro_GetLinkState"));
        found.get_failure_reason = reinterpret_cast<decltype(found.get_failure_reason)>(
            platform::FindModuleSymbol(module, "Tavro_GetFailureReason"));
        exports = found;
    }
    return complete;
}

std::string FailureReason(const DriverExports& exports, int32_t export_id) {
    if (exports.get_failure_reason == nullptr) {
        return "";
    }
    char reason[TAVRO_REASON_BUFFER_SIZE];
    int32_t length = 0;
    if (exports.get_failure_reason(export_id, reason, TAVRO_REASON_BUFFER_SIZE, &length) != RESULT_SUCCESS) {
        return "";
    }
    return reason;
}

}  // namespace driver_loader
