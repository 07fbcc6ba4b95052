#include "api/driver_state.h"

namespace tavro {
namespace {

struct DriverObjects {
    DriverState state;
    HidLink hid_link;
    SerialLink serial_link;
};

// Never destroyed: a capture thread may still be reading through them while
// the process exits, and the host unloads the library only after Pay_Close.
union DriverObjectsStorage {
    DriverObjects value;
    DriverObjectsStorage() : value() {}
    ~DriverObjectsStorage() {}
};
DriverObjectsStorage driver_objects;

}  // namespace

DriverState& Driver() { return driver_objects.value.state; }
HidLink& TheHidLink() { return driver_objects.value.hid_link; }
SerialLink& TheSerialLink() { return driver_objects.value.serial_link; }

}  // namespace tavro
