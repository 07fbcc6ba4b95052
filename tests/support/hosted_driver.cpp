#include "hosted_driver.h"

#include <atomic>
#include <cstdlib>

#include "api/export_guard.h"

namespace testing_support {
namespace {

std::atomic<tavro::Driver*> hosted{nullptr};

tavro::Driver& Hosted() { return *hosted.load(); }

TavroResultCode TAVRO_CALL Open(const char* /*reserved_text*/, const char* interface_type) {
    return tavro::GuardedExport([&] { return Hosted().Open(interface_type); });
}

TavroResultCode TAVRO_CALL Close() {
    return tavro::GuardedExport([] { return Hosted().Close(); });
}

TavroResultCode TAVRO_CALL GetVersion(uint8_t* version_text, int32_t* version_length) {
    return tavro::GuardedExport([&] { return Hosted().GetVersion(version_text, version_length); });
}

TavroResultCode TAVRO_CALL StartCapture(CaptureCallback callback, int32_t user_value) {
    return tavro::GuardedExport([&] { return Hosted().StartCapture(callback, user_value); });
}

TavroResultCode TAVRO_CALL ExitCapture() {
    return tavro::GuardedExport([] { return Hosted().ExitCapture(); });
}

TavroResultCode TAVRO_CALL ClearSignature() {
    return tavro::GuardedExport([] { return Hosted().ClearSignature(); });
}

TavroResultCode TAVRO_CALL GetDroppedPenBytes(uint32_t* dropped_bytes) {
    return tavro::GuardedExport([&] { return Hosted().GetDroppedPenBytes(dropped_bytes); });
}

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
    return {Open, Close, GetVersion, StartCapture, ExitCapture, ClearSignature, GetDroppedPenBytes};
}

}  // namespace testing_support
