// Opening and closing the connection to the pad.

#include <tinyxml2.h>

#include <cstring>
#include <string>

#include "api/command_exchange.h"
#include "api/driver_state.h"
#include "api/export_guard.h"
#include "api/interface_config.h"
#include "api/link_arbiter.h"
#include "protocol/commands.h"
#include "protocol/reply.h"
#include "tavro_opos.h"

using namespace tavro;

namespace {

Link* OpenUsbHid(const tinyxml2::XMLDocument* document) {
    const UsbHidSettings settings = ReadUsbHidSettings(document);
    if (!settings.vendor_id || !settings.product_id) {
        return nullptr;
    }
    HidLink& hid = TheHidLink();
    return hid.Open(*settings.vendor_id, *settings.product_id) ? &hid : nullptr;
}

Link* OpenRs232(const tinyxml2::XMLDocument* document) {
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
    const std::string settings_text = FormatSerialSettings(*settings.port_number, *settings.baud_rate,
                                                           *settings.parity, *settings.stop_bits, *settings.byte_size);
    const LineTiming timing(*settings.baud_rate, *settings.byte_size, *settings.parity, *settings.stop_bits);
    SerialLink& serial = TheSerialLink();
    const char* device = settings.device ? settings.device->c_str() : nullptr;
    return serial.Open(settings_text.c_str(), device, timing) ? &serial : nullptr;
}

// The link that interface_type names, opened with the settings of the
// configuration file; nullptr when it cannot be.
Link* OpenConfiguredLink(const char* interface_type) {
    tinyxml2::XMLDocument document;
    const bool loaded = LoadInterfaceConfig(document);
    const tinyxml2::XMLDocument* settings = loaded ? &document : nullptr;
    if (std::strcmp(interface_type, "USBHID") == 0) {
        return OpenUsbHid(settings);
    }
    if (std::strcmp(interface_type, "RS232") == 0) {
        return OpenRs232(settings);
    }
    return nullptr;
}

// A freshly opened link is proved by the pad's answer to the version
// request; one that does not answer is closed again.
bool ProveLink(Link& link) {
    uint8_t reply[REPLY_BUFFER_SIZE];
    const int count = ExchangeCommand(link, CMD_GET_VERSION.data(), static_cast<int>(CMD_GET_VERSION.size()), reply,
                                      ExchangeKind::Handshake);
    if (!ReplyAccepted(reply, count, VERSION_REPLY_THRESHOLD)) {
        link.Close();
        return false;
    }
    return true;
}

// Caller holds the link.
void CloseOpenLink(DriverState& state) {
    if (state.link != nullptr) {
        state.link->Close();
        state.link = nullptr;
    }
    state.is_open.store(0);
}

TavroResultCode OpenPad(const char* interface_type) {
    DriverState& state = Driver();
    if (state.capture_active.load() != 0) {
        return RESULT_CAPTURE_ACTIVE;
    }
    const LinkTurn turn(LinkTurn::Kind::Command);
    // A capture whose start was under way while this waited has begun.
    if (state.capture_active.load() != 0) {
        return RESULT_CAPTURE_ACTIVE;
    }
    // A connection that is still open is replaced: release its link first,
    // so that a port held by it cannot make this open fail or stay held.
    CloseOpenLink(state);
    Link* link = OpenConfiguredLink(interface_type != nullptr ? interface_type : "");
    if (link == nullptr) {
        return RESULT_FAILURE;
    }
    // A link whose proof failed in any way is not left held.
    try {
        if (!ProveLink(*link)) {
            return RESULT_FAILURE;
        }
    } catch (...) {
        link->Close();
        throw;
    }
    state.link = link;
    state.is_open.store(1);
    return RESULT_SUCCESS;
}

TavroResultCode ClosePad() {
    DriverState& state = Driver();
    LinkArbiter& arbiter = TheLinkArbiter();
    if (state.is_open.load() == 0) {
        return RESULT_FAILURE;
    }
    // Ends a capture: the loop reads no more once the link is handed over.
    arbiter.EndCapture();
    const LinkTurn turn(LinkTurn::Kind::Close);
    if (state.is_open.load() == 0) {
        return RESULT_FAILURE;
    }
    // A start whose exchange ended while this waited began its capture.
    arbiter.EndCapture();
    CloseOpenLink(state);
    return RESULT_SUCCESS;
}

}  // namespace

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Pay_Open(const char* /*reserved_text*/, const char* interface_type) {
    return GuardedExport([&] { return OpenPad(interface_type); });
}

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Pay_Close(void) {
    return GuardedExport([] { return ClosePad(); });
}
