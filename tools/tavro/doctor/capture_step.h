#pragma once

// The fifth step, with --capture N: N seconds of pen data through the open
// link, with the reports' rate, the bytes the driver dropped and the bytes
// that were no whole report. Only counts are kept; the coordinates are
// neither shown nor stored.

#include "doctor/doctor_report.h"
#include "doctor/doctor_state.h"

namespace tavro_tool {

DoctorStep CheckCapture(double seconds, DoctorState& state);

}  // namespace tavro_tool
