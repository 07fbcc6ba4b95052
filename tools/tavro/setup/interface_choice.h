#pragma once

// The link "tavro config" writes a configuration for, read from its options
// and checked as the driver will read it, and the file's text.

#include <cstdint>
#include <string>

#include "cli/command_line.h"

namespace tavro_tool {

struct HidChoice {
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
};

struct SerialChoice {
    std::string device;  // an absolute path
    int32_t baud_rate = 0;
    std::string parity = "None";  // the file's keyword: None, Even or Old (odd)
    int32_t byte_size = 8;
    int32_t stop_bits = 1;
};

// "VVVV:PPPP": one to four hexadecimal digits each, 1..FFFF.
bool ParseHidIds(const std::string& text, HidChoice& choice, std::string& error);

// --serial PATH --baud N [--parity none|even|odd] [--data 5..8] [--stop 1|2].
bool ParseSerialChoice(const CommandOptions& options, SerialChoice& choice, std::string& error);

// The configuration file's text for one link. /dev/ttySn is written as
// PortNumber n+1; any other device as PortNumber 1 with Device.
std::string HidConfigText(const HidChoice& choice);
std::string SerialConfigText(const SerialChoice& choice);

// Four upper-case hexadecimal digits, as the file writes an id.
std::string HexId(uint32_t id);

}  // namespace tavro_tool
