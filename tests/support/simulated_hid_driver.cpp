// The driver over padsim's simulated HID pads, behind the driver's exports,
// for the tests of the bindings, the browser page and the .NET binding on
// the USB HID link. Like the real library's driver, the driver and its pads
// are never destroyed (a capture thread may still run in them while the
// process exits) and the library stays loaded once loaded (-z nodelete).

#include "simulated_hid_driver.h"

#include <atomic>
#include <string>

#include "api/export_guard.h"
#include "own_driver.h"
#include "platform/module.h"
#include "platform/never_destroyed.h"
#include "simulated_hid_device.h"

namespace {

constexpr uint16_t VENDOR_ID = 0x1A2B;
constexpr uint16_t PAD_PRODUCT_ID = 0x3C4D;
constexpr uint16_t REFUSING_PRODUCT_ID = 0x3C4E;

padsim::PadConfig Refusing(uint8_t command, uint8_t refusal) {
    padsim::PadConfig config;
    if (refusal != 0) {
        config.refusal_codes[command] = refusal;
    }
    return config;
}

padsim::PadConfig RefusingStartAndClear() {
    padsim::PadConfig config;
    config.refusal_codes[padsim::COMMAND_START] = 0xE1;
    config.refusal_codes[padsim::COMMAND_CLEAR] = 0xEC;
    return config;
}

// The index of the 1a2b:3c4d plugged in last; the test exports change it
// while the driver's threads run.
std::atomic<int> pad_device{-1};

padsim::SimulatedHidBackend& SimulatedPads() {
    static platform::NeverDestroyed<padsim::SimulatedHidBackend> backend;
    static const bool plugged = [] {
        pad_device = backend.value.AddDevice(VENDOR_ID, PAD_PRODUCT_ID);
        backend.value.AddDevice(VENDOR_ID, REFUSING_PRODUCT_ID, RefusingStartAndClear());
        return true;
    }();
    static_cast<void>(plugged);
    return backend.value;
}

std::string LibraryDirectory() {
    const std::string path = platform::DriverModulePath();
    return path.substr(0, path.find_last_of(platform::PathSeparator()));
}

tavro::Driver& SimulatedDriver() {
    static platform::NeverDestroyed<tavro::Driver> driver(
        testing_support::OwnPlatform(SimulatedPads(), LibraryDirectory()));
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

extern "C" TAVRO_API void TestPad_SendEvent(uint8_t event) {
    SimulatedPads().QueueInputMessage(pad_device, {0x7A, event, 0x00, 0x00});
}

extern "C" TAVRO_API void TestPad_Unplug(void) { SimulatedPads().RemoveDevice(pad_device); }

extern "C" TAVRO_API void TestPad_Plug(uint8_t command, uint8_t refusal) {
    pad_device = SimulatedPads().AddDevice(VENDOR_ID, PAD_PRODUCT_ID, Refusing(command, refusal));
}
