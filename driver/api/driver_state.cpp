#include "api/driver_state.h"

namespace tavro {
namespace {

DriverState driver_state;
HidLink hid_link;
SerialLink serial_link;

}  // namespace

DriverState& Driver() { return driver_state; }
HidLink& TheHidLink() { return hid_link; }
SerialLink& TheSerialLink() { return serial_link; }

}  // namespace tavro
