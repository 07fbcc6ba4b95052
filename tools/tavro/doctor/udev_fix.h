#pragma once

// --fix udev: the project's udev rule, with the configuration's ids, written
// where udev reads the administrator's rules, and udev told to read it and
// to apply it to the devices present. Needs root; without it nothing is
// changed and the step says so.

#include "doctor/doctor_report.h"
#include "doctor/doctor_state.h"

namespace tavro_tool {

DoctorStep FixUdevRule(const DoctorOptions& options, const DoctorState& state);

}  // namespace tavro_tool
