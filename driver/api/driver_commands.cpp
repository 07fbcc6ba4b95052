// The commands: each waits for its turn on the link (a running capture gives
// it up after its current read), exchanges one command with the pad and
// judges the reply.

#include <cstring>

#include "api/driver.h"
#include "api/driver_trace.h"
#include "platform/system_error.h"
#include "protocol/commands.h"
#include "protocol/reply.h"
#include "reason/failure_note.h"
#include "reason/reply_reason.h"

namespace tavro {

int Driver::ExchangeCommand(Link& with, std::span<const uint8_t> payload, uint8_t* reply, ExchangeKind kind) {
    std::memcpy(command_frame, payload.data(), payload.size());
    const int frame_length = BuildFrame(command_frame, static_cast<int>(payload.size()));
    // A failure the platform noted before this exchange is not its own.
    platform::TakeIoFailure();
    // What stands for the reply is judged, however the exchange ended.
    const platform::IoResult result =
        with.Exchange(command_frame, frame_length, reply, REPLY_BUFFER_SIZE, kind, arbiter, arbiter.CloseWake());
    link_health.Note(result);
    NoteExchangeEnd(kind == ExchangeKind::Handshake ? HANDSHAKE_COMMAND : CommandName(payload), result.status,
                    result.count);
    return result.count;
}

// An exit also ends the capture, whatever the pad answers.
bool Driver::RunCommand(std::span<const uint8_t> payload, uint8_t* reply, int& count, bool ends_capture) {
    if (!is_open.load()) {
        return false;
    }
    const LinkTurn turn(arbiter, LinkTurn::Kind::Command);
    if (!is_open.load()) {
        NoteFailure(ReasonCode::NotOpen, "the link was closed while the command waited for its turn (result 201)");
        return false;
    }
    const ExchangeKind kind = arbiter.CaptureActive() ? ExchangeKind::DuringCapture : ExchangeKind::Command;
    count = ExchangeCommand(*link, payload, reply, kind);
    if (ends_capture) {
        arbiter.EndCapture();
    }
    return true;
}

TavroResultCode Driver::SignatureCommand(std::span<const uint8_t> payload, bool ends_capture) {
    uint8_t reply[REPLY_BUFFER_SIZE];
    int count = 0;
    if (!RunCommand(payload, reply, count, ends_capture)) {
        return RESULT_NOT_OPEN;
    }
    if (ReplyAccepted(reply, count, SIGNATURE_REPLY_THRESHOLD)) {
        return RESULT_SUCCESS;
    }
    NoteReplyNotAccepted(CommandName(payload), reply, count, line_baud_rate);
    return MapDeviceStatus(reply, count);
}

TavroResultCode Driver::GetVersion(uint8_t* version_text, int32_t* version_length) {
    uint8_t reply[REPLY_BUFFER_SIZE];
    int count = 0;
    if (!RunCommand(CMD_GET_VERSION, reply, count, false)) {
        return TracedResult("version", RESULT_NOT_OPEN);
    }
    if (!CopyVersionText(reply, count, version_text, version_length)) {
        NoteReplyNotAccepted(CommandName(CMD_GET_VERSION), reply, count, line_baud_rate);
        return TracedResult("version", MapDeviceStatus(reply, count));
    }
    return RESULT_SUCCESS;
}

TavroResultCode Driver::ClearSignature() { return TracedResult("clear", SignatureCommand(CMD_CLEAR_SIGNATURE, false)); }

TavroResultCode Driver::ExitCapture() { return TracedResult("exit", SignatureCommand(CMD_EXIT_CAPTURE, true)); }

TavroResultCode Driver::GetLinkState(int32_t* link_state) const {
    if (link_state == nullptr) {
        NoteFailure(ReasonCode::BadArgument, "Tavro_GetLinkState was given a null link_state");
        return RESULT_FAILURE;
    }
    if (!is_open.load()) {
        *link_state = TAVRO_LINK_CLOSED;
    } else {
        *link_state = link_health.Failed() ? TAVRO_LINK_FAILED : TAVRO_LINK_UP;
    }
    return RESULT_SUCCESS;
}

TavroResultCode Driver::GetDroppedPenBytes(uint32_t* dropped_bytes) const {
    if (dropped_bytes == nullptr) {
        NoteFailure(ReasonCode::BadArgument, "Tavro_GetDroppedPenBytes was given a null dropped_bytes");
        return RESULT_FAILURE;
    }
    const uint64_t dropped = arbiter.DroppedPenBytes();
    *dropped_bytes = dropped > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(dropped);
    return RESULT_SUCCESS;
}

}  // namespace tavro
