#include "capture/report_alignment.h"

namespace tavro {
namespace {

bool BeginsReport(uint8_t byte) { return byte == PEN_UP || byte == PEN_POINT; }

constexpr uint32_t REPORT_BACK = 1U << (PEN_REPORT_SIZE - 1);
constexpr uint32_t RECENT_MASK = (1U << PEN_REPORT_SIZE) - 1;

}  // namespace

void ReportAlignment::Reset() {
    in_step = true;
    offset = 0;
    recent_starts = 0;
}

void ReportAlignment::Pass(const uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        Pass(bytes[i]);
    }
}

void ReportAlignment::Pass(uint8_t byte) {
    const bool starts = BeginsReport(byte);
    if (in_step && (offset != 0 || starts)) {
        offset = (offset + 1) % PEN_REPORT_SIZE;
        return;
    }
    if (in_step) {
        in_step = false;
        recent_starts = 0;
    }
    const bool back_in_step = starts && (recent_starts & REPORT_BACK) != 0;
    recent_starts = ((recent_starts << 1) | (starts ? 1U : 0U)) & RECENT_MASK;
    if (back_in_step) {
        in_step = true;
        offset = 1;
    }
}

}  // namespace tavro
