#pragma once

// A driver built in this program, reached through a table of exports as a
// host reaches a loaded one: for code that takes such a table (the web
// service, the benchmarks) over a simulated HID pad. One at a time.

#include "api/driver.h"
#include "loader/driver_exports.h"

namespace testing_support {

class HostedDriver {
public:
    explicit HostedDriver(const tavro::DriverPlatform& platform);
    ~HostedDriver();
    HostedDriver(const HostedDriver&) = delete;
    HostedDriver& operator=(const HostedDriver&) = delete;

    driver_loader::DriverExports Exports() const;

private:
    tavro::Driver driver;
};

}  // namespace testing_support
