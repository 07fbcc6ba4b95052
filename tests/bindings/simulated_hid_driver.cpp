// A driver library for the bindings' tests on the USB HID link: the driver
// built over padsim's simulated HID backend, behind the exports of the real
// library. It reads its configuration beside itself, as the real one does,
// and serves two pads: 1a2b:3c4d, which accepts every command, and
// 1a2b:3c4e, which refuses the start of a capture with E1 and the clear
// with EC.

#include "api/export_guard.h"
#include "config/interface_config.h"
#include "platform/never_destroyed.h"
#include "platform/system_backends.h"
#include "simulated_hid_device.h"
#include "tavro_opos.h"

namespace {

constexpr uint16_t VENDOR_ID = 0x1A2B;
constexpr uint16_t ACCEPTING_PRODUCT_ID = 0x3C4D;
constexpr uint16_t REFUSING_PRODUCT_ID = 0x3C4E;

padsim::PadConfig RefusingPad() {
    padsim::PadConfig config;
    config.refusal_codes[padsim::COMMAND_START] = 0xE1;
    config.refusal_codes[padsim::COMMAND_CLEAR] = 0xEC;
    return config;
}

padsim::SimulatedHidBackend& SimulatedPads() {
    static platform::NeverDestroyed<padsim::SimulatedHidBackend> backend;
    static const bool plugged = [] {
        backend.value.AddDevice(VENDOR_ID, ACCEPTING_PRODUCT_ID);
        backend.value.AddDevice(VENDOR_ID, REFUSING_PRODUCT_ID, RefusingPad());
        return true;
    }();
    static_cast<void>(plugged);
    return backend.value;
}

// Never destroyed, like the real library's driver: a capture thread may
// still run in it while the process exits.
tavro::Driver& SimulatedDriver() {
    static platform::NeverDestroyed<tavro::Driver> driver(
        tavro::DriverPlatform{SimulatedPads(), platform::SystemSerialBackend(), tavro::InstalledConfigPlaces});
    return driver.value;
}

using Bodies = tavro::ExportBodies<SimulatedDriver>;

}  // namespace

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Pay_Open(const char* reserved_text, const char* interface_type) {
    return Bodies::Open(reserved_text, interface_type);
}

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Pay_Close(void) { return Bodies::Close(); }

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Pay_GetVersion(uint8_t* version_text, int32_t* version_length) {
    return Bodies::GetVersion(version_text, version_length);
}

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_StartCapture(CaptureCallback callback, int32_t user_value) {
    return Bodies::StartCapture(callback, user_value);
}

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_ClearSignature(void) { return Bodies::ClearSignature(); }

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_ExitCapture(void) { return Bodies::ExitCapture(); }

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
