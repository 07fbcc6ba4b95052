#pragma once

// How long one byte takes on a serial line: its start bit, data bits, parity
// bit and stop bits at the line's baud rate.

#include <chrono>
#include <optional>

namespace padsim {

struct LineFormat {
    unsigned baud_rate;
    int data_bits;
    bool parity;
    int stop_bits;
};

std::chrono::nanoseconds ByteTime(const LineFormat& format);

// The format the terminal on descriptor is set to (for a pseudo-terminal's
// master: what the host set on the slave); nullopt when it cannot be read
// or its rate is 0. A pseudo-terminal reads as 8 data bits without parity
// whatever the host set: Linux keeps it so.
std::optional<LineFormat> TerminalLineFormat(int descriptor);

}  // namespace padsim
