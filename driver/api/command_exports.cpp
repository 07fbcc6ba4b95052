// The command exports: each waits for its turn on the link (a running
// capture gives it up after its current read), exchanges one command with
// the pad and judges the reply.

#include <array>

#include "api/command_exchange.h"
#include "api/driver_state.h"
#include "api/export_guard.h"
#include "api/link_arbiter.h"
#include "protocol/commands.h"
#include "protocol/reply.h"
#include "tavro_opos.h"

using namespace tavro;

namespace {

// Exchanges the payload once the link is this thread's; an exit also ends
// the capture, whatever the pad answers. False when no connection is open,
// also when it was closed while this waited for the link.
template <size_t N>
bool RunCommand(const std::array<uint8_t, N>& payload, uint8_t* reply, int& count, bool ends_capture) {
    DriverState& state = Driver();
    if (state.is_open.load() == 0) {
        return false;
    }
    const LinkTurn turn(LinkTurn::Kind::Command);
    if (state.is_open.load() == 0) {
        return false;
    }
    LinkArbiter& arbiter = TheLinkArbiter();
    const ExchangeKind kind = arbiter.CaptureActive() ? ExchangeKind::DuringCapture : ExchangeKind::Command;
    count = ExchangeCommand(*state.link, payload.data(), static_cast<int>(N), reply, kind);
    if (ends_capture) {
        arbiter.EndCapture();
    }
    return true;
}

template <size_t N>
TavroResultCode SignatureCommand(const std::array<uint8_t, N>& payload, bool ends_capture) {
    uint8_t reply[REPLY_BUFFER_SIZE];
    int count = 0;
    if (!RunCommand(payload, reply, count, ends_capture)) {
        return RESULT_NOT_OPEN;
    }
    if (ReplyAccepted(reply, count, SIGNATURE_REPLY_THRESHOLD)) {
        return RESULT_SUCCESS;
    }
    return MapDeviceStatus(reply, count);
}

TavroResultCode GetVersion(uint8_t* version_text, int32_t* version_length) {
    uint8_t reply[REPLY_BUFFER_SIZE];
    int count = 0;
    if (!RunCommand(CMD_GET_VERSION, reply, count, false)) {
        return RESULT_NOT_OPEN;
    }
    if (!CopyVersionText(reply, count, version_text, version_length)) {
        return MapDeviceStatus(reply, count);
    }
    return RESULT_SUCCESS;
}

}  // namespace

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Pay_GetVersion(uint8_t* version_text, int32_t* version_length) {
    return GuardedExport([&] { return GetVersion(version_text, version_length); });
}

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_ClearSignature(void) {
    return GuardedExport([] { return SignatureCommand(CMD_CLEAR_SIGNATURE, false); });
}

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_ExitCapture(void) {
    return GuardedExport([] { return SignatureCommand(CMD_EXIT_CAPTURE, true); });
}

extern "C" TAVRO_API TavroResultCode TAVRO_CALL Tavro_GetDroppedPenBytes(uint32_t* dropped_bytes) {
    return GuardedExport([&] {
        if (dropped_bytes == nullptr) {
            return RESULT_FAILURE;
        }
        const uint64_t dropped = TheLinkArbiter().DroppedPenBytes();
        *dropped_bytes = dropped > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(dropped);
        return RESULT_SUCCESS;
    });
}
