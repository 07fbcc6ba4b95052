#pragma once

// The third step: the device the configuration selects. Present; its node's
// owner, group and mode against the user and the user's groups; for USB
// HID the udev rule that opens the node to the user; another process
// holding it.

#include "doctor/doctor_report.h"
#include "doctor/doctor_state.h"

namespace tavro_tool {

DoctorStep CheckDevice(const DoctorOptions& options, DoctorState& state);

}  // namespace tavro_tool
