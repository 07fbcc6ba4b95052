// The command exports: each pauses a running capture, exchanges one command
// with the pad and judges its reply.

#include <array>
#include <thread>

#include "api/command_exchange.h"
#include "api/driver_state.h"
#include "protocol/commands.h"
#include "protocol/reply.h"
#include "tavro_opos.h"

using namespace tavro;

namespace {

// Sets command_pending, waits for the capture loop to stop reading, and
// exchanges the payload. False when no connection is open.
template <size_t N>
bool RunCommand(const std::array<uint8_t, N>& payload, uint8_t* reply, int& count) {
    if (Driver().is_open.load() == 0) {
        return false;
    }
    TheLinkAccess().SetCommandPending(true);
    std::this_thread::sleep_for(COMMAND_PAUSE);
    count = ExchangeCommand(payload.data(), static_cast<int>(N), reply);
    return true;
}

// Clear and exit share everything but what they do once the pad answered.
template <size_t N>
TavroResultCode SignatureCommand(const std::array<uint8_t, N>& payload, bool ends_capture) {
    uint8_t reply[REPLY_BUFFER_SIZE];
    int count = 0;
    if (!RunCommand(payload, reply, count)) {
        return RESULT_NOT_OPEN;
    }
    // The exit leaves command_pending set: the loop reads nothing more and
    // leaves once it sees capture_active clear.
    if (ends_capture) {
        TheLinkAccess().SetCaptureActive(false);
    } else {
        TheLinkAccess().SetCommandPending(false);
    }
    if (ReplyAccepted(reply, count, SIGNATURE_REPLY_THRESHOLD)) {
        return RESULT_SUCCESS;
    }
    return MapDeviceStatus(reply, count);
}

}  // namespace

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Pay_GetVersion(uint8_t* version_text, int32_t* version_length) {
    uint8_t reply[REPLY_BUFFER_SIZE];
    int count = 0;
    if (!RunCommand(CMD_GET_VERSION, reply, count)) {
        return RESULT_NOT_OPEN;
    }
    TheLinkAccess().SetCommandPending(false);
    if (!CopyVersionText(reply, count, version_text, version_length)) {
        return MapDeviceStatus(reply, count);
    }
    return RESULT_SUCCESS;
}

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_ClearSignature(void) {
    return SignatureCommand(CMD_CLEAR_SIGNATURE, false);
}

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_ExitCapture(void) {
    return SignatureCommand(CMD_EXIT_CAPTURE, true);
}
