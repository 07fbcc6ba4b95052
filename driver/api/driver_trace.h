#pragma once

// The driver's own trace lines: a command that did not succeed.

#include "tavro_opos.h"
#include "trace/trace.h"

namespace tavro {

// Returns result, traced as a failure of command when it is not success.
inline TavroResultCode TracedResult(const char* command, TavroResultCode result) {
    if (result != RESULT_SUCCESS) {
        trace::Event(trace::Level::Error, nullptr, "command-failed", {{"command", 0, command}, {"result", result}});
    }
    return result;
}

}  // namespace tavro
