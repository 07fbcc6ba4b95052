/*
 * Changes the library handle and its exports together under the exclusive lock, so calls holding
 * it shared never see one without the other.
 */
#include "bridge/connector_bridge.h"

namespace bridge {

ConnectorBridge connector_bridge;

void PublishDriver(platform::ModuleHandle library, const driver_loader::DriverExports& exports) {
    const std::unique_lock publishing(connector_bridge.driver_lock);
    connector_bridge.driver_library = library;
    connector_bridge.driver = exports;
}

void UnloadDriver() {
    const std::unique_lock unloading(connector_bridge.driver_lock);
    // The exclusive lock is already held, so no call is inside the library.
    platform::FreeModule(connector_bridge.driver_library);
    connector_bridge.driver_library = nullptr;
    connector_bridge.driver = driver_loader::DriverExports{};
}

}  // namespace bridge
