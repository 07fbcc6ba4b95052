#pragma once

// The one decoder of the pad's 5-byte pen reports, a library of its own
// (tavro_pen_decoder) for the driver's tests, the tools and the benchmarks.

#include <cstdint>
#include <optional>

namespace tavro {

inline constexpr int PEN_REPORT_SIZE = 5;
inline constexpr uint8_t PEN_UP = 0x80;
inline constexpr uint8_t PEN_POINT = 0x90;
inline constexpr int32_t PEN_UP_MARK = -1;

struct DecodedPenReport {
    bool pen_down;  // a point; else a pen-up, at (PEN_UP_MARK, PEN_UP_MARK)
    int32_t x;
    int32_t y;
};

// The report at report (PEN_REPORT_SIZE bytes): a point or a pen-up;
// nothing when its first byte is neither.
std::optional<DecodedPenReport> DecodePenReport(const uint8_t* report);

// Decodes the whole 5-byte pen reports in data into (x, y) pairs, (-1, -1)
// for a pen-up. values needs room for 2 * (length / 5) entries; count
// receives the number written. Returns 1 when at least one report was
// decoded and all were valid, 0 otherwise (pairs before an invalid report
// stay written). A trailing partial report is ignored.
int DecodePenReports(const uint8_t* data, int32_t length, int32_t* values, int32_t* count);

}  // namespace tavro
