/*
 * Turns a doctor report into two strings: padded lines for a terminal and one JSON object for
 * tools. Both walk the steps in order and take the closing verdict from the same Verdict call, so
 * they agree on the result. Values for the terminal pass through PrintableText with a size limit;
 * values for JSON go to JsonText without that limit.
 */
#include "doctor/report_output.h"

#include "cli/printable_text.h"
#include "record/json_text.h"

namespace tavro_tool {
namespace {

// A fact is for reading, not for pasting pages into a terminal.
constexpr size_t MAX_SHOWN_BYTES = 4096;
constexpr size_t NAME_COLUMN = 15;
constexpr size_t STATUS_COLUMN = 9;

// Text that fills or exceeds its column still gets one space, so it cannot run into the next: "fix
// udev" gets 7 spaces in a column of 15, a 15-byte name gets 1.
std::string Padded(const std::string& text, size_t width) {
    return text + std::string(text.size() < width ? width - text.size() : 1, ' ');
}

std::string Shown(const std::string& text) { return PrintableText(text, MAX_SHOWN_BYTES); }

std::string StepLine(const DoctorStep& step) {
    std::string line = Padded(step.name, NAME_COLUMN) + Padded(StatusWord(step.status), STATUS_COLUMN);
    for (size_t i = 0; i < step.facts.size(); ++i) {
        line += (i == 0 ? "" : "; ") + step.facts[i].first + ": " + Shown(step.facts[i].second);
    }
    line += "\n";
    // 24 spaces, which puts problem and remedy under the facts when the name fits its column.
    const std::string indent(NAME_COLUMN + STATUS_COLUMN, ' ');
    if (!step.problem.empty()) {
        line += indent + "problem: " + Shown(step.problem) + "\n";
    }
    if (!step.remedy.empty()) {
        line += indent + "what to do: " + Shown(step.remedy) + "\n";
    }
    return line;
}

std::string StepJson(const DoctorStep& step) {
    using tavro_record::JsonText;
    std::string facts;
    for (const auto& [label, value] : step.facts) {
        // No quotes are added here, so JsonText has to return its text quoted. Labels become
        // object keys and should differ within a step.
        facts += (facts.empty() ? "" : ",") + JsonText(label) + ":" + JsonText(value);
    }
    return "{\"name\":" + JsonText(step.name) + ",\"status\":" + JsonText(StatusWord(step.status)) + ",\"facts\":{" +
           facts + "},\"problem\":" + JsonText(step.problem) + ",\"remedy\":" + JsonText(step.remedy) + "}";
}

}  // namespace

std::string ReportText(const DoctorReport& report) {
    std::string text;
    for (const DoctorStep& step : report.steps) {
        text += StepLine(step);
    }
    return text + Shown(Verdict(report)) + "\n";
}

std::string ReportJson(const DoctorReport& report) {
    std::string steps;
    for (const DoctorStep& step : report.steps) {
        steps += (steps.empty() ? "" : ",") + StepJson(step);
    }
    // passed comes from HasFailure, so a tool need not interpret the verdict's wording.
    return "{\"steps\":[" + steps + "],\"verdict\":" + tavro_record::JsonText(Verdict(report)) +
           ",\"passed\":" + (HasFailure(report) ? "false" : "true") + "}\n";
}

}  // namespace tavro_tool
