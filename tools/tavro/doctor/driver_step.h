#pragma once

// The first step: which driver library tavro loads, from where, and which of
// its optional exports it has.

#include "doctor/doctor_report.h"
#include "doctor/doctor_state.h"

namespace tavro_tool {

DoctorStep CheckDriverLibrary(const DoctorOptions& options, DoctorState& state);

}  // namespace tavro_tool
