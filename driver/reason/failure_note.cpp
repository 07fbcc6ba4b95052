#include "reason/failure_note.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace tavro {
namespace {

constexpr std::array<const char*, 19> REASON_CODE_NAMES = {
    "config_missing",    "config_unreadable", "config_malformed", "config_encoding", "config_no_interface",
    "config_no_setting", "bad_argument",      "port_missing",     "port_busy",       "permission_denied",
    "hid_not_found",     "no_answer",         "not_a_frame",      "pad_refused",     "link_lost",
    "not_open",          "capture_active",    "cancelled",        "system_error",
};

thread_local CallReason* current_call = nullptr;

// The bytes of text that fit in room, not cutting a UTF-8 character.
size_t FittingLength(std::string_view text, size_t room) {
    if (text.size() <= room) {
        return text.size();
    }
    size_t length = room;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    return length;
}

// What a result says by itself, for a failure no site noted.
void SetFromResult(ReasonText& reason, TavroResultCode result) {
    char sentence[96];
    if (result == RESULT_NOT_OPEN) {
        reason.Set(ReasonCode::NotOpen, "no link is open (result 201): Pay_Open opens one");
    } else if (result == RESULT_CAPTURE_ACTIVE) {
        reason.Set(ReasonCode::CaptureActive, "a capture is running (result 205)");
    } else if (result >= RESULT_PAD_E1 && result <= RESULT_PAD_0D) {
        std::snprintf(sentence, sizeof sentence, "the pad refused the command (result %d)", result);
        reason.Set(ReasonCode::PadRefused, sentence);
    } else {
        std::snprintf(sentence, sizeof sentence, "the call failed (result %d)", result);
        reason.Set(ReasonCode::SystemError, sentence);
    }
}

}  // namespace

const char* ReasonCodeName(ReasonCode code) { return REASON_CODE_NAMES[static_cast<size_t>(code)]; }

void ReasonText::Set(ReasonCode code, std::string_view sentence) {
    const std::string_view name = ReasonCodeName(code);
    const size_t room = sizeof text - 1;
    size_t used = FittingLength(name, room);
    std::memcpy(text, name.data(), used);
    const std::string_view separator = ": ";
    const size_t separator_length = FittingLength(separator, room - used);
    std::memcpy(text + used, separator.data(), separator_length);
    used += separator_length;
    const size_t sentence_length = FittingLength(sentence, room - used);
    std::memcpy(text + used, sentence.data(), sentence_length);
    used += sentence_length;
    text[used] = '\0';
    length = static_cast<int32_t>(used);
}

void ReasonText::Clear() {
    text[0] = '\0';
    length = 0;
}

CallReason::CallReason() noexcept : outer(current_call) { current_call = this; }

CallReason::~CallReason() { current_call = outer; }

const ReasonText& CallReason::For(TavroResultCode result) {
    if (result == RESULT_SUCCESS) {
        noted.Clear();
    } else if (noted.Empty()) {
        SetFromResult(noted, result);
    }
    return noted;
}

void NoteFailure(ReasonCode code, std::string_view sentence) {
    if (current_call != nullptr && current_call->noted.Empty()) {
        current_call->noted.Set(code, sentence);
    }
}

void ForgetFailure() {
    if (current_call != nullptr) {
        current_call->noted.Clear();
    }
}

}  // namespace tavro
