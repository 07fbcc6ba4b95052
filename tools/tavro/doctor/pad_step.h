#pragma once

// The fourth step: the pad through the driver. Pay_Open (the handshake),
// Pay_GetVersion and Tavro_ClearSignature, each timed against what the wire
// takes; a failure with the driver's reason when the driver gives one. The
// link is left open for the capture step; the caller closes it.

#include "doctor/doctor_report.h"
#include "doctor/doctor_state.h"

namespace tavro_tool {

DoctorStep CheckPad(const DoctorOptions& options, DoctorState& state);

}  // namespace tavro_tool
