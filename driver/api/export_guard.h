#pragma once

#include "api/driver.h"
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
    } catch (...) {
        return RESULT_FAILURE;
    }
}

// The exports' bodies for the driver that instance gives: the library's
// exports run them on the default driver, and a program that builds a
// driver of its own may hand them out as a table of exports.
template <Driver& (*instance)()>
struct ExportBodies {
    static TavroResultCode TAVRO_CALL Open(const char* /*reserved_text*/, const char* interface_type) noexcept {
        return GuardedExport([&] { return instance().Open(interface_type); });
    }
    static TavroResultCode TAVRO_CALL Close() noexcept {
        return GuardedExport([] { return instance().Close(); });
    }
    // A null pointer is refused before anything is sent to the pad.
    static TavroResultCode TAVRO_CALL GetVersion(uint8_t* version_text, int32_t* version_length) noexcept {
        if (version_text == nullptr || version_length == nullptr) {
            return RESULT_FAILURE;
        }
        return GuardedExport([&] { return instance().GetVersion(version_text, version_length); });
    }
    static TavroResultCode TAVRO_CALL ClearSignature() noexcept {
        return GuardedExport([] { return instance().ClearSignature(); });
    }
    static TavroResultCode TAVRO_CALL ExitCapture() noexcept {
        return GuardedExport([] { return instance().ExitCapture(); });
    }
    static TavroResultCode TAVRO_CALL StartCapture(CaptureCallback callback, int32_t user_value) noexcept {
        if (callback == nullptr) {
            return RESULT_FAILURE;
        }
        return GuardedExport([&] { return instance().StartCapture(callback, user_value); });
    }
    static TavroResultCode TAVRO_CALL GetDroppedPenBytes(uint32_t* dropped_bytes) noexcept {
        return GuardedExport([&] { return instance().GetDroppedPenBytes(dropped_bytes); });
    }
    static TavroResultCode TAVRO_CALL GetLinkState(int32_t* link_state) noexcept {
        return GuardedExport([&] { return instance().GetLinkState(link_state); });
    }
};

}  // namespace tavro
