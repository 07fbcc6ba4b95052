#pragma once

#include <cstdint>

#include "transport/link.h"

namespace tavro {

// Frames the payload in CommandFrame and exchanges it over link
// into reply (REPLY_BUFFER_SIZE bytes). Returns the reply length; 0 or -1
// when none came. The caller holds the link; a close that waits for it cuts
// the exchange short, and pen data met during a capture goes to the capture.
int ExchangeCommand(Link& link, const uint8_t* payload, int payload_length, uint8_t* reply, ExchangeKind kind);

}  // namespace tavro
