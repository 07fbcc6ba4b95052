/*
 * Keeps the status of each step and sums a whole report up as a sentence and an exit status. Steps
 * begin as passed and change through Fail and Warn, which hold one problem and one remedy at a
 * time. Skipped steps count neither as failures nor as warnings in the summary.
 */
#include "doctor/doctor_report.h"

namespace tavro_tool {

// The first failure stays, as later ones often follow from it; it does replace an earlier
// warning's text.
void DoctorStep::Fail(const std::string& what, const std::string& todo) {
    if (status == StepStatus::Failed) {
        return;
    }
    status = StepStatus::Failed;
    problem = what;
    remedy = todo;
}

// Only a passed step takes a warning, so the first one stays and a failed or skipped step keeps
// its status.
void DoctorStep::Warn(const std::string& what, const std::string& todo) {
    if (status != StepStatus::Passed) {
        return;
    }
    status = StepStatus::Warning;
    problem = what;
    remedy = todo;
}

const char* StatusWord(StepStatus status) {
    switch (status) {
        case StepStatus::Passed:
            return "passed";
        case StepStatus::Warning:
            return "warning";
        case StepStatus::Failed:
            return "failed";
        case StepStatus::Skipped:
            return "skipped";
    }
    // Reached only by a value outside the enumerators.
    return "failed";
}

bool HasFailure(const DoctorReport& report) {
    for (const DoctorStep& step : report.steps) {
        if (step.status == StepStatus::Failed) {
            return true;
        }
    }
    return false;
}

namespace {

// "N things: step: problem; step: problem" for the steps of that status.
std::string ListOf(const DoctorReport& report, StepStatus status, const std::string& one, const std::string& many) {
    std::string list;
    size_t count = 0;
    for (const DoctorStep& step : report.steps) {
        if (step.status == status) {
            list += (count == 0 ? "" : "; ") + step.name + ": " + step.problem;
            ++count;
        }
    }
    return std::to_string(count) + " " + (count == 1 ? one : many) + ": " + list;
}

size_t CountOf(const DoctorReport& report, StepStatus status) {
    size_t count = 0;
    for (const DoctorStep& step : report.steps) {
        count += step.status == status ? 1 : 0;
    }
    return count;
}

}  // namespace

std::string Verdict(const DoctorReport& report) {
    if (HasFailure(report)) {
        return ListOf(report, StepStatus::Failed, "problem", "problems") + ".";
    }
    // Without this case the sentence would end in "with 0 warnings: ".
    if (CountOf(report, StepStatus::Warning) == 0) {
        return "All checks passed.";
    }
    return "All checks passed, with " + ListOf(report, StepStatus::Warning, "warning", "warnings") + ".";
}

int DoctorExitStatus(const DoctorReport& report) { return HasFailure(report) ? 1 : 0; }

}  // namespace tavro_tool
