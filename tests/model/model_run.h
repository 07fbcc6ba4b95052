#pragma once

// One run of a call sequence against a played pad on one link, every
// outcome checked against what the pad did: each command's result is what
// the pad's first answer after its frame maps to, each capture receives
// exactly the reports the pad streamed during it, in order, serial command
// frames reach the pad at least 300 ms apart, and no call outlives its
// bound. Calls that change the driver's state (exit, start, close, open)
// take turns, so that the model knows the state each meets; versions and
// clears race with them: one that a close or an open overlapped may fail.
// An overlapping run lets the state-changing calls overlap as well.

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
//
// With overlapping, exits, starts, closes and opens from every thread
// overlap too (only closes and opens take turns with each other), the pad
// accepts every start and exit at once, and each outcome is judged by what
// the driver promises in whatever order the calls took the link: a start
// runs its capture on a thread of its own until a later call ends it; each
// report the pad streamed during one of its captures reaches one capture's
// callback, once and in order, none invented; the pad gets an exit (or its
// line is closed) before each new start while it streams, save in a
// capture it began for a start that a close cut short, which the driver
// cannot know of; an exit succeeds
// only once the pad got its frame; an open during a capture is refused.
RunResult RunSequence(hostile_test::LinkKind link, const std::vector<Step>& steps, int length,
                      const std::vector<std::vector<SideStep>>& side_steps, const SerialLine& line,
                      bool overlapping = false);

}  // namespace model_test
