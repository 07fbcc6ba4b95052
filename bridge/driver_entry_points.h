#pragma once

// The six functions of the driver library, found by name in a loaded module.

#include "platform/module.h"
#include "tavro_opos.h"

namespace bridge {

using PayOpenFunction = TavroResultCode(TAVRO_CALL*)(const char* reserved_text, const char* interface_type);
using PayCloseFunction = TavroResultCode(TAVRO_CALL*)();
using PayGetVersionFunction = TavroResultCode(TAVRO_CALL*)(uint8_t* version_text, int32_t* version_length);
using StartCaptureFunction = TavroResultCode(TAVRO_CALL*)(CaptureCallback callback, int32_t user_value);
using ExitCaptureFunction = TavroResultCode(TAVRO_CALL*)();
using ClearSignatureFunction = TavroResultCode(TAVRO_CALL*)();

struct DriverEntryPoints {
    PayOpenFunction pay_open = nullptr;
    PayCloseFunction pay_close = nullptr;
    PayGetVersionFunction pay_get_version = nullptr;
    StartCaptureFunction start_capture = nullptr;
    ExitCaptureFunction exit_capture = nullptr;
    ClearSignatureFunction clear_signature = nullptr;
};

// Looks the exports up in the order Pay_Open, Pay_Close, Pay_GetVersion,
// Tavro_StartCapture, Tavro_ExitCapture, Tavro_ClearSignature. False, with
// entry_points untouched, as soon as one is missing.
bool FindDriverEntryPoints(platform::ModuleHandle module, DriverEntryPoints& entry_points);

}  // namespace bridge
