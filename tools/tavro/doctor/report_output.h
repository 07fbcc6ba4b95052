#pragma once

// The doctor's report for people (one line per step, then the verdict) and
// for support tools (one JSON object).

#include <string>

#include "doctor/doctor_report.h"

namespace tavro_tool {

// Each step as "name  status  fact; fact", a warning's or failure's problem
// and remedy on indented lines below it, then the verdict. Text from
// outside (device names, paths) is made printable.
std::string ReportText(const DoctorReport& report);

// {"steps": [{"name", "status", "facts": {label: value}, "problem",
// "remedy"}...], "verdict": text, "passed": no step failed}, on one line.
std::string ReportJson(const DoctorReport& report);

}  // namespace tavro_tool
