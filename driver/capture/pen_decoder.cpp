#include "capture/pen_decoder.h"

namespace tavro {

std::optional<DecodedPenReport> DecodePenReport(const uint8_t* report) {
    if (report[0] == PEN_UP) {
        return DecodedPenReport{false, PEN_UP_MARK, PEN_UP_MARK};
    }
    if (report[0] != PEN_POINT) {
        return std::nullopt;
    }
    // x: 7 low bits in byte 2, 3 high bits in bits 3..5 of byte 1;
    // y: 7 low bits in byte 3, 3 high bits in bits 0..2 of byte 1.
    return DecodedPenReport{true, (report[2] & 0x7F) | ((report[1] & 0x38) << 4),
                            (report[3] & 0x7F) | ((report[1] & 0x07) << 7)};
}

int DecodePenReports(const uint8_t* data, int32_t length, int32_t* values, int32_t* count) {
    *count = 0;
    if (length < PEN_REPORT_SIZE) {
        return 0;
    }
    for (const uint8_t* report = data; length >= PEN_REPORT_SIZE;
         report += PEN_REPORT_SIZE, length -= PEN_REPORT_SIZE) {
        const std::optional<DecodedPenReport> decoded = DecodePenReport(report);
        if (!decoded) {
            return 0;
        }
        values[(*count)++] = decoded->x;
        values[(*count)++] = decoded->y;
    }
    return 1;
}

}  // namespace tavro
