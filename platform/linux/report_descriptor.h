#pragma once

// Reads the report lengths out of a HID report descriptor.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/hid_device.h"

namespace platform {

struct ReportDescriptorSummary {
    // The longest input and output report, report-id byte included.
    HidCaps caps;
    // True when the device puts a report id in front of its reports.
    bool numbered_reports;
};

// Sums report size times report count over the Input and the Output items of
// each report id and keeps the longest of each. Nothing when the descriptor
// is malformed or cut short.
std::optional<ReportDescriptorSummary> ParseReportDescriptor(const uint8_t* descriptor, size_t length);

}  // namespace platform
