#include "reason/reply_reason.h"

#include <cstdio>

#include "platform/system_error.h"
#include "protocol/reply.h"
#include "reason/byte_text.h"
#include "reason/failure_note.h"

namespace tavro {

void NoteExchangeEnd(const char* command, platform::IoStatus status, int count) {
    char sentence[384];
    if (status == platform::IoStatus::Woken) {
        std::snprintf(sentence, sizeof sentence, "a close ended the %s before its reply", command);
        NoteFailure(ReasonCode::Cancelled, sentence);
    } else if (status == platform::IoStatus::Failed) {
        const platform::IoFailureText why = platform::TakeIoFailure();
        std::snprintf(sentence, sizeof sentence,
                      "the %s could not be written or its reply read: the device went away%s%s", command,
                      why.text[0] != '\0' ? ": " : "", why.text);
        NoteFailure(ReasonCode::LinkLost, sentence);
    } else if (status == platform::IoStatus::TimedOut && count == 0) {
        std::snprintf(sentence, sizeof sentence, "the pad did not answer the %s within its window", command);
        NoteFailure(ReasonCode::NoAnswer, sentence);
    }
}

void NoteReplyNotAccepted(const char* command, const uint8_t* reply, int count, int32_t baud_rate) {
    char sentence[384];
    if (count <= 0) {
        std::snprintf(sentence, sizeof sentence, "the pad did not answer the %s within its window", command);
        NoteFailure(ReasonCode::NoAnswer, sentence);
        return;
    }
    const ByteText bytes(reply, count);
    if (count >= SHORTEST_REPLY_FRAME && !IsWellFormedFrameMessage(reply, count)) {
        if (baud_rate > 0) {
            std::snprintf(sentence, sizeof sentence,
                          "%d bytes came back for the %s that are not a reply frame: %s; the line runs at %d baud: "
                          "the pad's baud rate or line settings (BaudRate, Parity, ByteSize, StopBits) may differ",
                          count, command, bytes.text, static_cast<int>(baud_rate));
        } else {
            std::snprintf(sentence, sizeof sentence, "%d bytes came back for the %s that are not a reply frame: %s",
                          count, command, bytes.text);
        }
        NoteFailure(ReasonCode::NotAFrame, sentence);
        return;
    }
    if (count <= REPLY_DATA_OFFSET || reply[REPLY_STATUS_OFFSET] == REPLY_ACK) {
        std::snprintf(sentence, sizeof sentence, "the reply to the %s was %d bytes, too few for one: %s", command,
                      count, bytes.text);
        NoteFailure(ReasonCode::NotAFrame, sentence);
        return;
    }
    const int result = MapDeviceStatus(reply, count);
    const unsigned status_byte = reply[REPLY_STATUS_OFFSET];
    const unsigned refusal_byte = reply[REPLY_DATA_OFFSET];
    if (result == RESULT_FAILURE) {
        std::snprintf(sentence, sizeof sentence,
                      "the pad refused the %s with status byte 0x%02X and refusal byte 0x%02X, a refusal the driver "
                      "does not know (result 0); the link stays open",
                      command, status_byte, refusal_byte);
    } else {
        std::snprintf(sentence, sizeof sentence,
                      "the pad refused the %s with status byte 0x%02X and refusal byte 0x%02X (result %d): it did not "
                      "carry the command out; the link stays open",
                      command, status_byte, refusal_byte, result);
    }
    NoteFailure(ReasonCode::PadRefused, sentence);
}

}  // namespace tavro
