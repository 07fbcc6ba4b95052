#pragma once

// Whether a serial line carries the pad's pen data: at 200 reports a second
// of 5 bytes each a capture needs 1000 bytes a second, and a byte takes its
// start bit, data bits, parity bit and stop bits on the line. The hints are
// what tavro prints when a configured line is too slow.

#include <cstdint>
#include <string>

#include "config/interface_config.h"
#include "cli/command_line.h"

namespace tavro_tool {

// A byte's bits on the line: its start bit, data bits, parity bit and stop
// bits.
int32_t BitsPerByte(int32_t byte_size, bool parity, int32_t stop_bits);

// The bytes a second the line carries and the pen reports need.
struct PenDataCapacity {
    int64_t carried;
    int64_t needed;
};
PenDataCapacity PenDataCapacityOf(int32_t baud_rate, int32_t byte_size, bool parity, int32_t stop_bits);

// Empty when the line carries 200 reports a second, else a line of advice.
std::string PenDataRateHint(int32_t baud_rate, int32_t byte_size, bool parity, int32_t stop_bits);

// For the settings of a configuration file; nothing when one is missing.
void PrintPenDataRateHint(const tavro::Rs232Settings& serial);
// For the serial link tavro config's options choose; nothing for another.
void PrintPenDataRateHint(const CommandOptions& options);

}  // namespace tavro_tool
