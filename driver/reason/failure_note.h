#pragma once

// Why an export's call failed, noted where the failure happens. Each export
// call owns one record on its thread (CallReason); the site nearest to the
// failure, which knows its facts, notes the reason first, and an outer site
// that knows less does not overwrite it. Noting allocates nothing: a
// capture's thread must not allocate.

#include <cstdint>
#include <string_view>

#include "tavro_opos.h"

namespace tavro {

// The stable words hosts map to their own; never rename one.
enum class ReasonCode {
    ConfigMissing,
    ConfigUnreadable,
    ConfigMalformed,
    ConfigEncoding,
    ConfigNoInterface,
    ConfigNoSetting,
    BadArgument,
    PortMissing,
    PortBusy,
    PermissionDenied,
    HidNotFound,
    NoAnswer,
    NotAFrame,
    PadRefused,
    LinkLost,
    NotOpen,
    CaptureActive,
    Cancelled,
    SystemError,
};

// "config_missing", "bad_argument", ...
const char* ReasonCodeName(ReasonCode code);

// A reason, "<code>: <sentence>", zero-terminated, cut at a UTF-8 character
// boundary to fit; length 0 for none.
struct ReasonText {
    char text[TAVRO_REASON_BUFFER_SIZE];
    int32_t length = 0;

    ReasonText() { text[0] = '\0'; }
    void Set(ReasonCode code, std::string_view sentence);
    void Clear();
    bool Empty() const { return length == 0; }
};

// The record of the export call running on this thread, from its start to
// its return. A call made from inside a capture's callback has a record of
// its own, and the capture's is current again when it returns.
class CallReason {
public:
    CallReason() noexcept;
    ~CallReason();
    CallReason(const CallReason&) = delete;
    CallReason& operator=(const CallReason&) = delete;

    // The reason to keep for a call that returned result: empty for 1; what
    // was noted, or else what the result itself says.
    const ReasonText& For(TavroResultCode result);

private:
    friend void NoteFailure(ReasonCode code, std::string_view sentence);
    friend void ForgetFailure();
    ReasonText noted;
    CallReason* outer;
};

// Notes why the current call fails, unless a reason is noted already;
// nothing outside an export's call.
void NoteFailure(ReasonCode code, std::string_view sentence);
// Drops the noted reason: the step that failed was recovered from, and what
// fails next has its own reason.
void ForgetFailure();

}  // namespace tavro
