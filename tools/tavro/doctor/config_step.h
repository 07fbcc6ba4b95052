#pragma once

// The second step: the configuration file the driver reads (where it
// looked, whether the file parses), the link's settings, and whether the
// serial line carries the pen data. Read with the driver's own reader; the
// file is never changed.

#include "doctor/doctor_report.h"
#include "doctor/doctor_state.h"

namespace tavro_tool {

DoctorStep CheckConfiguration(const DoctorOptions& options, DoctorState& state);

// Empty when a line of this format carries the pad's 200 pen reports a
// second, else what it carries against what they need.
std::string SlowLineProblem(const tavro::Rs232Settings& serial);

}  // namespace tavro_tool
