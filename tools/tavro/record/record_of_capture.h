#pragma once

// The record of a capture that has just ended, from what the tool saw.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record/capture_record.h"

namespace tavro_record {

struct CaptureFacts {
    DeviceIdentity device;
    std::string driver_version;
    std::chrono::system_clock::time_point start;
    std::chrono::system_clock::time_point end;
    std::vector<RecordStroke> strokes;
    std::optional<uint32_t> dropped_pen_bytes;
};

// The record with its points sealed; not bound, not signed.
CaptureRecord RecordOfCapture(const CaptureFacts& facts);

// "2027-01-02T18:10:44.123Z": UTC, to the millisecond.
std::string UtcText(std::chrono::system_clock::time_point time);

}  // namespace tavro_record
