#pragma once

// What the service asks of the pad, one command after another, each
// answered on another thread once the driver has returned.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tavro_opos.h"

namespace tavro_serve {

struct PadAnswer {
    TavroResultCode result;
    std::string meaning;  // the result for a person
    // The version text, for Version; for Start, the one a Version read on
    // the link the capture ran on, "" when none was read there.
    std::string version;
    // The link failed: the pad was unplugged or stopped answering.
    bool link_lost = false;
};

struct PenChunk {
    std::vector<uint8_t> bytes;  // as the driver handed them over
    int64_t arrival_ms;          // ms since the capture began
};

using AnswerHandler = std::function<void(const PadAnswer&)>;
using ChunkHandler = std::function<void(PenChunk)>;

class PadCommands {
public:
    virtual ~PadCommands() = default;
    virtual void Version(AnswerHandler done) = 0;
    virtual void Clear(AnswerHandler done) = 0;
    // Starts a capture: on_chunk gets the pen data as it arrives, on the
    // capturing thread, and ended the capture's result once it has ended.
    virtual void Start(ChunkHandler on_chunk, AnswerHandler ended) = 0;
    virtual void Exit(AnswerHandler done) = 0;
    // Ends a running capture and closes the link, for the next holder.
    virtual void Release() = 0;
    // Ends a running capture (telling the pad), closes the link and waits
    // until no thread of the pad's is left to call a handler: what the
    // service calls before it goes away. Nothing asked afterwards is done.
    virtual void Shutdown() = 0;
};

}  // namespace tavro_serve
