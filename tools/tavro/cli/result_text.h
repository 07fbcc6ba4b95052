#pragma once

#include <cstdint>
#include <string>

namespace tavro_tool {

// What a driver result code means, for a person: "no connection open",
// "pad refused: code 104", ...
std::string ResultMeaning(uint8_t code);

}  // namespace tavro_tool
