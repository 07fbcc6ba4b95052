#pragma once

#include <chrono>
#include <cstdint>

namespace tavro {

// How long bytes take on a serial line at its rate and character format.
class LineTiming {
public:
    LineTiming() = default;
    LineTiming(int32_t baud_rate, int32_t data_bits, char parity, int32_t stop_bits);

    std::chrono::microseconds WireTime(int bytes) const;
    // The wire time of bytes in whole milliseconds, at least 1: the quiet
    // that tells that a run of bytes has ended.
    int QuietMs(int bytes) const;

private:
    // 9600 baud, a start bit, 8 data bits and a stop bit until opened.
    int32_t bits_per_second = 9600;
    int32_t bits_per_byte = 10;
};

}  // namespace tavro
