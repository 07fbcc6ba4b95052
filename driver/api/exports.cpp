// The exports: each runs the default driver's method of the same name, and
// nothing it throws reaches the host.

#include "api/export_guard.h"
#include "platform/module.h"
#include "platform/never_destroyed.h"
#include "platform/system_backends.h"
#include "tavro_opos.h"

namespace tavro {

namespace {

// The platform of the default driver, with the module pinned first: the
// driver, which is never destroyed, is then made once per process, and no
// unload can take its code from under a capture.
DriverPlatform PinnedSystemPlatform() {
    platform::PinDriverModule();
    return DriverPlatform{platform::SystemHidBackend(), platform::SystemSerialBackend(), InstalledConfigPlaces};
}

}  // namespace

Driver& DefaultDriver() {
    static platform::NeverDestroyed<Driver> default_driver(PinnedSystemPlatform());
    return default_driver.value;
}

}  // namespace tavro

using Bodies = tavro::ExportBodies<tavro::DefaultDriver>;

// C linkage keeps the exported name free of C++ mangling, so a host can look it up. reserved_text
// is accepted but not read: Bodies::Open passes on interface_type alone.
extern "C" TAVRO_API TavroResultCode TAVRO_CALL Pay_Open(const char* reserved_text, const char* interface_type) {
    return Bodies::Open(reserved_text, interface_type);
}

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Pay_Close(void) { return Bodies::Close(); }

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Pay_GetVersion(uint8_t* version_text, int32_t* version_length) {
    return Bodies::GetVersion(version_text, version_length);
}

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_ClearSignature(void) { return Bodies::ClearSignature(); }

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_ExitCapture(void) { return Bodies::ExitCapture(); }

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_StartCapture(CaptureCallback callback, int32_t user_value) {
    return Bodies::StartCapture(callback, user_value);
}

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_GetDroppedPenBytes(uint32_t* dropped_bytes) {
    return Bodies::GetDroppedPenBytes(dropped_bytes);
}

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_GetLinkState(int32_t* link_state) {
    return Bodies::GetLinkState(link_state);
}

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_GetFailureReason(int32_t export_id, char* reason,
                                                                       int32_t reason_size, int32_t* reason_length) {
    return Bodies::GetFailureReason(export_id, reason, reason_size, reason_length);
}
