/*
 * Turns raw pen reports into 10-bit coordinate pairs, in one pass that stops at the first unknown
 * type byte.
 */
#include "capture/pen_decoder.h"

namespace tavro {

int DecodePenReports(const uint8_t* data, int32_t length, int32_t* values, int32_t* count) {
    *count = 0;
    if (length < PEN_REPORT_SIZE) {
        return 0;
    }
    for (const uint8_t* report = data; length >= PEN_REPORT_SIZE;
         report += PEN_REPORT_SIZE, length -= PEN_REPORT_SIZE) {
        int32_t x = PEN_UP_MARK;
        int32_t y = PEN_UP_MARK;
        if (report[0] == PEN_POINT) {
            // Byte 1 carries both axes' top three bits: 0x0A, 0x05, 0x03 in bytes 1 to 3 give x =
            // 128 + 5 and y = 256 + 3.
            x = (report[2] & 0x7F) | ((report[1] & 0x38) << 4);
            y = (report[3] & 0x7F) | ((report[1] & 0x07) << 7);
        } else if (report[0] != PEN_UP) {
            return 0;
        }
        values[(*count)++] = x;
        values[(*count)++] = y;
    }
    return 1;
}

}  // namespace tavro
