#pragma once

// Sums up sets of times, and times calls spaced apart.

#include <chrono>
#include <functional>
#include <vector>

using Milliseconds = std::chrono::duration<double, std::milli>;

struct TimeSpread {
    Milliseconds median{0.0};
    Milliseconds p99{0.0};
    Milliseconds max{0.0};
};

TimeSpread SpreadOf(std::vector<Milliseconds> times);

struct CallTimes {
    std::vector<Milliseconds> times;
    // Calls that returned false.
    int failures = 0;
    // When each call began and ended.
    std::vector<std::chrono::steady_clock::time_point> starts;
    std::vector<std::chrono::steady_clock::time_point> ends;
};

// Makes the calls one after the other, each starting spacing after the one
// before returned (the first spacing from now).
CallTimes TimeSpacedCalls(int calls, std::chrono::milliseconds spacing, const std::function<bool()>& call);
