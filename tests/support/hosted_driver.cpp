/*
 * Connects a table of plain functions to a driver object through one process-wide pointer, which
 * the constructor sets and the destructor clears.
 */
#include "hosted_driver.h"

#include <atomic>
#include <cstdlib>

#include "api/export_guard.h"

namespace testing_support {
namespace {

std::atomic<tavro::Driver*> hosted{nullptr};

// Dereferences without a check, so the exports may be called only while a HostedDriver exists.
tavro::Driver& Hosted() { return *hosted.load(); }

using Bodies = tavro::ExportBodies<Hosted>;

}  // namespace

HostedDriver::HostedDriver(const tavro::DriverPlatform& platform) : driver(platform) {
    tavro::Driver* expected = nullptr;
    // Two at once would serve one table from two drivers.
    if (!hosted.compare_exchange_strong(expected, &driver)) {
        std::abort();
    }
}

HostedDriver::~HostedDriver() { hosted.store(nullptr); }

driver_loader::DriverExports HostedDriver::Exports() const {
    // Values are matched by position, so their order must follow DriverExports.
    return {Bodies::Open,
            Bodies::Close,
            Bodies::GetVersion,
            Bodies::StartCapture,
            Bodies::ExitCapture,
            Bodies::ClearSignature,
            Bodies::GetDroppedPenBytes,
            Bodies::GetLinkState,
            Bodies::GetFailureReason};
}

}  // namespace testing_support
