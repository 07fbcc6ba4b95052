#pragma once

// Times repeated calls of an export.

#include <chrono>
#include <functional>

#include "tavro_opos.h"

using Milliseconds = std::chrono::duration<double, std::milli>;

struct CallTimes {
    double median_ms;
    // Calls that did not return RESULT_SUCCESS.
    int failures;
};

CallTimes TimeCalls(int calls, const std::function<TavroResultCode()>& call);
