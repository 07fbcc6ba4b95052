// Opening and closing the connection to the pad.

#include <tinyxml2.h>

#include <cstring>
#include <string>
#include <thread>

#include "api/command_exchange.h"
#include "api/driver_state.h"
#include "api/interface_config.h"
#include "protocol/commands.h"
#include "protocol/frame.h"
#include "protocol/reply.h"
#include "tavro_opos.h"

using namespace tavro;

namespace {

// The serial open handshake gathers at most this many reply bytes.
constexpr int SERIAL_HANDSHAKE_CAPACITY = 128;

int BuildVersionRequest(DriverState& state) {
    std::memcpy(state.CommandFrame, CMD_GET_VERSION.data(), CMD_GET_VERSION.size());
    return BuildFrame(state.CommandFrame, static_cast<int>(CMD_GET_VERSION.size()));
}

// Closes whichever link the open connection uses.
void CloseLink(DriverState& state) {
    if (state.hid_mode.load() != 0) {
        TheHidTransport().Close();
    } else {
        TheSerialTransport().Close();
    }
}

bool OpenUsbHid(DriverState& state, const tinyxml2::XMLDocument* document) {
    const UsbHidSettings settings = ReadUsbHidSettings(document);
    if (!settings.vendor_id || !settings.product_id) {
        return false;
    }
    HidTransport& hid = TheHidTransport();
    if (hid.Open(*settings.vendor_id, *settings.product_id) == 0) {
        return false;
    }
    uint8_t reply[REPLY_BUFFER_SIZE];
    const int frame_length = BuildVersionRequest(state);
    const int count = hid.Transact(*settings.vendor_id, *settings.product_id, state.CommandFrame, frame_length, reply,
                                   REPLY_BUFFER_SIZE, HID_REPLY_TIMEOUT_MS);
    if (!ReplyAccepted(reply, count, VERSION_REPLY_THRESHOLD)) {
        // Release the handle now rather than leave it held while closed.
        hid.Close();
        return false;
    }
    state.hid_vendor_id = *settings.vendor_id;
    state.hid_product_id = *settings.product_id;
    state.hid_mode.store(1);
    return true;
}

bool OpenRs232(DriverState& state, const tinyxml2::XMLDocument* document) {
    const Rs232Settings settings = ReadRs232Settings(document);
    if (!settings.port_number || !settings.baud_rate || !settings.byte_size || !settings.stop_bits ||
        !settings.parity) {
        return false;
    }
    const std::string settings_text = FormatSerialSettings(*settings.port_number, *settings.baud_rate,
                                                           *settings.parity, *settings.stop_bits, *settings.byte_size);
    SerialTransport& serial = TheSerialTransport();
    if (serial.Open(settings_text.c_str(), settings.device ? settings.device->c_str() : nullptr) == 0) {
        return false;
    }
    uint8_t reply[REPLY_BUFFER_SIZE];
    serial.Write(state.CommandFrame, BuildVersionRequest(state));
    std::this_thread::sleep_for(SERIAL_HANDSHAKE_PAUSE);
    const int count = serial.ReadReply(reply, SERIAL_HANDSHAKE_CAPACITY);
    if (!ReplyAccepted(reply, count, VERSION_REPLY_THRESHOLD)) {
        serial.Close();
        return false;
    }
    state.hid_mode.store(0);
    return true;
}

bool OpenLink(DriverState& state, const char* interface_type) {
    tinyxml2::XMLDocument document;
    const bool loaded = LoadInterfaceDocument(document, InterfaceConfigPath());
    const tinyxml2::XMLDocument* settings = loaded ? &document : nullptr;
    if (std::strcmp(interface_type, "USBHID") == 0) {
        return OpenUsbHid(state, settings);
    }
    if (std::strcmp(interface_type, "RS232") == 0) {
        return OpenRs232(state, settings);
    }
    return false;
}

}  // namespace

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Pay_Open(const char* /*reserved_text*/, const char* interface_type) {
    DriverState& state = Driver();
    if (state.capture_active.load() != 0) {
        return RESULT_CAPTURE_ACTIVE;
    }
    const LinkHold hold;
    if (!hold.held()) {
        return RESULT_FAILURE;
    }
    TheLinkAccess().SetCommandPending(false);
    // A connection that is still open is replaced: release its link first,
    // so that a port held by it cannot make this open fail or stay held.
    if (state.is_open.load() != 0) {
        CloseLink(state);
        state.is_open.store(0);
    }
    state.hid_mode.store(0);
    if (OpenLink(state, interface_type != nullptr ? interface_type : "")) {
        state.is_open.store(1);
        return RESULT_SUCCESS;
    }
    state.hid_mode.store(0);
    state.is_open.store(0);
    return RESULT_FAILURE;
}

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Pay_Close(void) {
    DriverState& state = Driver();
    LinkAccess& link = TheLinkAccess();
    link.SetCommandPending(false);
    if (state.is_open.load() == 0) {
        return RESULT_FAILURE;
    }
    link.SetCaptureActive(false);
    // Wait for a capture read under way to end before its handle is closed.
    const LinkHold hold;
    CloseLink(state);
    state.is_open.store(0);
    state.hid_mode.store(0);
    return RESULT_SUCCESS;
}
