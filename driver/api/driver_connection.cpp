// Opening and closing the connection to the pad.

#include <tinyxml2.h>

#include <cstring>
#include <string>

#include "api/driver.h"
#include "protocol/commands.h"
#include "protocol/reply.h"
#include "reason/config_reason.h"
#include "reason/failure_note.h"
#include "reason/reply_reason.h"
#include "trace/trace.h"

namespace tavro {
namespace {

// The first of the settings the serial link needs that the file lacks.
const char* MissingRs232Setting(const Rs232Settings& settings) {
    if (!settings.port_number) {
        return "PortNumber";
    }
    if (!settings.baud_rate) {
        return "BaudRate";
    }
    if (!settings.byte_size) {
        return "ByteSize";
    }
    if (!settings.stop_bits) {
        return "StopBits";
    }
    return settings.parity ? nullptr : "Parity";
}

// A host's text as a reason shows it: at most 32 characters, any that is
// not printable ASCII as "?".
std::string PrintableText(const char* text) {
    constexpr size_t MAX_SHOWN = 32;
    std::string shown;
    for (; *text != '\0' && shown.size() < MAX_SHOWN; ++text) {
        shown += *text >= ' ' && *text <= '~' ? *text : '?';
    }
    return *text != '\0' ? shown + "..." : shown;
}

}  // namespace

Driver::Driver(const DriverPlatform& platform)
    : config_places(platform.config_places), hid_link(platform.hid), serial_link(platform.serial) {}

Driver::~Driver() {
    // A backend that throws while closing leaves nothing to undo here.
    try {
        Close();
    } catch (...) {
    }
}

Link* Driver::OpenUsbHid(const tinyxml2::XMLDocument& document, const std::string& path) {
    const UsbHidSettings settings = ReadUsbHidSettings(&document);
    if (!settings.vendor_id || !settings.product_id) {
        NoteMissingSetting(document, path, "USBHID", !settings.vendor_id ? "VID" : "PID");
        return nullptr;
    }
    line_baud_rate = 0;
    const platform::IoStatus opened = hid_link.Open(*settings.vendor_id, *settings.product_id);
    return opened == platform::IoStatus::Completed ? &hid_link : nullptr;
}

Link* Driver::OpenRs232(const tinyxml2::XMLDocument& document, const std::string& path) {
    const Rs232Settings settings = ReadRs232Settings(&document);
    if (const char* missing = MissingRs232Setting(settings)) {
        NoteMissingSetting(document, path, "RS232", missing);
        return nullptr;
    }
    // No port below COM1 exists; without a Device such a number would name
    // no port but a file.
    if (!settings.device && *settings.port_number < 1) {
        NoteFailure(ReasonCode::ConfigNoSetting, path + ": the RS232 element's PortNumber " +
                                                     std::to_string(*settings.port_number) +
                                                     " names no port (COM1 is the first) and no Device is given");
        return nullptr;
    }
    const std::string settings_text = FormatSerialSettings(*settings.port_number, *settings.baud_rate, *settings.parity,
                                                           *settings.stop_bits, *settings.byte_size);
    const LineTiming timing(*settings.baud_rate, *settings.byte_size, *settings.parity, *settings.stop_bits);
    const char* device = settings.device ? settings.device->c_str() : nullptr;
    line_baud_rate = *settings.baud_rate;
    const platform::IoStatus opened = serial_link.Open(settings_text.c_str(), device, timing);
    return opened == platform::IoStatus::Completed ? &serial_link : nullptr;
}

// The link that interface_type names, opened with the settings of the
// configuration file; nullptr when it cannot be.
Link* Driver::OpenConfiguredLink(const char* interface_type) {
    const bool usb_hid = std::strcmp(interface_type, "USBHID") == 0;
    if (!usb_hid && std::strcmp(interface_type, "RS232") != 0) {
        NoteFailure(ReasonCode::BadArgument, "Pay_Open was given the interface type \"" +
                                                 PrintableText(interface_type) +
                                                 "\"; it takes \"USBHID\" or \"RS232\" (exact case)");
        return nullptr;
    }
    tinyxml2::XMLDocument document;
    ConfigProblem problem;
    std::string path;
    if (!LoadInterfaceConfig(document, config_places(), &problem, &path)) {
        NoteConfigProblem(problem);
        return nullptr;
    }
    if (FindInterfaceElement(document) == nullptr) {
        NoteNoInterface(path);
        return nullptr;
    }
    return usb_hid ? OpenUsbHid(document, path) : OpenRs232(document, path);
}

// A freshly opened link is proved by the pad's answer to the version
// request; one that does not answer is closed again.
bool Driver::ProveLink(Link& opened) {
    uint8_t reply[REPLY_BUFFER_SIZE];
    const int count = ExchangeCommand(opened, CMD_GET_VERSION, reply, ExchangeKind::Handshake);
    if (!ReplyAccepted(reply, count, VERSION_REPLY_THRESHOLD)) {
        NoteReplyNotAccepted(HANDSHAKE_COMMAND, reply, count, line_baud_rate);
        opened.Close();
        return false;
    }
    return true;
}

void Driver::CloseOpenLink() {
    if (link != nullptr) {
        trace::Event(trace::Level::Info, link->Name(), "closed");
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
    if (interface_type == nullptr) {
        NoteFailure(ReasonCode::BadArgument,
                    "Pay_Open was given a null interface type; it takes \"USBHID\" or \"RS232\" (exact case)");
    }
    const char* interface_name = interface_type != nullptr ? interface_type : "";
    trace::Event(trace::Level::Info, nullptr, "open", {{"interface", 0, interface_name}});
    Link* opened = OpenConfiguredLink(interface_name);
    if (opened == nullptr) {
        trace::Event(trace::Level::Error, nullptr, "open-failed", {{"step", 0, "link"}});
        return RESULT_FAILURE;
    }
    // A link whose proof failed in any way is not left held.
    try {
        if (!ProveLink(*opened)) {
            trace::Event(trace::Level::Error, opened->Name(), "open-failed", {{"step", 0, "handshake"}});
            return RESULT_FAILURE;
        }
    } catch (...) {
        opened->Close();
        throw;
    }
    link = opened;
    link_health.Reset();
    is_open.store(true);
    trace::Event(trace::Level::Info, link->Name(), "opened");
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
