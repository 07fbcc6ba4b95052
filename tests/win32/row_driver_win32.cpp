/*
 * Keeps one driver in a static and rebuilds it with the configuration of the latest call.
 */
#include <memory>

#include "driver_under_test.h"
#include "row_driver.h"

namespace hid_rows {

const driver_loader::DriverExports& DriverConfiguredWith(const std::string& configuration) {
    static std::unique_ptr<win32_test::DriverUnderTest> driver;
    // The old driver goes first; make_unique would otherwise run while it still exists.
    driver.reset();
    driver = std::make_unique<win32_test::DriverUnderTest>(configuration);
    return **driver;
}

}  // namespace hid_rows
