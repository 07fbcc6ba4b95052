#include "call_timing.h"

#include <algorithm>
#include <cmath>
#include <thread>

TimeSpread SpreadOf(std::vector<Milliseconds> times) {
    if (times.empty()) {
        return {};
    }
    std::sort(times.begin(), times.end());
    const size_t middle = times.size() / 2;
    const Milliseconds median = times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2.0;
    const auto p99_rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(times.size())));
    return {median, times[std::max<size_t>(p99_rank, 1) - 1], times.back()};
}

CallTimes TimeSpacedCalls(int calls, std::chrono::milliseconds spacing, const std::function<bool()>& call) {
    CallTimes result;
    // Counted from the end of the call before (or from now, for the first),
    // so that no call waits out the pad's spacing behind the one before.
    auto next = std::chrono::steady_clock::now() + spacing;
    for (int i = 0; i < calls; ++i) {
        std::this_thread::sleep_until(next);
        const auto start = std::chrono::steady_clock::now();
        result.failures += call() ? 0 : 1;
        const auto end = std::chrono::steady_clock::now();
        next = end + spacing;
        result.times.emplace_back(end - start);
        result.starts.push_back(start);
        result.ends.push_back(end);
    }
    return result;
}
