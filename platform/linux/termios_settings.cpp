/*
 * Turns parsed line settings into termios2 fields. ApplyRawLineSettings edits the structure in
 * place and makes no system call, so the caller fetches the current attributes first and writes
 * them back afterwards. Parity, data bits and stop bits go through tables and ReplaceFlags, the
 * speed through SetSpeed.
 */
#include "platform/linux/termios_settings.h"

#include <array>

namespace platform {
namespace {

template <typename Key>
struct Flags {
    Key key;
    tcflag_t flags;
};

// CMSPAR makes the parity bit constant: 1 with PARODD set, 0 without.
constexpr std::array<Flags<Parity>, 5> PARITY_FLAGS = {{
    {Parity::None, 0},
    {Parity::Even, PARENB},
    {Parity::Odd, PARENB | PARODD},
    {Parity::Mark, PARENB | CMSPAR | PARODD},
    {Parity::Space, PARENB | CMSPAR},
}};

constexpr std::array<Flags<int>, 4> DATA_BITS_FLAGS = {{{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}}};

constexpr std::array<Flags<StopBits>, 3> STOP_BITS_FLAGS = {{
    {StopBits::One, 0},
    {StopBits::OnePointFive, CSTOPB},
    {StopBits::Two, CSTOPB},
}};

struct Speed {
    uint32_t baud_rate;
    tcflag_t constant;
};

constexpr std::array<Speed, 30> STANDARD_SPEEDS = {{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
}};

// The mask is cleared only when an entry matches, so an absent key or one not in the table leaves
// the field as it was. Clearing matters because the values share bits: CS7 merely added to CS8
// would still read as CS8.
template <typename Key, size_t N>
void ReplaceFlags(tcflag_t& field, tcflag_t mask, const std::array<Flags<Key>, N>& table,
                  const std::optional<Key>& key) {
    if (!key) {
        return;
    }
    for (const Flags<Key>& entry : table) {
        if (entry.key == *key) {
            field = (field & ~mask) | entry.flags;
        }
    }
}

// A standard rate by its B constant, so that drivers that know only those
// take it; any other as BOTHER with the number. Input runs at the output
// speed.
void SetSpeed(termios2& attributes, uint32_t baud_rate) {
    const tcflag_t code = StandardSpeed(baud_rate).value_or(BOTHER);
    attributes.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD);
    // The input speed sits in the same word, IBSHIFT bits higher, which is why both fields were
    // cleared. 9600 puts B9600 in each; 250000 is not in the table, so each gets BOTHER and the
    // number itself goes in the two speed members below.
    attributes.c_cflag |= code | (code << IBSHIFT);
    attributes.c_ispeed = baud_rate;
    attributes.c_ospeed = baud_rate;
}

}  // namespace

void ApplyRawLineSettings(termios2& attributes, const LineSettings& settings) {
    // These flags would alter or swallow binary data: ICRNL turns 0x0D into 0x0A, and IXON takes
    // 0x11 and 0x13 as flow control.
    attributes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                                                 ICRNL | IUCLC | IXON | IXANY | IXOFF | IMAXBEL);
    attributes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    attributes.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN);
    attributes.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    attributes.c_cflag |= CREAD | CLOCAL;
    // VMIN and VTIME have this meaning only with ICANON off, as cleared above.
    attributes.c_cc[VMIN] = 0;
    attributes.c_cc[VTIME] = 0;
    ReplaceFlags(attributes.c_cflag, PARENB | PARODD | CMSPAR, PARITY_FLAGS, settings.parity);
    ReplaceFlags(attributes.c_cflag, CSIZE, DATA_BITS_FLAGS, settings.data_bits);
    ReplaceFlags(attributes.c_cflag, CSTOPB, STOP_BITS_FLAGS, settings.stop_bits);
    if (settings.baud_rate) {
        SetSpeed(attributes, *settings.baud_rate);
    }
}

std::optional<tcflag_t> StandardSpeed(uint32_t baud_rate) {
    for (const Speed& speed : STANDARD_SPEEDS) {
        if (speed.baud_rate == baud_rate) {
            return speed.constant;
        }
    }
    return std::nullopt;
}

}  // namespace platform
