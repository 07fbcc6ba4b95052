#include "pen_strokes.h"

namespace tavro_tool {
namespace {

constexpr size_t REPORT_SIZE = 5;
constexpr size_t PAD_EVENT_SIZE = 2;
constexpr uint8_t REPORT_PEN_UP = 0x80;
constexpr uint8_t REPORT_PEN_POINT = 0x90;

// x: 7 low bits in byte 2, 3 high bits in bits 3..5 of byte 1;
// y: 7 low bits in byte 3, 3 high bits in bits 0..2 of byte 1.
int ReportX(const uint8_t* report) { return (report[2] & 0x7F) | ((report[1] & 0x38) << 4); }
int ReportY(const uint8_t* report) { return (report[3] & 0x7F) | ((report[1] & 0x07) << 7); }

}  // namespace

void StrokeBuilder::TakeChunk(const uint8_t* data, size_t count, int64_t arrival_ms) {
    if (count == PAD_EVENT_SIZE) {
        return;
    }
    for (size_t offset = 0; offset + REPORT_SIZE <= count; offset += REPORT_SIZE) {
        TakeReport(data + offset, arrival_ms);
    }
}

void StrokeBuilder::TakeReport(const uint8_t* report, int64_t arrival_ms) {
    if (report[0] == REPORT_PEN_POINT) {
        if (!pen_down) {
            strokes.emplace_back();
            pen_down = true;
        }
        strokes.back().push_back({ReportX(report), ReportY(report), arrival_ms});
        ++point_count;
    } else if (report[0] == REPORT_PEN_UP && pen_down) {
        pen_down = false;
        last_pen_up_ms = arrival_ms;
    }
}

}  // namespace tavro_tool
