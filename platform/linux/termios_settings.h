#pragma once

// Port attributes in the kernel's termios2 layout, which takes any baud rate
// as a number. <termios.h> cannot be included together with this header.

#include <asm/termbits.h>

#include <cstdint>
#include <optional>

#include "platform/linux/line_settings.h"

namespace platform {

// Puts the port in raw mode (bytes pass as they are, parity errors
// included), without flow control, with the receiver on and modem status
// lines ignored, reads returning at once; then applies the speed, parity,
// data bits and stop bits the settings give, leaving the others as they
// were. Linux has no 1.5 stop bits: they become two.
void ApplyRawLineSettings(termios2& attributes, const LineSettings& settings);

// The B constant of a standard baud rate; nullopt for any other rate.
std::optional<tcflag_t> StandardSpeed(uint32_t baud_rate);

}  // namespace platform
