#pragma once

// The bridge's state, one per process: the loaded driver, the locks that
// keep it loaded while calls run in it, and the machine-wide claim on the
// pad.
//
// Tavro_Openj and Tavro_Closej hold open_close_lock from start to end, so
// they take turns, and only they change driver_library and driver. Every
// call into the driver holds driver_lock shared (startCapturej for the whole
// capture); making a loaded driver available and unloading it hold it
// exclusive. The driver takes one command at a time, so the commands hold
// command_lock as well. The locks are taken in the order open_close_lock,
// command_lock, driver_lock.
//
// No exclusive locker waits for a capture that only another call could
// end: Tavro_Closej ends the capture first (the driver's Pay_Close does,
// under the shared lock; a capture started after it returns at once, the
// link being closed), and Tavro_Openj locks exclusively only while no
// driver is loaded, when no capture runs.
//
// The claim (platform/claim.h) is, on Linux, an flock on a lock file in
// /run/tavro that only the pad's users may open, so no other user can take
// or block it; on Windows the named event beside a pipe only a live holder
// owns. Either ends when its holder's process ends.

#include <mutex>
#include <shared_mutex>

#include "loader/driver_exports.h"
#include "platform/claim.h"
#include "platform/module.h"

namespace bridge {

inline constexpr const char* CLAIM_NAME = "Claim_ZUVIdiz";
inline constexpr int CLAIM_TIMEOUT_MS = 200;

struct ConnectorBridge {
    platform::ModuleHandle driver_library = nullptr;
    driver_loader::DriverExports driver;
    platform::ProcessClaim claim;

    std::mutex open_close_lock;
    std::mutex command_lock;
    std::shared_mutex driver_lock;
};

extern ConnectorBridge connector_bridge;

// Held while one command runs in the driver: the driver stays loaded and no
// other command runs beside it. A capture may run meanwhile.
class DriverCommandLock {
public:
    DriverCommandLock() : command(connector_bridge.command_lock), loaded(connector_bridge.driver_lock) {}

private:
    std::lock_guard<std::mutex> command;
    std::shared_lock<std::shared_mutex> loaded;
};

// Makes a loaded and opened driver available to the other calls. Caller
// holds open_close_lock.
void PublishDriver(platform::ModuleHandle library, const driver_loader::DriverExports& exports);
// Waits until no call runs in the driver, then unloads it. A running capture
// must have been ended first. Caller holds open_close_lock.
void UnloadDriver();

}  // namespace bridge
