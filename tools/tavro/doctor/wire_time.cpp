/*
 * Estimates how long a command and its reply take and explains the sum in words. On a serial line
 * it adds the remaining spacing, the time of both frames and the quiet after the reply; without
 * serial settings it returns a fixed USB HID time.
 */
#include "doctor/wire_time.h"

#include <cstdio>

#include "setup/line_capacity.h"

namespace tavro_tool {
namespace {

constexpr int REPORT_BYTES_OF_QUIET = 5;
constexpr std::chrono::microseconds HID_REPORT_INTERVAL{1000};

// Needs byte size, parity, stop bits and a non-zero baud rate to be set. 32 bytes of ten bits at
// 115200 baud give 320000000 / 115200 = 2777 microseconds, rounded down. The 64-bit cast keeps the
// product from overflowing for longer frames.
std::chrono::microseconds BytesOnWire(const tavro::Rs232Settings& serial, int bytes) {
    return std::chrono::microseconds(static_cast<int64_t>(bytes) *
                                     BitsPerByte(*serial.byte_size, *serial.parity != 'N', *serial.stop_bits) *
                                     1000000 / *serial.baud_rate);
}

// The driver takes a reply as ended after a pen report's wire time of
// quiet, in whole milliseconds, at least 1.
std::chrono::microseconds QuietAfterReply(const tavro::Rs232Settings& serial) {
    // At ten bits per byte, 9600 baud gives 5208 microseconds, so 6 ms; 115200 baud gives 434, so
    // 1 ms.
    const auto quiet = std::chrono::ceil<std::chrono::milliseconds>(BytesOnWire(serial, REPORT_BYTES_OF_QUIET));
    return std::max<std::chrono::microseconds>(quiet, std::chrono::milliseconds(1));
}

}  // namespace

std::string MillisecondsText(std::chrono::microseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(time.count()) / 1000.0);
    return text;
}

WireTime ExpectedExchangeTime(const std::optional<tavro::Rs232Settings>& serial, int reply_bytes,
                              std::chrono::microseconds spacing) {
    if (!serial) {
        // reply_bytes and spacing play no part here.
        return {2 * HID_REPORT_INTERVAL, "one 1 ms report interval for the command, one for the reply"};
    }
    const std::chrono::microseconds frames = BytesOnWire(*serial, COMMAND_FRAME_BYTES + reply_bytes);
    const std::chrono::microseconds quiet = QuietAfterReply(*serial);
    std::string explanation = MillisecondsText(frames) + " for " + std::to_string(COMMAND_FRAME_BYTES) + " + " +
                              std::to_string(reply_bytes) + " bytes at " + std::to_string(*serial->baud_rate) +
                              " baud, " + MillisecondsText(quiet) + " of quiet after the reply";
    // The sum below adds spacing in either case, so it must not be negative.
    if (spacing.count() > 0) {
        explanation = MillisecondsText(spacing) + " left of the 300 ms between commands, " + explanation;
    }
    return {spacing + frames + quiet, explanation};
}

}  // namespace tavro_tool
