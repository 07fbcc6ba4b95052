/*
 * Gathers what a capture record says of its origin: link settings read again from the driver's
 * configuration file, the version taken from the library's file name, and the capture's own times,
 * strokes and drop count. SignatureOfCapture joins these into the facts that RecordOfCapture turns
 * into a record, and returns it beside the strokes.
 */
#include "pad/pad_identity.h"

#include <cstdio>
#include <filesystem>

#include "record/record_of_capture.h"
#include "setup/driver_config.h"

namespace tavro_tool {
namespace {

// At least four upper-case digits, zero padded: 0x5A gives 005A.
std::string Hex(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", id);
    return text;
}

}  // namespace

tavro_record::DeviceIdentity PadIdentity(const DriverLibrary& driver, const std::string& link,
                                         const std::optional<std::string>& version_text) {
    tavro_record::DeviceIdentity identity;
    identity.link = link;
    identity.version_text = version_text;
    DriverConfig config;
    std::string unreadable;
    if (!ReadDriverConfig(driver.ConfigPath(), config, unreadable)) {
        return identity;
    }
    // Both ids are needed; with one alone, usb_vid and usb_pid both stay empty.
    if (link == "USBHID" && config.hid.vendor_id && config.hid.product_id) {
        identity.usb_vid = Hex(*config.hid.vendor_id);
        identity.usb_pid = Hex(*config.hid.product_id);
    } else if (link == "RS232") {
        identity.serial_port = SelectedSerialDevice(config.serial, "/dev");
        if (config.serial.baud_rate) {
            identity.baud_rate = *config.serial.baud_rate;
        }
    }
    return identity;
}

std::string DriverVersion(const DriverLibrary& driver) {
    std::error_code failure;
    // canonical follows symlinks, so an unversioned link yields the versioned file name behind it.
    // On failure it gives an empty path, the prefix does not match and TAVRO_VERSION is returned.
    const std::string name = std::filesystem::canonical(driver.Path(), failure).filename().string();
    const std::string prefix = std::string(DRIVER_FILE_NAME) + ".";
    return name.rfind(prefix, 0) == 0 && name.size() > prefix.size() ? name.substr(prefix.size()) : TAVRO_VERSION;
}

CapturedSignature SignatureOfCapture(const DriverLibrary& driver, const std::string& link,
                                     const CaptureResult& result) {
    const tavro_record::CaptureFacts facts{
        PadIdentity(driver, link, result.version_text),     DriverVersion(driver),   result.started, result.ended,
        RecordStrokes(result.strokes, result.pen_up_times), result.dropped_pen_bytes};
    return {result.strokes, tavro_record::RecordOfCapture(facts)};
}

}  // namespace tavro_tool
