#pragma once

// The bridge's state, one per process: the loaded driver, the machine-wide
// claim on the pad, and the latest block of pen data from a capture.

#include <jni.h>

#include <cstdint>
#include <mutex>

#include "loader/driver_exports.h"
#include "platform/claim.h"
#include "platform/module.h"
#include "tavro_opos.h"

namespace bridge {

inline constexpr const char* CLAIM_NAME = "Claim_ZUVIdiz";
inline constexpr int CLAIM_TIMEOUT_MS = 200;
inline constexpr int32_t CHUNK_CAPACITY = TAVRO_MAX_CAPTURE_CHUNK;
// latest_chunk_length when no block arrived since the last poll.
inline constexpr int32_t NO_NEW_CHUNK = -1;

struct ConnectorBridge {
    JavaVM* java_vm = nullptr;
    // Global reference to the class the last Tavro_Openj was called on.
    jobject caller_ref = nullptr;
    platform::ModuleHandle driver_library = nullptr;
    driver_loader::DriverExports driver;
    platform::ProcessClaim claim;

    uint8_t latest_chunk[CHUNK_CAPACITY] = {};
    int32_t latest_chunk_length = NO_NEW_CHUNK;
    std::mutex chunk_lock;

    // Held while driver_library and driver change, and by startCapturej for
    // the whole capture: the library is never unloaded under a running
    // capture.
    std::mutex driver_lock;
};

extern ConnectorBridge connector_bridge;

// Forgets java_vm, driver_library and the entry points. The library stays
// loaded: callers that own it unload it with UnloadDriver.
void ResetBridge();
// Records a freshly loaded library and its entry points.
void RecordDriver(platform::ModuleHandle library, const driver_loader::DriverExports& exports);
// Unloads the driver library, if any, and then resets as ResetBridge does.
void UnloadDriver();

}  // namespace bridge
