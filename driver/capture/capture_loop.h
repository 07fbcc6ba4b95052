#pragma once

// The capture loop: reads pen data on the capture's thread and delivers it
// to the capture's callback until the capture ends.

#include <cstdint>

#include "api/link_arbiter.h"
#include "capture/capture_assembler.h"
#include "transport/link.h"
#include "transport/link_health.h"

namespace tavro {

// Reads and delivers pen data for as long as the capture of generation
// runs. Pen data that a command met is delivered before anything read after
// it, also while commands keep the link busy. Once the capture ended, the
// loop reads no more: it delivers what commands met of it and its last
// chunk, and returns.
void RunCaptureLoop(LinkArbiter& arbiter, Link& link, LinkHealth& health, CaptureAssembler& assembler,
                    uint64_t generation);

}  // namespace tavro
