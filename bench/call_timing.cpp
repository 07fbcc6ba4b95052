#include "call_timing.h"

#include <algorithm>

TimeSpread SpreadOf(std::vector<Milliseconds> times) {
    if (times.empty()) {
        return {};
    }
    std::sort(times.begin(), times.end());
    const size_t middle = times.size() / 2;
    const Milliseconds median = times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2.0;
    return {median, times.back()};
}

CallTimes TimeCalls(int calls, const std::function<TavroResultCode()>& call) {
    std::vector<Milliseconds> times;
    int failures = 0;
    for (int i = 0; i < calls; ++i) {
        const auto start = std::chrono::steady_clock::now();
        failures += call() == RESULT_SUCCESS ? 0 : 1;
        times.emplace_back(std::chrono::steady_clock::now() - start);
    }
    return {SpreadOf(std::move(times)), failures};
}
