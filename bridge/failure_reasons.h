#pragma once

// Why each of the class's methods last failed, kept by the bridge: the
// driver's reason, read right after the driver's call returned, or the
// bridge's own when it did not get as far as the driver (no library, no
// pad open, the claim held elsewhere). Kept apart from the driver, so that
// a failed Tavro_Openj's reason outlives the library it unloads.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "loader/driver_exports.h"

namespace bridge {

class FailureReasons {
public:
    // Keeps reason ("" for none) as the last reason of export_id's method.
    void Keep(int32_t export_id, std::string reason);
    // Keeps the driver's reason for export_id's call that gave result: ""
    // when it succeeded.
    void KeepDriverReason(int32_t export_id, TavroResultCode result, const driver_loader::DriverExports& driver);
    // The last reason kept for export_id; "" for none or an export the
    // class does not call.
    std::string Of(int32_t export_id) const;

private:
    static constexpr int32_t FIRST_EXPORT = TAVRO_EXPORT_PAY_OPEN;
    static constexpr int32_t LAST_EXPORT = TAVRO_EXPORT_EXIT_CAPTURE;
    static bool Known(int32_t export_id) { return export_id >= FIRST_EXPORT && export_id <= LAST_EXPORT; }

    mutable std::mutex lock;
    std::array<std::string, LAST_EXPORT - FIRST_EXPORT + 1> reasons;
};

// Said when a method finds no pad open in this process.
inline constexpr const char* NOT_OPEN_REASON = "not_open: no pad is open in this process (call Tavro_Openj first)";

extern FailureReasons failure_reasons;

}  // namespace bridge
