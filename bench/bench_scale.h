#pragma once

// How much the benchmark measures: the full run, or --quick.

#include <chrono>

struct BenchScale {
    // Calls of each command timed on each link.
    int command_calls;
    // How long each pen stream runs.
    std::chrono::seconds stream_time;
};

inline constexpr BenchScale FULL_SCALE{20, std::chrono::seconds(10)};
inline constexpr BenchScale QUICK_SCALE{3, std::chrono::seconds(2)};

// Commands start at least this far apart: the driver keeps its command
// frames 300 ms apart, and a call that waited for that would not be timing
// its own command. Not a multiple of the 5 ms between pen reports at 200 a
// second, so that the calls meet the stream at every point of its cycle.
inline constexpr std::chrono::milliseconds COMMAND_SPACING{323};
