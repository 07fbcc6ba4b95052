#pragma once

// Times repeated calls of an export, and sums up sets of times.

#include <chrono>
#include <functional>
#include <vector>

#include "tavro_opos.h"

using Milliseconds = std::chrono::duration<double, std::milli>;

// The median and the largest of a set of times.
struct TimeSpread {
    Milliseconds median{0.0};
    Milliseconds max{0.0};
};

TimeSpread SpreadOf(std::vector<Milliseconds> times);

struct CallTimes {
    TimeSpread spread;
    // Calls that did not return RESULT_SUCCESS.
    int failures;
};

CallTimes TimeCalls(int calls, const std::function<TavroResultCode()>& call);
