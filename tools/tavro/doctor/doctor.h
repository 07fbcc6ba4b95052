#pragma once

// tavro doctor: the chain from the driver library to the pad, one step
// after another. A step that depends on one that failed is skipped.

#include "doctor/doctor_report.h"
#include "doctor/doctor_state.h"

namespace tavro_tool {

// The --fix steps tavro doctor knows.
const std::vector<std::string>& DoctorFixes();

DoctorReport RunDoctor(const DoctorOptions& options);

}  // namespace tavro_tool
