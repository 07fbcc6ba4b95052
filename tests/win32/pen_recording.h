#pragma once

// The pen reports a pad sends for a recording of pen samples (lines "x y"
// or "up", '#' comments), worked out here from the report layout: 0x90 and
// a point, or 0x80 once when the pen lifts, with the free bits that the
// simulator puts in each report (free_bits.h).

#include <cstdint>
#include <string>
#include <vector>

namespace win32_test {

// Empty when the file cannot be read.
std::vector<uint8_t> ReportsOfRecording(const std::string& path);

}  // namespace win32_test
