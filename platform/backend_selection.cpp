/*
 * Picks the HID and serial backends in use: an override when one is set, otherwise the system's
 * own.
 */
#include <atomic>

#include "platform/system_backends.h"

namespace platform {

namespace {
std::atomic<HidBackend*> hid_override{nullptr};
std::atomic<SerialBackend*> serial_override{nullptr};
}  // namespace

HidBackend& ActiveHidBackend() {
    // Loaded once, so that the test and the dereference see the same pointer.
    HidBackend* backend = hid_override.load();
    return backend != nullptr ? *backend : SystemHidBackend();
}

// nullptr brings the system backend back. Only the pointer is kept, so the backend must outlive
// its use.
void UseHidBackend(HidBackend* backend) { hid_override.store(backend); }

SerialBackend& ActiveSerialBackend() {
    SerialBackend* backend = serial_override.load();
    return backend != nullptr ? *backend : SystemSerialBackend();
}

void UseSerialBackend(SerialBackend* backend) { serial_override.store(backend); }

}  // namespace platform
