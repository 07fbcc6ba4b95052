// Opening and closing the connection to the pad.

#include <tinyxml2.h>

#include <cstring>
#include <string>

#include "api/driver.h"
#include "protocol/commands.h"
#include "protocol/reply.h"
#include "reason/failure_note.h"
#include "reason/reply_reason.h"

namespace tavro {

Driver::Driver(const DriverPlatform& platform)
    : config_places(platform.config_places), hid_link(platform.hid), serial_link(platform.serial) {}

Driver::~Driver() {
    // A backend that throws while closing leaves nothing to undo here.
    try {
        Close();
    } catch (...) {
    }
}

Link* Driver::OpenUsbHid(const tinyxml2::XMLDocument* document) {
    const UsbHidSettings settings = ReadUsbHidSettings(document);
    if (!settings.vendor_id || !settings.product_id) {
        return nullptr;
    }
    const platform::IoStatus opened = hid_link.Open(*settings.vendor_id, *settings.product_id);
    return opened == platform::IoStatus::Completed ? &hid_link : nullptr;
}

Link* Driver::OpenRs232(const tinyxml2::XMLDocument* document) {
    const Rs232Settings settings = ReadRs232Settings(document);
    if (!settings.port_number || !settings.baud_rate || !settings.byte_size || !settings.stop_bits ||
        !settings.parity) {
        return nullptr;
    }
    // No port below COM1 exists; without a Device such a number would name
    // no port but a file.
    if (!settings.device && *settings.port_number < 1) {
        return nullptr;
    }
    const std::string settings_text = FormatSerialSettings(*settings.port_number, *settings.baud_rate, *settings.parity,
                                                           *settings.stop_bits, *settings.byte_size);
    const LineTiming timing(*settings.baud_rate, *settings.byte_size, *settings.parity, *settings.stop_bits);
    const char* device = settings.device ? settings.device->c_str() : nullptr;
    const platform::IoStatus opened = serial_link.Open(settings_text.c_str(), device, timing);
    return opened == platform::IoStatus::Completed ? &serial_link : nullptr;
}

// The link that interface_type names, opened with the settings of the
// configuration file; nullptr when it cannot be.
Link* Driver::OpenConfiguredLink(const char* interface_type) {
    tinyxml2::XMLDocument document;
    const bool loaded = LoadInterfaceConfig(document, config_places());
    const tinyxml2::XMLDocument* settings = loaded ? &document : nullptr;
    if (std::strcmp(interface_type, "USBHID") == 0) {
        return OpenUsbHid(settings);
    }
    if (std::strcmp(interface_type, "RS232") == 0) {
        return OpenRs232(settings);
    }
    NoteFailure(ReasonCode::BadArgument, "Pay_Open takes the interface type \"USBHID\" or \"RS232\" (exact case)");
    return nullptr;
}

// A freshly opened link is proved by the pad's answer to the version
// request; one that does not answer is closed again.
bool Driver::ProveLink(Link& opened) {
    uint8_t reply[REPLY_BUFFER_SIZE];
    const int count = ExchangeCommand(opened, CMD_GET_VERSION, reply, ExchangeKind::Handshake);
    if (!ReplyAccepted(reply, count, VERSION_REPLY_THRESHOLD)) {
        NoteReplyNotAccepted(HANDSHAKE_COMMAND, reply, count);
        opened.Close();
        return false;
    }
    return true;
}

void Driver::CloseOpenLink() {
    if (link != nullptr) {
        link->Close();
        link = nullptr;
    }
    is_open.store(false);
}

TavroResultCode Driver::Open(const char* interface_type) {
    if (arbiter.CaptureActive()) {
        NoteFailure(ReasonCode::CaptureActive, "Pay_Open is refused while a capture runs (result 205)");
        return RESULT_CAPTURE_ACTIVE;
    }
    const LinkTurn turn(arbiter, LinkTurn::Kind::Command);
    // A capture whose start was under way while this waited has begun.
    if (arbiter.CaptureActive()) {
        NoteFailure(ReasonCode::CaptureActive, "Pay_Open is refused while a capture runs (result 205)");
        return RESULT_CAPTURE_ACTIVE;
    }
    // A connection that is still open is replaced: release its link first,
    // so that a port held by it cannot make this open fail or stay held.
    CloseOpenLink();
    Link* opened = OpenConfiguredLink(interface_type != nullptr ? interface_type : "");
    if (opened == nullptr) {
        return RESULT_FAILURE;
    }
    // A link whose proof failed in any way is not left held.
    try {
        if (!ProveLink(*opened)) {
            return RESULT_FAILURE;
        }
    } catch (...) {
        opened->Close();
        throw;
    }
    link = opened;
    link_health.Reset();
    is_open.store(true);
    return RESULT_SUCCESS;
}

TavroResultCode Driver::Close() {
    if (!is_open.load()) {
        NoteFailure(ReasonCode::NotOpen, "no link is open: Pay_Close had nothing to close");
        return RESULT_FAILURE;
    }
    // Ends a capture: the loop reads no more once the link is handed over.
    arbiter.EndCapture();
    const LinkTurn turn(arbiter, LinkTurn::Kind::Close);
    if (!is_open.load()) {
        NoteFailure(ReasonCode::NotOpen, "another Pay_Close closed the link first");
        return RESULT_FAILURE;
    }
    // A start whose exchange ended while this waited began its capture.
    arbiter.EndCapture();
    CloseOpenLink();
    return RESULT_SUCCESS;
}

}  // namespace tavro
