// Reads the line's format through the kernel's termios2, which gives any
// baud rate as a number; <termios.h> cannot be included with it.

#include "line_timing.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <array>

namespace padsim {
namespace {

struct DataBits {
    tcflag_t size_flag;
    int bits;
};

constexpr std::array<DataBits, 4> DATA_BITS = {{{CS5, 5}, {CS6, 6}, {CS7, 7}, {CS8, 8}}};

}  // namespace

std::chrono::nanoseconds ByteTime(const LineFormat& format) {
    const long long bits = 1 + format.data_bits + (format.parity ? 1 : 0) + format.stop_bits;
    return std::chrono::nanoseconds(bits * 1'000'000'000LL / format.baud_rate);
}

std::optional<LineFormat> TerminalLineFormat(int descriptor) {
    termios2 attributes{};
    if (ioctl(descriptor, TCGETS2, &attributes) != 0 || attributes.c_ospeed == 0) {
        return std::nullopt;
    }
    LineFormat format{attributes.c_ospeed, 8, (attributes.c_cflag & PARENB) != 0,
                      (attributes.c_cflag & CSTOPB) != 0 ? 2 : 1};
    for (const DataBits& entry : DATA_BITS) {
        if ((attributes.c_cflag & CSIZE) == entry.size_flag) {
            format.data_bits = entry.bits;
        }
    }
    return format;
}

}  // namespace padsim
