#pragma once

#include <exception>

#include "api/driver.h"
#include "reason/failure_note.h"
#include "tavro_opos.h"

namespace tavro {

// Runs the body of an export so that nothing it throws (an allocation that
// fails, a platform call that throws) reaches the host: it ends in the
// export's failure result instead. Whatever the body held is released on
// the way out, as its objects are destroyed.
template <typename Body>
TavroResultCode GuardedExport(const Body& body) noexcept {
    try {
        return body();
    } catch (const std::exception& error) {
        NoteFailure(ReasonCode::SystemError, error.what());
        return RESULT_FAILURE;
    } catch (...) {
        NoteFailure(ReasonCode::SystemError, "the call ended in an exception");
        return RESULT_FAILURE;
    }
}

// Runs the body of export export_id as GuardedExport does, with the
// export's reason slot cleared at the start and the call's reason left in
// it at the end.
template <Driver& (*instance)(), typename Body>
TavroResultCode ReportedExport(int32_t export_id, const Body& body) noexcept {
    CallReason call;
    const TavroResultCode result = GuardedExport([&] {
        instance().Reasons().Clear(export_id);
        return body();
    });
    try {
        instance().Reasons().Store(export_id, call.For(result));
    } catch (...) {
    }
    return result;
}

// The exports' bodies for the driver that instance gives: the library's
// exports run them on the default driver, and a program that builds a
// driver of its own may hand them out as a table of exports.
template <Driver& (*instance)()>
struct ExportBodies {
    static TavroResultCode TAVRO_CALL Open(const char* /*reserved_text*/, const char* interface_type) noexcept {
        return ReportedExport<instance>(TAVRO_EXPORT_PAY_OPEN, [&] { return instance().Open(interface_type); });
    }
    static TavroResultCode TAVRO_CALL Close() noexcept {
        return ReportedExport<instance>(TAVRO_EXPORT_PAY_CLOSE, [] { return instance().Close(); });
    }
    // A null pointer is refused before anything is sent to the pad.
    static TavroResultCode TAVRO_CALL GetVersion(uint8_t* version_text, int32_t* version_length) noexcept {
        return ReportedExport<instance>(TAVRO_EXPORT_PAY_GET_VERSION, [&] {
            if (version_text == nullptr || version_length == nullptr) {
                NoteFailure(ReasonCode::BadArgument, version_text == nullptr
                                                         ? "Pay_GetVersion was given a null version_text"
                                                         : "Pay_GetVersion was given a null version_length");
                return static_cast<TavroResultCode>(RESULT_FAILURE);
            }
            return instance().GetVersion(version_text, version_length);
        });
    }
    static TavroResultCode TAVRO_CALL ClearSignature() noexcept {
        return ReportedExport<instance>(TAVRO_EXPORT_CLEAR_SIGNATURE, [] { return instance().ClearSignature(); });
    }
    static TavroResultCode TAVRO_CALL ExitCapture() noexcept {
        return ReportedExport<instance>(TAVRO_EXPORT_EXIT_CAPTURE, [] { return instance().ExitCapture(); });
    }
    static TavroResultCode TAVRO_CALL StartCapture(CaptureCallback callback, int32_t user_value) noexcept {
        return ReportedExport<instance>(TAVRO_EXPORT_START_CAPTURE, [&] {
            if (callback == nullptr) {
                NoteFailure(ReasonCode::BadArgument, "Tavro_StartCapture was given a null callback");
                return static_cast<TavroResultCode>(RESULT_FAILURE);
            }
            return instance().StartCapture(callback, user_value);
        });
    }
    static TavroResultCode TAVRO_CALL GetDroppedPenBytes(uint32_t* dropped_bytes) noexcept {
        return ReportedExport<instance>(TAVRO_EXPORT_GET_DROPPED_PEN_BYTES,
                                        [&] { return instance().GetDroppedPenBytes(dropped_bytes); });
    }
    static TavroResultCode TAVRO_CALL GetLinkState(int32_t* link_state) noexcept {
        return ReportedExport<instance>(TAVRO_EXPORT_GET_LINK_STATE,
                                        [&] { return instance().GetLinkState(link_state); });
    }
    static TavroResultCode TAVRO_CALL GetFailureReason(int32_t export_id, char* reason, int32_t reason_size,
                                                       int32_t* reason_length) noexcept {
        return GuardedExport([&] { return instance().Reasons().Copy(export_id, reason, reason_size, reason_length); });
    }
};

}  // namespace tavro
