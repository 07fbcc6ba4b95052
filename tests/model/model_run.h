#pragma once

// One run of a call sequence against a played pad on one link, every
// outcome checked against what the pad did: each command's result is what
// the pad's first answer after its frame maps to, each capture receives
// exactly the reports the pad streamed during it, in order, serial command
// frames reach the pad at least 300 ms apart, and no call outlives its
// bound. Calls that change the driver's state (exit, start, close, open)
// take turns, so that the model knows the state each meets; versions and
// clears race with them: one that a close or an open overlapped may fail.

#include <cstdint>
#include <string>
#include <vector>

#include "call_sequence.h"
#include "played_pad.h"

namespace model_test {

struct RunResult {
    // The step at which a check failed; -1 when none did.
    int failed_step = -1;
    std::string failure;
    // One line a step: what was called, what came back.
    std::vector<std::string> trace;
    int calls = 0;
    size_t reports_streamed = 0;
};

// Runs the first length steps of steps on a fresh pad and driver, with a
// thread for each of side_steps issuing its commands meanwhile; a serial
// pad streams pen data at up to 40 % of what its line carries.
RunResult RunSequence(hostile_test::LinkKind link, const std::vector<Step>& steps, int length,
                      const std::vector<std::vector<SideStep>>& side_steps, const SerialLine& line);

}  // namespace model_test
