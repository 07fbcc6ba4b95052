#pragma once

// What the scripted driver answers, read from a text file with one
// directive a line:
//   open|close|exit|clear|capture CODE   result of that function
//   version CODE HEX                     result and text of Pay_GetVersion
//   chunk [HEX]                          a block handed to the capture callback
//   pause MS                             a pause before the next chunk
// Codes and MS are decimal, HEX is bytes as hex digits ("chunk" alone is an empty
// block). Anything not given keeps its default: every call succeeds, the
// version is "TEST", a capture delivers no blocks.

#include <cstdint>
#include <string>
#include <vector>

namespace scripted_driver {

// A block the capture hands over, after a pause of pause_before_ms.
struct ScriptedChunk {
    int32_t pause_before_ms = 0;
    std::vector<uint8_t> bytes;
};

struct DriverScript {
    uint8_t open_result = 1;
    uint8_t close_result = 1;
    uint8_t exit_result = 1;
    uint8_t clear_result = 1;
    uint8_t capture_result = 1;
    uint8_t version_result = 1;
    std::vector<uint8_t> version_text = {'T', 'E', 'S', 'T'};
    std::vector<ScriptedChunk> chunks;
};

// The defaults when path is empty or the file cannot be read.
DriverScript ReadDriverScript(const std::string& path);

}  // namespace scripted_driver
