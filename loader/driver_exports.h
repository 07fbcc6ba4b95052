#pragma once

// The functions of the driver library, found by name in a module loaded
// with platform::LoadModule.

#include <cstdint>
#include <string>

#include "platform/module.h"
#include "tavro_opos.h"

namespace driver_loader {

struct DriverExports {
    TavroResultCode(TAVRO_CALL* pay_open)(const char* reserved_text, const char* interface_type) = nullptr;
    TavroResultCode(TAVRO_CALL* pay_close)() = nullptr;
    TavroResultCode(TAVRO_CALL* pay_get_version)(uint8_t* version_text, int32_t* version_length) = nullptr;
    TavroResultCode(TAVRO_CALL* start_capture)(CaptureCallback callback, int32_t user_value) = nullptr;
    TavroResultCode(TAVRO_CALL* exit_capture)() = nullptr;
    TavroResultCode(TAVRO_CALL* clear_signature)() = nullptr;
    // Absent from drivers older than the count: nullptr then.
    TavroResultCode(TAVRO_CALL* get_dropped_pen_bytes)(uint32_t* dropped_bytes) = nullptr;
    // Absent from drivers older than the link state: nullptr then.
    TavroResultCode(TAVRO_CALL* get_link_state)(int32_t* link_state) = nullptr;
    // Absent from drivers older than the failure reasons: nullptr then.
    TavroResultCode(TAVRO_CALL* get_failure_reason)(int32_t export_id, char* reason, int32_t reason_size,
                                                    int32_t* reason_length) = nullptr;
};

// Looks the exports up in the order Pay_Open, Pay_Close, Pay_GetVersion,
// Tavro_StartCapture, Tavro_ExitCapture, Tavro_ClearSignature. False as soon
// as one is missing: exports stays untouched and, when missing_name is
// given, *missing_name names the missing export. Tavro_GetDroppedPenBytes,
// Tavro_GetLinkState and Tavro_GetFailureReason are taken when the driver
// has them.
bool FindDriverExports(platform::ModuleHandle module, DriverExports& exports, const char** missing_name = nullptr);

// The reason of export_id's last call ("<code>: <sentence>", see
// Tavro_GetFailureReason); empty when the driver has no reasons, the call
// did not fail, or export_id is unknown.
std::string FailureReason(const DriverExports& exports, int32_t export_id);

}  // namespace driver_loader
