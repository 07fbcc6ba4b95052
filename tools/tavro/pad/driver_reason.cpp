/*
 * Puts the driver's stored failure text behind a tool message, and finds that text for a link by
 * trying to open it. Both paths ask FailureReason by export id, after the call that failed.
 */
#include "pad/driver_reason.h"

#include <cstdio>
#include <memory>

namespace tavro_tool {

std::string WithDriverReason(const std::string& message, const DriverLibrary& driver, int32_t export_id) {
    const std::string reason = driver_loader::FailureReason(driver.Exports(), export_id);
    return reason.empty() ? message : message + "\n  reason: " + reason;
}

std::string ReasonLinkDoesNotOpen(const DriverLibrary& driver, const std::string& link) {
    if (driver.Exports().pay_open("", link.c_str()) == RESULT_SUCCESS) {
        driver.Exports().pay_close();
        return {};
    }
    return driver_loader::FailureReason(driver.Exports(), TAVRO_EXPORT_PAY_OPEN);
}

void PrintWhyLinkDoesNotOpen(const std::string& library_path, const std::string& link) {
    std::string ignored;
    // A library that does not load leaves driver null, which gives an empty reason: nothing is
    // printed and the load error is dropped.
    const std::unique_ptr<DriverLibrary> driver = LoadDriver(library_path, ignored);
    const std::string reason = driver ? ReasonLinkDoesNotOpen(*driver, link) : std::string();
    if (!reason.empty()) {
        std::fprintf(stderr, "tavro: the driver does not open %s: %s\n", link.c_str(), reason.c_str());
    }
}

}  // namespace tavro_tool
