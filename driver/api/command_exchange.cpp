/*
 * Turns a command payload into a frame and sends it over a link, using one buffer in the shared
 * driver state.
 */
#include "api/command_exchange.h"

#include <cstring>

#include "api/driver_state.h"
#include "api/link_arbiter.h"
#include "protocol/commands.h"
#include "protocol/frame.h"

namespace tavro {

int ExchangeCommand(Link& link, const uint8_t* payload, int payload_length, uint8_t* reply, ExchangeKind kind) {
    DriverState& state = Driver();
    std::memcpy(state.CommandFrame, payload, static_cast<size_t>(payload_length));
    // Framing works in place, so the payload must already be copied; the returned length is what
    // gets sent.
    const int frame_length = BuildFrame(state.CommandFrame, payload_length);
    LinkArbiter& arbiter = TheLinkArbiter();
    return link.Exchange(state.CommandFrame, frame_length, reply, REPLY_BUFFER_SIZE, kind, arbiter,
                         arbiter.CloseWake());
}

}  // namespace tavro
