#pragma once

// A client's request: one JSON object such as {"op": "start", "id": 7}.
// Only flat objects are read: every value a string, a number, true, false
// or null; keys other than op, id, format and the image options are
// ignored.

#include <optional>
#include <string>

#include "cli/command_line.h"

namespace tavro_serve {

inline constexpr size_t MAX_ID_LENGTH = 64;

struct PadRequest {
    std::string op;
    // The id as JSON text to echo back: a string (quoted again by us) or a
    // number as the client wrote it; "null" when there was none.
    std::string id_json = "null";
    std::string format;  // for "export": svg, png or json
    // For "export": how the image is drawn, as tavro capture's options
    // ("width": 300, "smooth": true), read by the same reader.
    tavro_tool::CommandOptions image;
};

// The request in text, or nothing and the reason in error.
std::optional<PadRequest> ParsePadRequest(const std::string& text, std::string& error);

}  // namespace tavro_serve
