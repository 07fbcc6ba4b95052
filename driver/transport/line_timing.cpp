/*
 * Converts byte counts into time on the line, from a rate and a bit count per byte fixed at
 * construction.
 */
#include "transport/line_timing.h"

#include <algorithm>

namespace tavro {

// A rate below 1 becomes 1, so WireTime never divides by zero.
LineTiming::LineTiming(int32_t baud_rate, int32_t data_bits, char parity, int32_t stop_bits)
    : bits_per_second(std::max<int32_t>(baud_rate, 1)),
      bits_per_byte(1 + std::clamp<int32_t>(data_bits, 5, 8) + (parity == 'N' ? 0 : 1) +
                    std::clamp<int32_t>(stop_bits, 1, 2)) {}

std::chrono::microseconds LineTiming::WireTime(int bytes) const {
    const int64_t bits = static_cast<int64_t>(bytes) * bits_per_byte;
    // Rounds up: at 9600 baud and 10 bits per byte, 5 bytes take 5209 microseconds, which QuietMs
    // turns into 6 ms.
    return std::chrono::microseconds((bits * 1000000 + bits_per_second - 1) / bits_per_second);
}

int LineTiming::QuietMs(int bytes) const {
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(WireTime(bytes)).count();
    return static_cast<int>(std::clamp<int64_t>(milliseconds, 1, 1000));
}

}  // namespace tavro
