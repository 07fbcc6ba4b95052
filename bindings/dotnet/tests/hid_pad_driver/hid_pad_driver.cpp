// A libTavro_OPOS.so for the binding's tests on the USB HID link: the driver
// built over padsim's simulated HID pad, which sends the sample signature,
// behind the driver's exports under their own names. Its configuration file
// is written beside the library when the driver is first used, so a host
// loads it as it loads the real one. The driver and the pad are never
// destroyed: a capture thread may still run in them while the process exits.
// Two exports more let a test have the pad send a pad event, and replace it
// with one that refuses a command.

#include <string>

#include "api/export_guard.h"
#include "config_file.h"
#include "own_driver.h"
#include "platform/module.h"
#include "platform/never_destroyed.h"
#include "simulated_hid_device.h"
#include "tavro_opos.h"

namespace {

constexpr uint16_t VENDOR_ID = 0x1A2B;
constexpr uint16_t PRODUCT_ID = 0x3C4D;

std::string LibraryDirectory() {
    const std::string path = platform::DriverModulePath();
    return path.substr(0, path.find_last_of(platform::PathSeparator()));
}

padsim::SimulatedHidBackend& PadBackend() {
    static platform::NeverDestroyed<padsim::SimulatedHidBackend> backend;
    return backend.value;
}

int pad_device = -1;

padsim::PadConfig Refusing(uint8_t command, uint8_t refusal) {
    padsim::PadConfig config;
    if (refusal != 0) {
        config.refusal_codes[command] = refusal;
    }
    return config;
}

tavro::DriverPlatform SimulatedPadPlatform() {
    const std::string directory = LibraryDirectory();
    testing_support::WriteConfigFile(directory, R"(<Interface><USBHID VID="1A2B" PID="3C4D"/></Interface>)");
    pad_device = PadBackend().AddDevice(VENDOR_ID, PRODUCT_ID);
    return testing_support::OwnPlatform(PadBackend(), directory);
}

tavro::Driver& SimulatedPadDriver() {
    static platform::NeverDestroyed<tavro::Driver> driver(SimulatedPadPlatform());
    return driver.value;
}

using Bodies = tavro::ExportBodies<SimulatedPadDriver>;

}  // namespace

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

// The pad's event message: its mark, the event byte and two bytes of padding.
extern "C" TAVRO_API void TestPad_SendEvent(uint8_t event) {
    SimulatedPadDriver();
    PadBackend().QueueInputMessage(pad_device, {0x7A, event, 0x00, 0x00});
}

// Unplugs the pad and plugs in a fresh one, which refuses command (its
// command byte, as padsim's --refuse takes it) with the refusal byte, or
// refuses nothing for refusal 0. For a test with no pad open.
extern "C" TAVRO_API void TestPad_Replug(uint8_t command, uint8_t refusal) {
    SimulatedPadDriver();
    PadBackend().RemoveDevice(pad_device);
    pad_device = PadBackend().AddDevice(VENDOR_ID, PRODUCT_ID, Refusing(command, refusal));
}
