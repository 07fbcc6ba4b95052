#pragma once

// What tavro doctor found: one step of the chain from the driver library to
// the pad after another, each with its status, the facts it saw, what is
// wrong and what to do about it.

#include <string>
#include <utility>
#include <vector>

namespace tavro_tool {

// Skipped: not looked at, because an earlier step failed and this one
// depends on it.
enum class StepStatus { Passed, Warning, Failed, Skipped };

struct DoctorStep {
    explicit DoctorStep(std::string step_name, StepStatus step_status = StepStatus::Passed)
        : name(std::move(step_name)), status(step_status) {}

    std::string name;
    StepStatus status;
    // What the step saw, in its order: a short label and its value.
    std::vector<std::pair<std::string, std::string>> facts;
    // What is wrong, for a warning or a failure; "" when passed.
    std::string problem;
    // What to do about it; "" when there is nothing to do.
    std::string remedy;

    void Fact(const std::string& label, const std::string& value) { facts.emplace_back(label, value); }
    // Marks the step failed (or warned), keeping a failure over a later warning.
    void Fail(const std::string& what, const std::string& todo);
    void Warn(const std::string& what, const std::string& todo);
};

struct DoctorReport {
    std::vector<DoctorStep> steps;
};

// "passed", "warning", "failed", "skipped".
const char* StatusWord(StepStatus status);

bool HasFailure(const DoctorReport& report);

// "All checks passed.", "All checks passed, with N warnings: ...", or
// "N problems: step: problem; ...".
std::string Verdict(const DoctorReport& report);

// 0 when no step failed (warnings included), else 1.
int DoctorExitStatus(const DoctorReport& report);

}  // namespace tavro_tool
