#include "bridge/connector_bridge.h"

namespace bridge {

ConnectorBridge connector_bridge;

namespace {

// Caller holds driver_lock.
void ClearDriverState() {
    connector_bridge.java_vm = nullptr;
    connector_bridge.driver_library = nullptr;
    connector_bridge.driver = driver_loader::DriverExports{};
}

}  // namespace

void ResetBridge() {
    std::lock_guard lock(connector_bridge.driver_lock);
    ClearDriverState();
}

void RecordDriver(platform::ModuleHandle library, const driver_loader::DriverExports& exports) {
    std::lock_guard lock(connector_bridge.driver_lock);
    connector_bridge.driver_library = library;
    connector_bridge.driver = exports;
}

void UnloadDriver() {
    std::lock_guard lock(connector_bridge.driver_lock);
    if (connector_bridge.driver_library != nullptr) {
        platform::FreeModule(connector_bridge.driver_library);
    }
    ClearDriverState();
}

}  // namespace bridge
