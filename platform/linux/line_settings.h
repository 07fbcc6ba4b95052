#pragma once

// The line settings of a serial port as a mode-style text gives them:
// blank-separated "key=value" words such as "baud=9600 parity=N data=8
// stop=1", with the keys and values the Windows mode command knows.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

enum class Parity { None, Even, Odd, Mark, Space };
enum class StopBits { One, OnePointFive, Two };

// A key the text does not give stays absent: the port keeps its value.
//
// The flow-control and time-out keys (to, xon, odsr, octs, dtr, rts, idsr)
// are accepted and their values checked, as the mode command and the
// Windows backend (BuildCommDCB) take them, but they are not kept: a
// configured port always runs without flow control, with DTR and RTS raised
// and with the port's own read time-outs, whatever they say.
struct LineSettings {
    std::optional<uint32_t> baud_rate;
    std::optional<Parity> parity;
    std::optional<int> data_bits;
    std::optional<StopBits> stop_bits;
};

// Keys and values are case-insensitive; a later key overrides an earlier
// one. nullopt when a word is not "key=value", the key is unknown or the
// value is not one the key takes.
std::optional<LineSettings> ParseLineSettings(std::string_view text);

}  // namespace platform
